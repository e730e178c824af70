/// @file
/// qorva: one process-wide record of product information.
///
/// The library keeps, for the whole host process, one record made of three
/// texts and an ordered set of unique key/value pairs (the meta pairs), and
/// renders the pairs as one line, the host meta text:
///
/// @code{.unparsed}
/// HostMeta{key1::value1,key2::value2,}
/// @endcode
///
/// Hosts build records with QORVAInfoManager::QORVAInfo, hand them to the store
/// with QORVAInfoManager::Instance().SetQORVAInfo() (or SetQORVAInfoFunc) and
/// read them back with GetQORVAInfo() (or GetQORVAInfoFunc /
/// GetQORVAProductInfoFunc).
///
/// Text crosses the boundary as NUL-terminated UTF-8 (narrow) or as
/// NUL-terminated UTF-16 (wide; see QORVAWideChar). Every text taken in ends
/// at its first NUL.
///
/// **Errors:** no operation returns an error code. Exhausted memory surfaces as
/// std::bad_alloc; a text longer than std::string can hold as the
/// std::length_error that std::string raises; a meta-pair map at its maximum
/// size refuses a new key with std::length_error("map/set too long"). The
/// library catches nothing, and a failed operation leaks nothing.
///
/// **Threads:** the library starts none and takes no lock except the one-time
/// build of the store, which is safe to race. Calls that only read the store
/// may overlap; SetQORVAInfo / SetQORVAInfoFunc must not overlap any other call
/// on the store. On one string, c_strw() and the wide conversion operator count
/// as writers although they are const (they fill a cache).

#ifndef QORVA_H
#define QORVA_H

// The interface is C++ through and through (classes, references, a
// namespace): a C compiler is stopped here, before the first C++ keyword.
#if !defined(__cplusplus)
#error "qorva.h is a C++17 header: include it from a C++ file compiled as C++17 or later; it cannot be compiled as C"
#else

/// @name Version
/// The version of this header and the library it came with (semantic
/// versioning); macros only, with nothing exported for them.
/// @{

/// The major version: a change of the exports.
#define QORVA_VERSION_MAJOR 1
/// The minor version: additions.
#define QORVA_VERSION_MINOR 2
/// The patch version: fixes.
#define QORVA_VERSION_PATCH 0
/// @}

/// @def QORVA_API
/// One macro for every exported declaration. It is keyed on the platform, not
/// on the compiler, so that MinGW sees dllexport too and exports only what is
/// marked. QORVA_STATIC belongs to the library's own test build, which links
/// its sources statically into the tests; no installed qorva is built that
/// way (the one store of a process needs one copy of the library), so hosts
/// never define it.
#if defined(_WIN32)
#if defined(QORVA_BUILDING_DLL)
#define QORVA_API __declspec(dllexport)
#elif defined(QORVA_STATIC)
#define QORVA_API
#else
#define QORVA_API __declspec(dllimport)
#endif
#else
#define QORVA_API __attribute__((visibility("default")))
#endif

/// The vendor's namespace.
namespace Kestrane {
/// The platform's libraries.
namespace Platform {
/// qorva: the string, the record and the process-wide store.
namespace QORVA {

/// The code unit of wide (UTF-16) text: wchar_t on Windows, char16_t
/// elsewhere. It follows the platform, not the host's compiler flags: the
/// exported names carry this type, so a host built with -fshort-wchar on Linux
/// still reaches the char16_t exports.
#if defined(_WIN32)
typedef wchar_t QORVAWideChar;
#else
typedef char16_t QORVAWideChar;
#endif
static_assert(sizeof(QORVAWideChar) == 2, "QORVAWideChar is a UTF-16 code unit, 16 bits wide");

class QORVAInfoStringImpl;
class QORVAInfoStringAccess;
class QORVAMetaPairMap;
class QORVAInfoManagerAccess;

/// A text handle: either null (no body) or holding a UTF-8 text, possibly
/// empty. It is exactly one pointer wide and owns its body alone.
///
/// Null and empty differ only in c_str() / c_strw() (null pointer versus a
/// pointer to an empty text) and in what later operations start from;
/// empty(), length() and compare() treat them alike.
///
/// Lengths count bytes of the UTF-8 text. Texts are stored byte for byte;
/// narrow operations neither validate nor convert the encoding.
///
/// Every failing operation leaves the string (and its operands) exactly as
/// they were: strong guarantee.
class QORVA_API QORVAInfoString {
public:
    /// A null string. Allocates nothing.
    QORVAInfoString() noexcept;
    /// nullptr gives a null string; anything else a text of the bytes up to
    /// the first NUL ("" gives an empty text, not a null string).
    /// @param text UTF-8, NUL-terminated, or nullptr.
    QORVAInfoString(const char* text);
    /// nullptr gives a null string; anything else a text of the UTF-8 form of
    /// the units up to the first 0 unit. Ill-formed UTF-16 (a lone surrogate)
    /// becomes U+FFFD. On Windows, whose converter counts in ints, a text of
    /// 2^31 units or more, or one whose UTF-8 form would take 2^31 bytes or
    /// more, gives an empty text (not a null string), as a failed conversion
    /// does: no exception, and nothing tells it from the empty text that ""
    /// gives. Elsewhere texts of any length convert, up to std::string's
    /// limit (std::length_error).
    /// @param text UTF-16, ended by a 0 unit, or nullptr.
    QORVAInfoString(const QORVAWideChar* text);
    /// A null source gives a null string; otherwise a body of its own.
    /// @param other the string copied.
    QORVAInfoString(const QORVAInfoString& other);
    /// Takes the body; `other` becomes null. Allocates nothing.
    /// @param other the string whose body is taken.
    QORVAInfoString(QORVAInfoString&& other) noexcept;
    /// Frees the body, and the cached wide text with it.
    ~QORVAInfoString();

