/*
 * Includes the AVX-512 text inside the models' own namespace, so that its unqualified intrinsic
 * names find the plain models there.
 */
#include "avx512_model_loops.h"

#include "../../src/string/utf/scalar.h"
#include "../../src/string/utf/tables.h"
#include "avx512_model.h"

#include <cstdint>
#include <cstring>

#define QORVA_UTF_INLINE inline
#define QORVA_UTF_EACH_LANE

namespace qorva {
namespace utf {
namespace avx512_model {
#include "../../src/string/utf/simd512-inl.h"
using V = Avx512;
#include "../../src/string/utf/loops-inl.h"

const Loops kModelLoops = MakeLoops("");
} // namespace avx512_model

const Loops& Avx512ModelLoops() {
    // The table has static storage, so callers may keep the reference.
    return avx512_model::kModelLoops;
}

} // namespace utf
} // namespace qorva
