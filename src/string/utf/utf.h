// Private: conversions between UTF-8 and UTF-16, for platforms without a
// system converter. Nothing here allocates or throws.
//
// Ill-formed input never fails a replacing conversion. Ill-formed UTF-8
// becomes U+FFFD for each maximal subpart of an ill-formed sequence (the
// practice of the Unicode Standard, chapter 3.9, and of the WHATWG UTF-8
// decoder): C0 80 gives two U+FFFD, ED A0 80 three, F4 80 80 one. A UTF-16
// surrogate without its partner becomes one U+FFFD.
//
// Lengths count code units: bytes for UTF-8, 16-bit units for UTF-16. Inputs
// are (pointer, length) and may hold 0 units; UTF-16 lies at addresses
// aligned to its 16-bit units, as char16_t asks (wide_text.cpp copies text
// that does not). Outputs are (pointer, room in units); no terminator is
// written, and nothing is written past the room. No load reads outside the
// input, except the wide-text scans below, which stay in its aligned blocks.
#ifndef QORVA_SRC_STRING_UTF_UTF_H
#define QORVA_SRC_STRING_UTF_UTF_H

#include <cstddef>

// The mark of the loads of the wide-text scans that read a whole aligned
// block (a word or a vector) past the terminator, though never past the
// block that holds it, so never into another page: the sanitizers would see
// the allocation's end there. Only such a load carries it, in a function of
// its own, never a whole scan: the compilers neither check a marked function
// nor inline it into a checked one, while the scan around it stays checked.
// (Under GCC's ASan, checked helpers inlined into an unchecked scan would
// poison the stack of their locals and leave it so for the frames after.)
#if defined(__GNUC__) || defined(__clang__)
#define QORVA_UTF_READS_PAST __attribute__((no_sanitize("address", "thread")))
#else
#define QORVA_UTF_READS_PAST
#endif

namespace qorva {
namespace utf {

// What Utf8ToUtf16 returns when the output needs more than its room.
constexpr std::size_t kNoRoom = static_cast<std::size_t>(-1);

// The UTF-16 size of `in` if it is well-formed (bytes that do not continue a
// character, plus one for each four-byte lead): a cheap count that checks
// nothing. For ill-formed input it may be smaller or larger than the size.
std::size_t CountUtf16OfValidUtf8(const char* in, std::size_t n) noexcept;

// The exact UTF-16 size of any UTF-8 input, and whether it is well-formed.
struct Utf8Measure {
    std::size_t units;
    bool well_formed;
};
Utf8Measure MeasureUtf8(const char* in, std::size_t n) noexcept;

// Converts any UTF-8 input, with replacements, into `room` units; returns the
// units written, or kNoRoom, with the output unspecified, where the result
// needs more (never with room for MeasureUtf8's size). Checks the rules
// inside the conversion, so the cheap count can size the room.
std::size_t Utf8ToUtf16(const char* in, std::size_t n, char16_t* out, std::size_t room) noexcept;

// The exact UTF-8 size of `n` units, and the conversion into `room` bytes
// (at least that size); returns the bytes written. A room of exactly `n`
// bytes holds only ASCII, so such input is narrowed without a look at its
// values: a smaller room than the size is the caller's fault, and gives wrong
// bytes, though none past the room.
std::size_t Utf8LengthOfUtf16(const char16_t* in, std::size_t n) noexcept;
std::size_t Utf16ToUtf8(const char16_t* in, std::size_t n, char* out, std::size_t room) noexcept;

// A wide text that ends at its first 0 unit: its units before that, and the
// UTF-8 size of those units, found in one pass. May read past the 0 unit, but
// never past the aligned vector (64 bytes at most) that holds it.
struct WideMeasure {
    std::size_t units;
    std::size_t bytes;
};
WideMeasure MeasureWideText(const char16_t* text) noexcept;

// A short wide text, found and converted in one call: the units before its
// first 0 unit where they are at most `limit`, and their UTF-8 written at
// `out`, which has room for 3 bytes a unit of `limit` (`bytes` of them are
// due; the rest of the room may be written too). Else a number of units
// above `limit` (not the text's length), and `out` unspecified. Reads no
// more than MeasureWideText, and stops soon after `limit` units.
struct ShortWide {
    std::size_t units;
    std::size_t bytes;
};
ShortWide ShortWideToUtf8(const char16_t* text, std::size_t limit, char* out) noexcept;

// Texts up to these lengths convert fastest into a buffer that holds the
// result of any text of their length (as many units as bytes from UTF-8, 3
// bytes a unit from UTF-16), copied from there once its size is known: no
// pass for the size before the conversion, and a conversion with room to
// spare.
constexpr std::size_t kShortUtf8Bytes = 256;
constexpr std::size_t kShortWideUnits = 128;

// For tests and benchmarks: the instruction-set levels of the conversions.
// kScalar is the portable code alone; each other level adds the vector loops
// for its instruction set: kSsse3 (SSSE3 and POPCNT, 16-byte blocks), kAvx2
// (AVX2 and POPCNT, 32), kAvx512 (AVX-512 F, BW, VBMI and VBMI2, with BMI1 and
// BMI2; 64). The default level, used from the first conversion on, is the widest
// one the processor has (each measured at least as fast as the one below it
// wherever it runs; a processor with AVX-512 F and BW but without VBMI2 gets
// AVX2). UseLevel picks
// another (false, changing nothing, where the processor or the build lacks
// it). Not for concurrent use with conversions.
enum class Level { kScalar, kSsse3, kAvx2, kAvx512 };
bool UseLevel(Level level) noexcept;
Level DefaultLevel() noexcept;
const char* LevelName(Level level) noexcept;
// Every level, the portable one first.
constexpr Level kLevels[] = {Level::kScalar, Level::kSsse3, Level::kAvx2, Level::kAvx512};

// For tests: units of input (bytes or 16-bit units) that vector loops took
// since the last reset, counted where a conversion returns, in builds with
// QORVA_UTF_COUNT_VECTOR_UNITS (always 0 in others), so that a test can tell
// the loops did the work.
std::size_t VectorUnits() noexcept;
void ResetVectorUnits() noexcept;

} // namespace utf
} // namespace qorva

#endif
