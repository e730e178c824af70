/// @file
/// qorva_c: qorva's C interface, for hosts that cannot use its C++ one (C
/// programs, other compilers than the one qorva was built with, foreign
/// function interfaces of other languages).
///
/// It is a library of its own, libqorva_c.so.1 on Linux and qorva_c.dll on
/// Windows, which links qorva: both must be present at run time. Every name
/// it exports is one of the plain C functions below; it has no data exports.
/// This header compiles as C99 and as C++11 or later.
///
/// The model is qorva's (see qorva.h): a record holds three texts and an
/// ordered set of key/value pairs with unique keys, and the process-wide
/// store holds one record. Handing a record to the store replaces the three
/// stored texts and merges the pairs: a key the store already holds keeps its
/// first value. The host meta text renders a record's pairs in key order as
///
/// @code{.unparsed}
/// HostMeta{key1::value1,key2::value2,}
/// @endcode
///
/// and is an empty text for a record without pairs. The store seen from C and
/// the store seen from C++ are one and the same.
///
/// **Ownership.** qorva_c hands no memory over to the caller, and takes none. A
/// record comes from qorva_record_new or qorva_record_copy and goes back with
/// qorva_record_free, and is an opaque handle in between; nothing else frees
/// it, and the library keeps no pointer the caller passed once a call returns.
/// Texts come out only into buffers the caller owns, so no host runtime ever
/// frees what qorva allocated. Free every record before the library is
/// unloaded.
///
/// **Texts.** Two forms, which every function that takes or gives a text has:
/// - narrow: UTF-8, NUL-terminated; sizes count bytes. Taken byte for byte,
///   neither validated nor converted.
/// - wide (the functions ending in _w): UTF-16 in uint16_t code units of the
///   platform's byte order, ended by a 0 unit; sizes count units. Converted
///   to UTF-8 on the way in and back on the way out; a lone surrogate coming
///   in becomes U+FFFD, and ill-formed UTF-8 set through the narrow functions
///   comes out as U+FFFD.
/// A text taken in ends at its first NUL byte (narrow) or 0 unit (wide).
/// On Windows the conversion is the system's, which counts in ints: a wide
/// text of 2^31 units or more, or one whose UTF-8 form would take 2^31 bytes
/// or more, is refused with QORVA_TOO_LONG, and so is a wide read of a text
/// of 2^31 bytes or more (qorva's C++ entries give an empty text for these
/// instead). Elsewhere texts of any length convert.
///
/// **Null and empty.** A text is either null or holds a text, possibly empty;
/// the two stay distinct everywhere they are distinct in C++. A NULL pointer
/// given as a text makes a null text; a pointer to a terminator ("") makes an
/// empty text. Reading one back, `needed` tells them apart: 0 for a null text
/// (nothing to write, not even a terminator), 1 for an empty text (just the
/// terminator). A new record's texts are empty, not null. Keys and values may
/// be null or empty too; a null key and an empty key are one key, and a null
/// key or value renders as empty in the host meta text.
///
/// **Reading a text out.** The functions that give a text take `buffer`,
/// `capacity` (in bytes, or units for _w) and `needed`, which must not be
/// NULL. `needed` receives the size of the text including its terminator (0
/// for a null text). If it is at most `capacity`, exactly that many bytes or
/// units are written at `buffer` (nothing beyond them) and the result is
/// QORVA_OK; otherwise nothing is written and the result is
/// QORVA_BUFFER_TOO_SMALL. So a first call with capacity 0 (buffer may then be
/// NULL) learns the size, a second one with a buffer that large reads the
/// text. Between the two calls nothing may change the text.
///
/// **Results.** Every function returns a qorva_status, except qorva_record_free
/// and the version and status text functions, which cannot fail. No
/// exception ever leaves a function of this header. A call that returns
/// anything but QORVA_OK changes nothing: not the record, not the store, not
/// the buffer, not the handle it was to give; only `needed` is written, and
/// only with QORVA_BUFFER_TOO_SMALL. Every argument is checked before anything
/// is done.
///
/// **Threads.** qorva_c starts no thread and takes no lock; the rules are qorva's
/// (qorva_c_version, qorva_c_version_string and qorva_status_string only
/// read constants: they may overlap any call, from any thread, at any time):
/// - Calls that only read a record may overlap each other. A call that
///   changes a record must not overlap any other call on that record. The
///   functions that change their record are qorva_record_free,
///   qorva_record_set_text(_w), qorva_record_add_pair(_w), qorva_record_assign
///   (its destination), qorva_store_get, and qorva_record_text_w, which fills
///   a cache of the record's wide text. All others only read their records.
/// - Calls that only read the store (qorva_store_get,
///   qorva_store_host_meta_text(_w), and C++'s GetQORVAInfo,
///   GetQORVAInfoFunc, GetQORVAProductInfoFunc) may overlap each other.
///   qorva_store_set, like C++'s SetQORVAInfo and SetQORVAInfoFunc, must not
///   overlap any other call on the store. The store is built on first use,
///   which is safe to race.
/// - Distinct records share nothing.
/// - No call may overlap the process's exit or the library's unload.
#ifndef QORVA_C_H
#define QORVA_C_H

