// The wide (UTF-16) side of QORVAInfoString. The narrow text stays the master
// copy: wide input is converted once at the write, wide output is converted on
// the first read and cached until the narrow text changes.
#include "info_string_impl.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include "utf/utf.h"
#endif

namespace Kestrane {
namespace Platform {
namespace QORVA {

namespace {

#if defined(_WIN32)

// The system converters with CP_UTF8 and flags 0: a size query, then a
// conversion into a buffer of that size, whose result counts what was
// written. Both are given the input's length rather than -1: counted up to
// the terminator, a converter that takes the terminator into an ill-formed
// sequence near the end (Wine does, after a lead byte too close to the end)
// returns a count that no longer includes it, and a text of INT_MAX bytes
// would need a count of INT_MAX + 1. Lengths are ints: longer input, and
// output the converter cannot count, convert as failures do, to an empty
// text. Ill-formed input comes out as U+FFFD; 0 means failure.

// The most units or bytes a conversion takes in or gives out: the
// converters' counts are ints. The tests build the library with a smaller
// limit as well, to try texts at it without gigabytes of them.
#if defined(QORVA_CONVERTER_MAX_COUNT)
constexpr std::size_t kMaxCount = QORVA_CONVERTER_MAX_COUNT;
#else
constexpr std::size_t kMaxCount = INT_MAX;
#endif
static_assert(kMaxCount <= static_cast<std::size_t>(INT_MAX), "the converters count in ints");

// Bytes of the UTF-8 form of `text`, without a terminator; 0 when the
// conversion fails. Sets `units` to the length of `text`.
std::size_t Utf8Size(const wchar_t* text, std::size_t& units) {
    units = std::char_traits<wchar_t>::length(text);
    if (units == 0 || units > kMaxCount) {
        return 0;
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(units), nullptr, 0, nullptr, nullptr);
    // Every unit takes at least one byte: a smaller count has wrapped.
    const bool counted = size > 0 && static_cast<std::size_t>(size) >= units;
    return counted && static_cast<std::size_t>(size) <= kMaxCount ? static_cast<std::size_t>(size) : 0;
}

// Writes the UTF-8 form of the `units` units at `text` into `out`, which has
// room for the `size` bytes Utf8Size gave; returns the bytes written (0 on
// failure), never more than `size`.
std::size_t WriteUtf8(const wchar_t* text, std::size_t units, char* out, std::size_t size) {
    if (size == 0) {
        return 0; // an output size of 0 would be a size query
    }
    const int written =
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(units), out, static_cast<int>(size), nullptr, nullptr);
    return written > 0 && static_cast<std::size_t>(written) <= size ? static_cast<std::size_t>(written) : 0;
}

// Fills the empty cache from the non-empty narrow text; leaves it empty when
// the conversion fails. The cache ends right after the units written.
void FillCache(QORVAInfoStringImpl& body) {
    if (body.size() > kMaxCount) {
        return;
    }
    const int bytes = static_cast<int>(body.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, body.text(), bytes, nullptr, 0);
    if (size > 0) {
        WideCache& wide = body.Wide(static_cast<std::size_t>(size));
        const int written = MultiByteToWideChar(CP_UTF8, 0, body.text(), bytes, wide.data(), size);
        wide.SetSize(written > 0 && written <= size ? static_cast<std::size_t>(written) : 0);
    }
}

#else

// One pass finds the end of `text` and the UTF-8 size of what comes before.
std::size_t Utf8Size(const char16_t* text, std::size_t& units) {
    const qorva::utf::WideMeasure measure = qorva::utf::MeasureWideText(text);
    units = measure.units;
    return measure.bytes;
}

std::size_t WriteUtf8(const char16_t* text, std::size_t units, char* out, std::size_t size) {
    return qorva::utf::Utf16ToUtf8(text, units, out, size);
}

// Copies the n bytes of a short text without a call: 16 bytes a step, the
// last 16 overlapping those before; fewer than 16 in two overlapping words.
inline void CopyShort(char* to, const char* from, std::size_t n) noexcept {
    if (n >= 16) {
        for (std::size_t i = 0; i + 16 < n; i += 16) {
            std::memcpy(to + i, from + i, 16);
        }
        std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            to[i] = from[i];
        }
    }
}

// Sets the text of `body` to the UTF-8 form of `text` where that is a short
// text, without a pass that measures it first: found and converted in one
// call into a buffer that holds any text of its length, then copied at its
// exact size. Returns false, changing nothing, for a longer text. Strong, as
// AssignWritten.
bool AssignShortWide(QORVAInfoStringImpl*& body, const char16_t* text) {
    char bytes[3 * qorva::utf::kShortWideUnits];
    const qorva::utf::ShortWide found = qorva::utf::ShortWideToUtf8(text, qorva::utf::kShortWideUnits, bytes);
    if (found.units > qorva::utf::kShortWideUnits) {
        return false;
    }
    AssignWritten(body, found.bytes, [&](char* out) {
        CopyShort(out, bytes, found.bytes);
        return found.bytes;
    });
    return true;
}

void FillCache(QORVAInfoStringImpl& body) {
    if (body.size() <= qorva::utf::kShortUtf8Bytes) {
        // As many units as bytes at the most; converted with room to spare,
        // then copied into a cache of the exact size.
        char16_t units[qorva::utf::kShortUtf8Bytes];
        const std::size_t n = qorva::utf::Utf8ToUtf16(body.text(), body.size(), units, qorva::utf::kShortUtf8Bytes);
        WideCache& wide = body.Wide(n);
        std::memcpy(wide.data(), units, n * sizeof(char16_t));
        wide.SetSize(n);
        return;
    }
    // A cheap count (the size if the text is well-formed, and often if not),
    // then one conversion that checks the rules as it goes; only where that
    // needs more room is the text measured exactly and converted again. The
    // cache is written once; a failed allocation leaves it empty.
    const std::size_t guess = qorva::utf::CountUtf16OfValidUtf8(body.text(), body.size());
    WideCache* wide = &body.Wide(guess);
    std::size_t units = qorva::utf::Utf8ToUtf16(body.text(), body.size(), wide->data(), guess);
    if (units == qorva::utf::kNoRoom) {
        units = qorva::utf::MeasureUtf8(body.text(), body.size()).units;
        wide = &body.Wide(units);
        qorva::utf::Utf8ToUtf16(body.text(), body.size(), wide->data(), units);
    }
    wide->SetSize(units);
}

#endif

// Sets the text of `body` (null or not) to the UTF-8 form of `text`, which
// may point into the body's own cache: the conversion writes only the narrow
// text, and the cache is emptied afterwards. Strong, as AssignWritten.
__attribute__((always_inline)) inline void AssignFromAligned(QORVAInfoStringImpl*& body, const QORVAWideChar* text) {
#if !defined(_WIN32)
    if (AssignShortWide(body, text)) {
        return;
    }
#endif
    std::size_t units = 0;
    const std::size_t size = Utf8Size(text, units);
    AssignWritten(body, size, [&](char* out) { return WriteUtf8(text, units, out, size); });
}

#if defined(_WIN32)

// The system converter takes text at any address.
__attribute__((always_inline)) inline void AssignFromWide(QORVAInfoStringImpl*& body, const QORVAWideChar* text) {
    AssignFromAligned(body, text);
}

#else

// Wide text may come at an odd address, from a packed or byte buffer: the
// converter reads whole units, so such text is read a byte at a time up to
// its 0 unit (never past it) and copied to aligned storage first, on the
// stack where it is short. Strong: a failed allocation of the copy changes
// nothing.
__attribute__((always_inline)) inline void AssignFromWide(QORVAInfoStringImpl*& body, const QORVAWideChar* text) {
    if (reinterpret_cast<std::uintptr_t>(text) % alignof(QORVAWideChar) == 0) {
        AssignFromAligned(body, text);
        return;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t units = 0;
    while (bytes[2 * units] != 0 || bytes[2 * units + 1] != 0) {
        ++units;
    }
    char16_t short_copy[qorva::utf::kShortWideUnits + 1];
    std::unique_ptr<char16_t[]> long_copy;
    char16_t* copy = short_copy;
    if (units > qorva::utf::kShortWideUnits) {
        long_copy.reset(new char16_t[units + 1]);
        copy = long_copy.get();
    }
    std::memcpy(copy, bytes, units * sizeof(char16_t));
    copy[units] = 0;
    AssignFromAligned(body, copy);
}

#endif

} // namespace

QORVAInfoString::QORVAInfoString(const QORVAWideChar* text) : impl_(nullptr) {
    if (text != nullptr) {
        AssignFromWide(impl_, text);
    }
}

void QORVAInfoString::SetStringW(const QORVAWideChar* text) {
    if (text == nullptr) {
        clear();
    } else {
        AssignFromWide(impl_, text);
    }
}

const QORVAWideChar* QORVAInfoString::c_strw() const {
    if (impl_ == nullptr) {
        return nullptr;
    }
    if (impl_->WideEmpty() && impl_->size() != 0) {
        // On std::bad_alloc the cache is still empty and the next read tries
        // again.
        FillCache(*impl_);
    }
    // An empty text (or a failed conversion) reads as a single 0 unit.
    static const QORVAWideChar kEmpty[1] = {0};
    return impl_->WideEmpty() ? kEmpty : impl_->wide()->c_str();
}

QORVAInfoString::operator const QORVAWideChar*() const {
    return c_strw();
}

} // namespace QORVA
} // namespace Platform
} // namespace Kestrane