    /// From a null source: this string becomes null. Otherwise its text
    /// becomes a copy of the source's, reusing this string's body if it has
    /// one. Self-assignment keeps the text.
    /// @param other the string copied.
    /// @return this string.
    QORVAInfoString& operator=(const QORVAInfoString& other);
    /// Frees this string's body, then takes `other`'s; `other` becomes null.
    /// Self move-assignment therefore leaves the string null.
    /// @param other the string whose body is taken.
    /// @return this string.
    QORVAInfoString& operator=(QORVAInfoString&& other) noexcept;
    /// Same as append().
    /// @param other the text appended.
    /// @return this string.
    QORVAInfoString& operator+=(const QORVAInfoString& other);

    /// nullptr makes the string null. Otherwise the text becomes the bytes up
    /// to the first NUL; `text` may point into this string's own text.
    /// @param text UTF-8, NUL-terminated, or nullptr.
    void SetString(const char* text);
    /// nullptr makes the string null. Otherwise the text becomes the UTF-8
    /// form of `text` (see the wide constructor); `text` may point into this
    /// string's own wide text (c_strw()). So on Windows a text past the
    /// converter's counts replaces the text by an empty one, without an
    /// exception.
    /// @param text UTF-16, ended by a 0 unit, or nullptr.
    void SetStringW(const QORVAWideChar* text);
    /// This text followed by `other`'s, a null string counting as empty on
    /// either side; never null afterwards. s.append(s) doubles s.
    /// @param other the text appended.
    /// @return this string.
    QORVAInfoString& append(const QORVAInfoString& other);
    /// Makes the string null (not an empty text). Never throws.
    void clear() noexcept;

    /// @return null for a null string; otherwise the NUL-terminated UTF-8 text, valid
    /// until the string is next changed or destroyed.
    const char* c_str() const noexcept;
    /// Same as c_str().
    operator const char*() const noexcept;
    /// @return null for a null string; otherwise the NUL-terminated UTF-16 form of the
    /// text, converted on first use and cached. Ill-formed UTF-8 comes out as
    /// U+FFFD. Valid until the string is next changed or destroyed. Fills a
    /// cache: counts as a writer for thread-safety. On std::bad_alloc the text
    /// is unchanged and the cache stays empty. On Windows, whose converter
    /// counts in ints, a text of 2^31 bytes or more reads as an empty wide
    /// text (a conversion that fails, without an exception; the narrow text
    /// stays whole, and every later wide read tries again); shorter texts
    /// convert whole, as texts of any length do elsewhere.
    const QORVAWideChar* c_strw() const;
    /// Same as c_strw().
    operator const QORVAWideChar*() const;

    /// Three-way comparison over unsigned bytes, a text ordering before every
    /// longer text it begins; null and empty are equal and order first.
    /// @param other the string compared with.
    /// @return less than 0, 0 or more than 0 as this text orders before,
    /// with or after `other`'s.
    int compare(const QORVAInfoString& other) const noexcept;
    /// @return true for a null string and for an empty text.
    bool empty() const noexcept;
    /// @return the bytes of the UTF-8 text; 0 for a null string. Texts of 2^31 bytes or
    /// more report INT_MAX.
    int length() const noexcept;
    /// @return the same as length().
    int size() const noexcept;

private:
    friend class QORVAInfoStringAccess;
    QORVAInfoStringImpl* impl_;
};

/// The process-wide store. Reached only through Instance().
class QORVA_API QORVAInfoManager {
public:
    /// A record: three texts and the meta pairs, an ordered set of key/value
    /// texts with unique keys (ordered by QORVAInfoString::compare, so a null
    /// key and an empty key are one key).
    ///
    /// Copies share nothing. Assignment replaces the three texts and merges the
    /// pairs: a key the destination holds keeps the destination's value. No
    /// operation removes a pair. There are no move operations: moving copies
    /// (construction) or merges (assignment).
    class QORVA_API QORVAInfo {
    public:
        /// Three empty texts (not null), no meta-pair map.
        QORVAInfo();
        /// A copy of the three texts (null ones stay null) and of the pairs;
        /// the two share nothing.
        /// @param other the record copied.
        QORVAInfo(const QORVAInfo& other);
        /// Frees the texts and the pairs.
        ~QORVAInfo();
        /// Replaces text1, text2, text3 (in that order, null strings
        /// included), then merges the pairs, first value wins. On failure the
        /// texts assigned and the pairs merged before it stay; `other` is
        /// unchanged. Self-assignment changes nothing.
        /// @param other the record assigned from; only read.
        /// @return this record.
        QORVAInfo& operator=(const QORVAInfo& other);

