// qorva_c: the C functions of qorva_c.h over qorva's C++ interface.
//
// Two things the C++ side does not give are made here: statuses instead of
// exceptions, and the all-or-nothing result of every call. Record
// assignment in C++ keeps the texts and pairs it got through before a
// failure, so the calls that assign work on a copy and swap it in only once
// everything that can fail is done; the swap moves handles and a pointer,
// which cannot fail.
#include <qorva.h>
#include <qorva_c.h>

#include "../store/info_manager_access.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

using Kestrane::Platform::QORVA::QORVAInfoManager;
using Kestrane::Platform::QORVA::QORVAInfoManagerAccess;
using Kestrane::Platform::QORVA::QORVAInfoString;
using Kestrane::Platform::QORVA::QORVAWideChar;

struct qorva_record {
    QORVAInfoManager::QORVAInfo info;
};

namespace {

using Record = QORVAInfoManager::QORVAInfo;

// The caller's uint16_t units are handed to the library as its wide
// character type, which is another 16-bit type of the same representation.
// The library reads them in its own translation units, compiled apart from
// the caller's and from this one, so no access to them is reordered across
// the cast.
static_assert(sizeof(QORVAWideChar) == sizeof(std::uint16_t), "a wide unit is a 16-bit UTF-16 code unit");

const QORVAWideChar* AsWide(const std::uint16_t* text) noexcept {
    return reinterpret_cast<const QORVAWideChar*>(text);
}

// Windows' converter counts in ints: a text past its counts converts as a
// failed conversion does, to an empty text, which the C++ entries give as
// it is. No other conversion fails (ill-formed input becomes U+FFFD), so a
// text that is not empty and converts to an empty one is one the converter
// cannot take, and the C functions refuse it as too long. Elsewhere the
// converter takes any text that memory holds, and these checks never fire.

// The UTF-8 form of `text` (null: a null string). std::length_error, with
// nothing made, for a text the converter cannot take.
QORVAInfoString FromWide(const std::uint16_t* text) {
    QORVAInfoString converted(AsWide(text));
    if (text != nullptr && text[0] != 0 && converted.empty()) {
        throw std::length_error("a wide text past the converter's counts");
    }
    return converted;
}

// Runs `body`, which returns a status, and turns the two exceptions qorva
// raises into their statuses. qorva promises no other exception; should one
// come all the same, noexcept ends the process here rather than let it
// unwind into the caller's C frames.
template <class Body> qorva_status Guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return QORVA_NO_MEMORY;
    } catch (const std::length_error&) {
        return QORVA_TOO_LONG;
    }
}

// Text number `which` of the record; null for any other number.
QORVAInfoString* Text(Record& record, int which) noexcept {
    switch (which) {
    case 1:
        return &record.text1;
    case 2:
        return &record.text2;
    case 3:
        return &record.text3;
    default:
        return nullptr;
    }
}

const QORVAInfoString* Text(const Record& record, int which) noexcept {
    return Text(const_cast<Record&>(record), which);
}

bool ValidBuffer(const void* buffer, std::size_t capacity, const std::size_t* needed) noexcept {
    return needed != nullptr && (buffer != nullptr || capacity == 0);
}

// Gives a text out by the header's rules: `text` null for a null text, else
// `size` units of `unit` bytes each, followed by a terminator unit. Writes
// nothing unless all of it fits.
qorva_status CopyOut(const void* text, std::size_t size, std::size_t unit, void* buffer, std::size_t capacity,
                     std::size_t* needed) noexcept {
    if (text == nullptr) {
        *needed = 0;
        return QORVA_OK;
    }
    *needed = size + 1;
    if (size >= capacity) {
        return QORVA_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, text, (size + 1) * unit);
    return QORVA_OK;
}

qorva_status CopyOut(const QORVAInfoString& text, char* buffer, std::size_t capacity, std::size_t* needed) noexcept {
    const char* narrow = text.c_str();
    return CopyOut(narrow, narrow != nullptr ? std::strlen(narrow) : 0, 1, buffer, capacity, needed);
}

// The wide form of `text`, whose first wide read converts it and keeps the
// result in the string: std::bad_alloc, the text staying as it was.
// QORVA_TOO_LONG, with nothing written, for a text the converter cannot take
// (see FromWide).
qorva_status CopyOutWide(const QORVAInfoString& text, std::uint16_t* buffer, std::size_t capacity,
                         std::size_t* needed) {
    const QORVAWideChar* wide = text.c_strw();
    const std::size_t size = wide != nullptr ? std::char_traits<QORVAWideChar>::length(wide) : 0;
    if (size == 0 && !text.empty()) {
        return QORVA_TOO_LONG;
    }
    return CopyOut(wide, size, sizeof(QORVAWideChar), buffer, capacity, needed);
}