#include <stddef.h>
#include <stdint.h>

/// @def QORVA_C_API
/// One macro for every exported declaration, keyed on the platform as in
/// qorva.h: MinGW sees dllexport too and exports only what is marked. The
/// visibility attribute matters only where qorva_c is built (hidden by
/// default), so other compilers that hosts use get an empty macro.
#if defined(_WIN32)
#if defined(QORVA_C_BUILDING_DLL)
#define QORVA_C_API __declspec(dllexport)
#elif defined(QORVA_C_STATIC)
#define QORVA_C_API
#else
#define QORVA_C_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define QORVA_C_API __attribute__((visibility("default")))
#else
#define QORVA_C_API
#endif

/// @name Version
/// The version of this header: qorva_c's own, semantic versioning. A host
/// compares it with qorva_c_version() to learn which library it runs with;
/// the number orders versions as they were released.
/// @{

/// The major version: a change of the exports.
#define QORVA_C_VERSION_MAJOR 1
/// The minor version: additions.
#define QORVA_C_VERSION_MINOR 2
/// The patch version: fixes.
#define QORVA_C_VERSION_PATCH 0
/// major * 10000 + minor * 100 + patch.
#define QORVA_C_VERSION_NUMBER (QORVA_C_VERSION_MAJOR * 10000 + QORVA_C_VERSION_MINOR * 100 + QORVA_C_VERSION_PATCH)
/// @}

