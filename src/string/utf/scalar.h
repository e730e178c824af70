// Private: the unit-at-a-time conversions, which define every result of the
// vector loops. Compiled for the baseline instruction set only.
#ifndef QORVA_SRC_STRING_UTF_SCALAR_H
#define QORVA_SRC_STRING_UTF_SCALAR_H

#include "level_table.h"

#include <cstddef>

namespace qorva {
namespace utf {
namespace scalar {

// Decodes the character (or maximal ill-formed subpart, one U+FFFD) at `s`,
// before `end`; writes its 1 or 2 units at out[units] unless `out` is null,
// adds them to `units`, and sets `ill_formed` on a replacement. Returns the
// position after it.
const unsigned char* DecodeOne(const unsigned char* s, const unsigned char* end, char16_t* out, std::size_t& units,
                               bool& ill_formed) noexcept;

// A whole input; a null `out` only counts. The output has room for the
// result.
std::size_t Utf16ToUtf8(const char16_t* s, std::size_t n, char* out) noexcept;

// The portable level's loops (level_table.h): all the input, but where the
// room is short (Utf8ToUtf16Run, which stops at the start of a character)
// or is one byte a unit (Utf16ToUtf8Run, which then takes nothing).
Run Utf8ToUtf16Run(const unsigned char* in, std::size_t n, char16_t* out, std::size_t room, bool& ill_formed) noexcept;
Run MeasureUtf8Run(const unsigned char* in, std::size_t n, char16_t* out, std::size_t room, bool& ill_formed) noexcept;
Run CountUtf16Run(const unsigned char* in, std::size_t n) noexcept;
Run Utf16ToUtf8Run(const char16_t* in, std::size_t n, char* out, std::size_t room) noexcept;

// The units of a wide text before its first 0 unit and their UTF-8 size, in
// one pass. Reads past the 0 unit, but not past the aligned 8 bytes that
// hold it.
WideMeasure MeasureWide(const char16_t* text) noexcept;

// ShortWideToUtf8 (utf.h) as a Run: the units found and the bytes written.
// Reads as MeasureWide does.
Run ShortWideRun(const char16_t* text, std::size_t limit, char* out) noexcept;

} // namespace scalar
} // namespace utf
} // namespace qorva

#endif