// Exchanges the whole contents of two records. Moving a string and
// exchanging a pointer never fail, and nothing is copied.
void Swap(Record& a, Record& b) noexcept {
    std::swap(a.text1, b.text1);
    std::swap(a.text2, b.text2);
    std::swap(a.text3, b.text3);
    std::swap(a.metaPairs, b.metaPairs);
}

// destination = source, all or nothing. The merge runs into a copy of the
// destination, so a failure midway leaves the destination untouched; after
// the swap the copy holds what the destination held, and is freed.
void Assign(Record& destination, const Record& source) {
    Record next(destination);
    next = source;
    Swap(destination, next);
}

// The host meta text of a record. GetProductInfoMetaPair is not const in
// C++ although it only reads the record.
QORVAInfoString HostMetaText(const qorva_record* record) {
    return const_cast<Record&>(record->info).GetProductInfoMetaPair();
}

QORVAInfoString StoreHostMetaText() {
    QORVAInfoString text;
    GetQORVAProductInfoFunc(text);
    return text;
}

} // namespace

extern "C" {

QORVA_C_API qorva_status qorva_record_new(qorva_record** record) {
    if (record == nullptr) {
        return QORVA_BAD_ARGUMENT;
    }
    return Guarded([&] {
        *record = new qorva_record{};
        return QORVA_OK;
    });
}

QORVA_C_API qorva_status qorva_record_copy(const qorva_record* source, qorva_record** copy) {
    if (source == nullptr || copy == nullptr) {
        return QORVA_BAD_ARGUMENT;
    }
    return Guarded([&] {
        *copy = new qorva_record{source->info};
        return QORVA_OK;
    });
}

QORVA_C_API void qorva_record_free(qorva_record* record) {
    delete record;
}

QORVA_C_API qorva_status qorva_record_assign(qorva_record* destination, const qorva_record* source) {
    if (destination == nullptr || source == nullptr) {
        return QORVA_BAD_ARGUMENT;
    }
    return Guarded([&] {
        Assign(destination->info, source->info);
        return QORVA_OK;
    });
}

QORVA_C_API qorva_status qorva_record_set_text(qorva_record* record, int which, const char* text) {
    QORVAInfoString* target = record != nullptr ? Text(record->info, which) : nullptr;
    if (target == nullptr) {
        return QORVA_BAD_ARGUMENT;
    }
    // SetString keeps the text as it was when it fails.
    return Guarded([&] {
        target->SetString(text);
        return QORVA_OK;
    });
}

QORVA_C_API qorva_status qorva_record_set_text_w(qorva_record* record, int which, const std::uint16_t* text) {
    QORVAInfoString* target = record != nullptr ? Text(record->info, which) : nullptr;
    if (target == nullptr) {
        return QORVA_BAD_ARGUMENT;
    }
    return Guarded([&] {
#if defined(_WIN32)
        // Converted apart first: SetStringW would replace the text by an
        // empty one where the converter cannot take it.
        *target = FromWide(text);
#else
        target->SetStringW(AsWide(text));
#endif
        return QORVA_OK;
    });
}

QORVA_C_API qorva_status qorva_record_text(const qorva_record* record, int which, char* buffer, std::size_t capacity,
                                           std::size_t* needed) {
    const QORVAInfoString* text = record != nullptr ? Text(record->info, which) : nullptr;
    if (text == nullptr || !ValidBuffer(buffer, capacity, needed)) {
        return QORVA_BAD_ARGUMENT;
    }
    return CopyOut(*text, buffer, capacity, needed);
}

QORVA_C_API qorva_status qorva_record_text_w(qorva_record* record, int which, std::uint16_t* buffer,
                                             std::size_t capacity, std::size_t* needed) {
    const QORVAInfoString* text = record != nullptr ? Text(record->info, which) : nullptr;
    if (text == nullptr || !ValidBuffer(buffer, capacity, needed)) {
        return QORVA_BAD_ARGUMENT;
    }
    // A failed conversion leaves the text and an empty cache.
    return Guarded([&] { return CopyOutWide(*text, buffer, capacity, needed); });
}

QORVA_C_API qorva_status qorva_record_add_pair(qorva_record* record, const char* key, const char* value) {
    if (record == nullptr) {
        return QORVA_BAD_ARGUMENT;
    }
    // The insertion is all or nothing in C++ already; a map it made for the
    // pair may stay empty, which reads as no pairs.
    return Guarded([&] {
        record->info.AddProductInfoMetaPair(QORVAInfoString(key), QORVAInfoString(value));
        return QORVA_OK;
    });
}

QORVA_C_API qorva_status qorva_record_add_pair_w(qorva_record* record, const std::uint16_t* key,
                                                 const std::uint16_t* value) {
    if (record == nullptr) {
        return QORVA_BAD_ARGUMENT;
    }
    return Guarded([&] {
        record->info.AddProductInfoMetaPair(FromWide(key), FromWide(value));
        return QORVA_OK;
    });
}

QORVA_C_API qorva_status qorva_record_host_meta_text(const qorva_record* record, char* buffer, std::size_t capacity,
                                                     std::size_t* needed) {
    if (record == nullptr || !ValidBuffer(buffer, capacity, needed)) {
        return QORVA_BAD_ARGUMENT;
    }
    return Guarded([&] { return CopyOut(HostMetaText(record), buffer, capacity, needed); });
}

QORVA_C_API qorva_status qorva_record_host_meta_text_w(const qorva_record* record, std::uint16_t* buffer,
                                                       std::size_t capacity, std::size_t* needed) {
    if (record == nullptr || !ValidBuffer(buffer, capacity, needed)) {
        return QORVA_BAD_ARGUMENT;
    }
    return Guarded([&] { return CopyOutWide(HostMetaText(record), buffer, capacity, needed); });
}

QORVA_C_API qorva_status qorva_store_set(const qorva_record* record) {
    if (record == nullptr) {
        return QORVA_BAD_ARGUMENT;
    }
    // SetQORVAInfo would leave the store half assigned after a failure. The
    // assignment runs into a copy of the stored record instead, which then
    // takes the stored record's place; qorva_c is built from qorva's own
    // sources, and reaches the stored record the way qorva's code does.
    return Guarded([&] {
        Record& stored = QORVAInfoManagerAccess::Stored(QORVAInfoManager::Instance());
        Assign(stored, record->info);
        return QORVA_OK;
    });
}

QORVA_C_API qorva_status qorva_store_get(qorva_record* record) {
    if (record == nullptr) {
        return QORVA_BAD_ARGUMENT;
    }
    // The same assignment the other way, into a copy of the caller's record;
    // the store is only read.
    return Guarded([&] {
        Record next(record->info);
        QORVAInfoManager::Instance().GetQORVAInfo(next);
        Swap(record->info, next);
        return QORVA_OK;
    });
}

QORVA_C_API qorva_status qorva_store_host_meta_text(char* buffer, std::size_t capacity, std::size_t* needed) {
    if (!ValidBuffer(buffer, capacity, needed)) {
        return QORVA_BAD_ARGUMENT;
    }
    return Guarded([&] { return CopyOut(StoreHostMetaText(), buffer, capacity, needed); });
}

QORVA_C_API qorva_status qorva_store_host_meta_text_w(std::uint16_t* buffer, std::size_t capacity,
                                                      std::size_t* needed) {
    if (!ValidBuffer(buffer, capacity, needed)) {
        return QORVA_BAD_ARGUMENT;
    }
    return Guarded([&] { return CopyOutWide(StoreHostMetaText(), buffer, capacity, needed); });
}

} // extern "C"