#if defined(__cplusplus)
extern "C" {
#endif

/// The version of the library running, as QORVA_C_VERSION_NUMBER gives it for
/// the header it was built from: major * 10000 + minor * 100 + patch. Since
/// 1.2.0: a host that may meet qorva_c 1.1 looks the name up before calling
/// it. Cannot fail; allocates nothing.
/// @return the library's version number.
QORVA_C_API unsigned qorva_c_version(void);
/// The same as text, "MAJOR.MINOR.PATCH" (e.g. "1.2.0"), NUL-terminated
/// ASCII in static storage: never NULL, valid while the library is loaded,
/// never to be freed or written. Since 1.2.0.
/// @return the library's version as text.
QORVA_C_API const char* qorva_c_version_string(void);

/// The result of a call: one of the values below, which are fixed.
typedef int qorva_status;

/// The values of qorva_status.
enum {
    /// Done.
    QORVA_OK = 0,
    /// Memory ran out; nothing changed.
    QORVA_NO_MEMORY = 1,
    /// A text or a record would exceed what the library can hold (a text
    /// longer than its largest size, a record's pairs at their largest
    /// number); nothing changed. In practice memory runs out first.
    QORVA_TOO_LONG = 2,
    /// The text does not fit in `capacity`; `needed` tells the size that
    /// does, and nothing else changed.
    QORVA_BUFFER_TOO_SMALL = 3,
    /// A required pointer is NULL, `which` is not one of QORVA_TEXT1..3, or
    /// `buffer` is NULL with a nonzero `capacity`; nothing changed.
    QORVA_BAD_ARGUMENT = 4
};

/// A fixed text saying what `status` means, for messages to people: English,
/// lower case, without a final period (e.g. "a buffer too small"), the same
/// on every call. A value that is no status of the list above, negative ones
/// too, gives "an unknown status". The wording may change between versions:
/// compare statuses, not texts. Since 1.2.0. Cannot fail; allocates nothing.
/// @param status any value.
/// @return NUL-terminated ASCII in static storage: never NULL, valid while the
/// library is loaded, never to be freed or written.
QORVA_C_API const char* qorva_status_string(qorva_status status);

/// The three texts of a record, the values of the `which` parameters below.
enum {
    /// The first text.
    QORVA_TEXT1 = 1,
    /// The second text.
    QORVA_TEXT2 = 2,
    /// The third text.
    QORVA_TEXT3 = 3
};

/// A record: three texts and the pairs. Opaque; made and freed only by the
/// functions below.
typedef struct qorva_record qorva_record;

/// Makes a record with three empty texts and no pairs, into `*record`.
/// @param record receives the new record; untouched on failure.
/// @return QORVA_OK, QORVA_NO_MEMORY; QORVA_BAD_ARGUMENT if record is NULL.
QORVA_C_API qorva_status qorva_record_new(qorva_record** record);

/// Makes an independent copy of `source` (its texts, null and empty ones as
/// they are, and its pairs), into `*copy`. The two share nothing afterwards.
/// @param source the record to copy; only read.
/// @param copy receives the copy; untouched on failure.
/// @return QORVA_OK, QORVA_NO_MEMORY; QORVA_BAD_ARGUMENT if source or copy is
/// NULL.
QORVA_C_API qorva_status qorva_record_copy(const qorva_record* source, qorva_record** copy);

/// Frees a record and everything in it. NULL is ignored.
/// @param record the record, or NULL.
QORVA_C_API void qorva_record_free(qorva_record* record);

/// Record assignment: destination's three texts become copies of source's,
/// and source's pairs whose keys destination lacks are added to it;
/// destination keeps its own value for every key it holds, and loses no
/// pair. source is only read; destination == source changes nothing.
/// @param destination the record assigned to.
/// @param source the record assigned from.
/// @return QORVA_OK, QORVA_NO_MEMORY, QORVA_TOO_LONG; QORVA_BAD_ARGUMENT if
/// either is NULL.
QORVA_C_API qorva_status qorva_record_assign(qorva_record* destination, const qorva_record* source);

/// Sets text `which` (QORVA_TEXT1, QORVA_TEXT2 or QORVA_TEXT3) of the record
/// to `text`: NULL makes it a null text, "" an empty one.
/// @param record the record to change.
/// @param which QORVA_TEXT1, QORVA_TEXT2 or QORVA_TEXT3.
/// @param text UTF-8, NUL-terminated, or NULL.
/// @return QORVA_OK, QORVA_NO_MEMORY, QORVA_TOO_LONG; QORVA_BAD_ARGUMENT if
/// record is NULL or which is none of the three.
QORVA_C_API qorva_status qorva_record_set_text(qorva_record* record, int which, const char* text);
/// The same with a UTF-16 text.
/// @param record the record to change.
/// @param which QORVA_TEXT1, QORVA_TEXT2 or QORVA_TEXT3.
/// @param text UTF-16, ended by a 0 unit, or NULL.
/// @return as qorva_record_set_text.
QORVA_C_API qorva_status qorva_record_set_text_w(qorva_record* record, int which, const uint16_t* text);

/// Reads text `which` (QORVA_TEXT1, QORVA_TEXT2 or QORVA_TEXT3) of the record
/// into `buffer`, in bytes (see "Reading a text out"). Never allocates.
/// @param record the record; only read.
/// @param which QORVA_TEXT1, QORVA_TEXT2 or QORVA_TEXT3.
/// @param buffer where the text goes; may be NULL when capacity is 0.
/// @param capacity the room at buffer, in bytes.
/// @param needed receives the text's size with its terminator (0 for a null
/// text).
/// @return QORVA_OK, QORVA_BUFFER_TOO_SMALL; QORVA_BAD_ARGUMENT if record or
/// needed is NULL, which is none of the three, or buffer is NULL with
/// capacity > 0.
QORVA_C_API qorva_status qorva_record_text(const qorva_record* record, int which, char* buffer, size_t capacity,
                                           size_t* needed);
/// The same as UTF-16, in units. The record keeps the converted text for
/// later wide reads, so this counts as a change of the record for threads
/// (the text itself stays as it was).
/// @param record the record.
/// @param which QORVA_TEXT1, QORVA_TEXT2 or QORVA_TEXT3.
/// @param buffer where the text goes; may be NULL when capacity is 0.
/// @param capacity the room at buffer, in units.
/// @param needed receives the text's size with its terminator, in units (0
/// for a null text).
/// @return as qorva_record_text, and also QORVA_NO_MEMORY, QORVA_TOO_LONG.
QORVA_C_API qorva_status qorva_record_text_w(qorva_record* record, int which, uint16_t* buffer, size_t capacity,
                                             size_t* needed);

/// Adds the pair key/value to the record unless it holds the key already, in
/// which case nothing changes and the result is QORVA_OK all the same. NULL
/// makes a null key or value, which is the same key as an empty one.
/// @param record the record to change.
/// @param key UTF-8, NUL-terminated, or NULL.
/// @param value UTF-8, NUL-terminated, or NULL.
/// @return QORVA_OK, QORVA_NO_MEMORY, QORVA_TOO_LONG; QORVA_BAD_ARGUMENT if
/// record is NULL.
QORVA_C_API qorva_status qorva_record_add_pair(qorva_record* record, const char* key, const char* value);
/// The same with UTF-16 texts.
/// @param record the record to change.
/// @param key UTF-16, ended by a 0 unit, or NULL.
/// @param value UTF-16, ended by a 0 unit, or NULL.
/// @return as qorva_record_add_pair.
QORVA_C_API qorva_status qorva_record_add_pair_w(qorva_record* record, const uint16_t* key, const uint16_t* value);

/// Reads the record's host meta text into `buffer`, in bytes (see "Reading a
/// text out"): never a null text, an empty one without pairs. Renders the
/// text afresh on every call; the record is only read.
/// @param record the record; only read.
/// @param buffer where the text goes; may be NULL when capacity is 0.
/// @param capacity the room at buffer, in bytes.
/// @param needed receives the text's size with its terminator.
/// @return QORVA_OK, QORVA_BUFFER_TOO_SMALL, QORVA_NO_MEMORY, QORVA_TOO_LONG;
/// QORVA_BAD_ARGUMENT if record or needed is NULL, or buffer is NULL with
/// capacity > 0.
QORVA_C_API qorva_status qorva_record_host_meta_text(const qorva_record* record, char* buffer, size_t capacity,
                                                     size_t* needed);
/// The same as UTF-16, in units.
/// @param record the record; only read.
/// @param buffer where the text goes; may be NULL when capacity is 0.
/// @param capacity the room at buffer, in units.
/// @param needed receives the text's size with its terminator, in units.
/// @return as qorva_record_host_meta_text.
QORVA_C_API qorva_status qorva_record_host_meta_text_w(const qorva_record* record, uint16_t* buffer, size_t capacity,
                                                       size_t* needed);

/// Hands the record to the store: the stored texts become copies of the
/// record's, and its pairs whose keys the store lacks are added; a key the
/// store holds keeps its stored value. The record is only read; changing or
/// freeing it afterwards leaves the store as it is.
/// @param record the record; only read.
/// @return QORVA_OK, QORVA_NO_MEMORY, QORVA_TOO_LONG; QORVA_BAD_ARGUMENT if
/// record is NULL.
QORVA_C_API qorva_status qorva_store_set(const qorva_record* record);

/// Reads the store into the record, by the same assignment the other way: the
/// record's texts become copies of the stored ones, and stored pairs whose
/// keys the record lacks are added to it. A new record thus becomes a copy of
/// the stored one. The store is only read.
/// @param record the record to change.
/// @return QORVA_OK, QORVA_NO_MEMORY, QORVA_TOO_LONG; QORVA_BAD_ARGUMENT if
/// record is NULL.
QORVA_C_API qorva_status qorva_store_get(qorva_record* record);

/// Reads the host meta text of the stored record into `buffer`, in bytes (see
/// "Reading a text out"); the store is only read.
/// @param buffer where the text goes; may be NULL when capacity is 0.
/// @param capacity the room at buffer, in bytes.
/// @param needed receives the text's size with its terminator.
/// @return QORVA_OK, QORVA_BUFFER_TOO_SMALL, QORVA_NO_MEMORY, QORVA_TOO_LONG;
/// QORVA_BAD_ARGUMENT if needed is NULL, or buffer is NULL with capacity > 0.
QORVA_C_API qorva_status qorva_store_host_meta_text(char* buffer, size_t capacity, size_t* needed);
/// The same as UTF-16, in units.
/// @param buffer where the text goes; may be NULL when capacity is 0.
/// @param capacity the room at buffer, in units.
/// @param needed receives the text's size with its terminator, in units.
/// @return as qorva_store_host_meta_text.
QORVA_C_API qorva_status qorva_store_host_meta_text_w(uint16_t* buffer, size_t capacity, size_t* needed);

#if defined(__cplusplus)
} // extern "C"
#endif

#endif // QORVA_C_H
