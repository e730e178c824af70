// Private: what the dispatch unit and the instruction-set levels share: the
// table of a level's vector loops, and the means to compile a level.
#ifndef QORVA_SRC_STRING_UTF_LEVELS_H
#define QORVA_SRC_STRING_UTF_LEVELS_H

#include "utf.h"

#include <cstddef>

// The vector levels exist for x86-64 with GCC or clang, unless the build asks
// for the portable code alone.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(QORVA_PORTABLE_CONVERTER)
#define QORVA_UTF_X86 1
#endif

namespace qorva {
namespace utf {

// Where a vector loop stopped: input units taken (always up to the start of
// a character) and output units written or counted. Two words, so that it
// comes back in registers.
struct Run {
    std::size_t in;
    std::size_t out;
};

// A level's vector loops (kernels.h says what each does). `block`: the bytes
// of a vector; 0 for the portable level, which has no loops.
struct Kernels {
    std::size_t block;
    // These two set `ill_formed` where they replace ill-formed input.
    Run (*utf8_to_utf16)(const unsigned char* in, std::size_t n, char16_t* out, std::size_t room, bool& ill_formed);
    Run (*measure_utf8)(const unsigned char* in, std::size_t n, char16_t* out, std::size_t room, bool& ill_formed);
    Run (*count_utf16)(const unsigned char* in, std::size_t n);
    Run (*utf16_to_utf8)(const char16_t* in, std::size_t n, char* out, std::size_t room);
    Run (*utf8_size)(const char16_t* in, std::size_t n);
    WideMeasure (*measure_wide)(const char16_t* text);
    std::size_t (*wide_length)(const char16_t* text, std::size_t limit, bool& ascii);
};

// For tests: the conversions run on the loops of `kernels` (which must
// outlive them) until the next UseLevel or UseKernels. Not for concurrent use
// with conversions.
void UseKernels(const Kernels& kernels) noexcept;

// Counts units for PathUnits (in builds with QORVA_UTF_COUNT_VECTOR_UNITS).
void CountPathUnits(Path path, std::size_t units) noexcept;

// For tests (see BytesThrough); does nothing in other builds.
void CountBytes(Detour way, std::size_t n) noexcept;

#if defined(QORVA_UTF_X86)
extern const Kernels kSse2Kernels;
extern const Kernels kSsse3Kernels;
extern const Kernels kAvxKernels;
extern const Kernels kAvx2Kernels;
extern const Kernels kAvx512Kernels;
#endif

} // namespace utf
} // namespace qorva

#endif
