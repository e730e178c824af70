// Private: the body of every instruction-set level file. The file defines
// QORVA_UTF_VECTOR (the vector type, which names the level's namespace and
// its list of loops), QORVA_UTF_VECTOR_HEADER (where the type is) and
// QORVA_UTF_TARGET (the instruction sets: the level's one list, kept in its
// Loops for the processor check in levels.cpp), then includes this. The vector type and the loops are compiled inside a
// target region, so every function in them, inline helpers too, is built for that level alone and lives in that level's
// namespace. No file-wide -m flags: with those, a helper shared with baseline code could be emitted in the level's form
// and then called on every processor.
#include "level_table.h"
#include "scalar.h"
#include "tables.h"

#include <cstdint>
#include <cstring>

#if defined(QORVA_UTF_X86)
#include <immintrin.h>

#define QORVA_UTF_PRAGMA(x) _Pragma(#x)
#if defined(__clang__)
#define QORVA_UTF_TARGET_BEGIN(t)                                                                                      \
    QORVA_UTF_PRAGMA(clang attribute push(__attribute__((target(t))), apply_to = function))
#define QORVA_UTF_TARGET_END QORVA_UTF_PRAGMA(clang attribute pop)
#else
#define QORVA_UTF_TARGET_BEGIN(t) QORVA_UTF_PRAGMA(GCC push_options) QORVA_UTF_PRAGMA(GCC target(t))
#define QORVA_UTF_TARGET_END QORVA_UTF_PRAGMA(GCC pop_options)
#endif

// The helpers of a block step, inlined into their loop even where the
// compiler would not (they pass several vectors).
#define QORVA_UTF_INLINE inline __attribute__((always_inline))

// Loops over the 128-bit lanes of a vector, unrolled: with a lane number
// known at compile time each extract is one instruction, and the rows and
// counts of a lane stay in registers (at four lanes the compiler would keep
// a real loop).
#define QORVA_UTF_EACH_LANE QORVA_UTF_PRAGMA(GCC unroll 8)

#define QORVA_UTF_CAT2(a, b, c) a##b##c
#define QORVA_UTF_CAT(a, b, c) QORVA_UTF_CAT2(a, b, c)
// The level's namespace, level_<vector type>, under one name that its
// closing comment can give.
#define QORVA_UTF_LEVEL QORVA_UTF_CAT(level_, QORVA_UTF_VECTOR, )

QORVA_UTF_TARGET_BEGIN(QORVA_UTF_TARGET)
namespace qorva {
namespace utf {
namespace QORVA_UTF_LEVEL {
// The first `n` bytes at `p` (fewer than a vector's) as a vector, zeros
// after them, through a copy on the stack: nothing past them is read. For
// the types without masked loads.
template <class Vec> inline Vec LoadPadded(const void* p, std::size_t n) {
    alignas(64) unsigned char bytes[sizeof(Vec)];
    std::memcpy(bytes, p, n);
    std::memset(bytes + n, 0, sizeof(Vec) - n);
    Vec v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}
#include QORVA_UTF_VECTOR_HEADER
using V = QORVA_UTF_VECTOR;
#include "loops-inl.h"
} // namespace QORVA_UTF_LEVEL

const Loops QORVA_UTF_CAT(k, QORVA_UTF_VECTOR, Loops) = QORVA_UTF_LEVEL::MakeLoops(QORVA_UTF_TARGET);
} // namespace utf
} // namespace qorva
QORVA_UTF_TARGET_END

#endif
