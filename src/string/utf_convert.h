// Private: conversions between UTF-8 and UTF-16, for platforms without a
// system converter. Pure functions; nothing here allocates or throws.
//
// Ill-formed input never fails a conversion. Ill-formed UTF-8 becomes U+FFFD
// for each maximal subpart of an ill-formed sequence (the practice of the
// Unicode Standard, chapter 3.9, and of the WHATWG UTF-8 decoder): C0 80 gives
// two U+FFFD, ED A0 80 three, F4 80 80 one. A UTF-16 surrogate without its
// partner becomes one U+FFFD.
//
// Lengths count code units: bytes for UTF-8, 16-bit units for UTF-16. Inputs
// are (pointer, length) and may hold 0 units, which convert like any other.
#ifndef QORVA_SRC_STRING_UTF_CONVERT_H
#define QORVA_SRC_STRING_UTF_CONVERT_H

#include <cstddef>

namespace qorva {
namespace utf {

// Upper bounds of the output of n input units, for one-pass conversion.
constexpr std::size_t MaxUtf16UnitsForUtf8(std::size_t n) {
    return n;
}
constexpr std::size_t MaxUtf8BytesForUtf16(std::size_t n) {
    return 3 * n;
}

// Exact output sizes: what the conversions below write for the same input.
std::size_t Utf16LengthOfUtf8(const char* in, std::size_t n) noexcept;
std::size_t Utf8LengthOfUtf16(const char16_t* in, std::size_t n) noexcept;

// The size query of UTF-8 that also tells whether the input is well-formed,
// so that the conversion need not check the rules a second time.
struct Utf8Measure {
    std::size_t units;
    bool well_formed;
};
Utf8Measure MeasureUtf8(const char* in, std::size_t n) noexcept;

// Convert `n` units at `in` into `out`, which has room for at least the exact
// size above (or the upper bound); return the number of units written. No
// terminator is written.
std::size_t Utf8ToUtf16(const char* in, std::size_t n, char16_t* out) noexcept;
std::size_t Utf16ToUtf8(const char16_t* in, std::size_t n, char* out) noexcept;

// Utf8ToUtf16 for input that MeasureUtf8 found well-formed; on other input
// the result is unspecified and may overrun `out`.
std::size_t WellFormedUtf8ToUtf16(const char* in, std::size_t n, char16_t* out) noexcept;

// For tests: the fastest paths the conversions may pick, so that the slower
// ones are tested on processors that would pick faster ones. kSse2 runs on
// any x86-64 processor; kSsse3 adds byte shuffles; kBest (the default) adds
// AVX2 where the processor has it. Not for concurrent use with conversions.
enum class Paths { kSse2, kSsse3, kBest };
void LimitPaths(Paths most) noexcept;

} // namespace utf
} // namespace qorva

#endif