// ---- The version and the statuses ----

// qorva_c is built with qorva from one tree and shares its version: the
// project's version comes from qorva.h, and qorva_c.h must agree with it.
static_assert(QORVA_C_VERSION_MAJOR == QORVA_VERSION_MAJOR && QORVA_C_VERSION_MINOR == QORVA_VERSION_MINOR &&
                  QORVA_C_VERSION_PATCH == QORVA_VERSION_PATCH,
              "qorva_c.h and qorva.h give the same version");

#define QORVA_C_QUOTED_(number) #number
#define QORVA_C_QUOTED(number) QORVA_C_QUOTED_(number)

extern "C" {

QORVA_C_API unsigned qorva_c_version() {
    return QORVA_C_VERSION_NUMBER;
}

QORVA_C_API const char* qorva_c_version_string() {
    return QORVA_C_QUOTED(QORVA_C_VERSION_MAJOR) "." QORVA_C_QUOTED(QORVA_C_VERSION_MINOR) "." QORVA_C_QUOTED(
        QORVA_C_VERSION_PATCH);
}

QORVA_C_API const char* qorva_status_string(qorva_status status) {
    switch (status) {
    case QORVA_OK:
        return "done";
    case QORVA_NO_MEMORY:
        return "out of memory";
    case QORVA_TOO_LONG:
        return "a text or a record too large";
    case QORVA_BUFFER_TOO_SMALL:
        return "a buffer too small";
    case QORVA_BAD_ARGUMENT:
        return "a bad argument";
    default:
        return "an unknown status";
    }
}

} // extern "C"