        /// Stores a copy of the pair unless the key is present, in which case
        /// nothing changes. Returns true on every return. Strong guarantee;
        /// std::length_error("map/set too long") at the map's maximum size.
        /// @param key the key; a null key and an empty key are one key.
        /// @param value the value.
        /// @return true.
        bool AddProductInfoMetaPair(QORVAInfoString key, QORVAInfoString value);
        /// The host meta text: "HostMeta{" then key "::" value "," for each
        /// pair in key order, then "}". Nothing is escaped; a null key or
        /// value renders as empty. Without pairs: an empty text (never null).
        /// The record is only read.
        /// @return the host meta text.
        QORVAInfoString GetProductInfoMetaPair();

        /// @{

        /// The caller's texts; the library never looks at their contents.
        QORVAInfoString text1;
        QORVAInfoString text2;
        QORVAInfoString text3;
        /// @}
        /// Owned; null until the first pair arrives. Opaque to hosts.
        QORVAMetaPairMap* metaPairs;
    };

    /// Runs when the library is unloaded or the process ends (see Instance()).
    ~QORVAInfoManager();
    /// @{

    /// There is one store: it is neither copied nor moved.
    QORVAInfoManager(const QORVAInfoManager&) = delete;
    QORVAInfoManager(QORVAInfoManager&&) = delete;
    QORVAInfoManager& operator=(const QORVAInfoManager&) = delete;
    QORVAInfoManager& operator=(QORVAInfoManager&&) = delete;
    /// @}

    /// The one store of this loaded copy of the library, built on first use
    /// (three empty texts, no pairs) and destroyed when the library is
    /// unloaded or the process ends. Safe to race; a build that throws
    /// std::bad_alloc leaves no store and the next call tries again.
    ///
    /// Late use: statics are destroyed in the reverse order of their
    /// construction, and the store counts from its first use. So a host
    /// static that uses qorva in its destructor must call Instance() in its
    /// constructor. Records and strings must be destroyed before the library
    /// is unloaded (their bodies belong to the library's heap and code), and
    /// no call may overlap process exit or the unload. A call made after the
    /// store's destruction all the same finds an empty record (null texts, no
    /// pairs), not freed memory; what it stores there is never freed.
    /// @return the store.
    static QORVAInfoManager& Instance();
    /// info = stored record (record assignment).
    /// @param info the record assigned to.
    void GetQORVAInfo(QORVAInfo& info);
    /// stored record = info (record assignment).
    /// @param info the record assigned from; only read.
    void SetQORVAInfo(const QORVAInfo& info);

private:
    friend class QORVAInfoManagerAccess;
    QORVAInfoManager();
    QORVAInfo storedInfo;
};

static_assert(sizeof(QORVAInfoString) == sizeof(void*), "a string handle is one pointer");
static_assert(sizeof(QORVAInfoManager::QORVAInfo) == 4 * sizeof(void*), "a record is three handles and one pointer");

} // namespace QORVA
} // namespace Platform
} // namespace Kestrane

extern "C" {
/// @name Plain entry points
/// Plain entry points with bare (unmangled) names, for lookup at run time.
/// Each fetches the store (building it on first use) and copies through the
/// record's assignment. The argument must be a live object of the caller's.
/// @{

/// record = stored record.
/// @param record the record assigned to.
QORVA_API void GetQORVAInfoFunc(Kestrane::Platform::QORVA::QORVAInfoManager::QORVAInfo& record);
/// stored record = record.
/// @param record the record assigned from; only read.
QORVA_API void SetQORVAInfoFunc(const Kestrane::Platform::QORVA::QORVAInfoManager::QORVAInfo& record);
/// text = host meta text of the stored record. On failure `text` is unchanged.
/// @param text the string assigned to.
QORVA_API void GetQORVAProductInfoFunc(Kestrane::Platform::QORVA::QORVAInfoString& text);

/// @}

/// @name Types of the plain entry points
/// The function types of the three, for hosts that look them up by name:
/// @code{.cpp}
/// auto* set = reinterpret_cast<SetQORVAInfoFuncType*>(dlsym(module, "SetQORVAInfoFunc"));
/// @endcode
/// Types only: they add nothing to the library's exports.
/// @{

/// The type of GetQORVAInfoFunc.
typedef void GetQORVAInfoFuncType(Kestrane::Platform::QORVA::QORVAInfoManager::QORVAInfo& record);
/// The type of SetQORVAInfoFunc.
typedef void SetQORVAInfoFuncType(const Kestrane::Platform::QORVA::QORVAInfoManager::QORVAInfo& record);
/// The type of GetQORVAProductInfoFunc.
typedef void GetQORVAProductInfoFuncType(Kestrane::Platform::QORVA::QORVAInfoString& text);
/// @}
}

#endif // __cplusplus
#endif // QORVA_H
