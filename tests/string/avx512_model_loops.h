// The AVX-512 level's own text (simd512-inl.h and the loops) compiled over plain
// models of its intrinsics (avx512_model.h), so that the converter's tests
// can run it as one more level on a processor without AVX-512. What they
// prove holds as far as the models are right, which the lane tests check
// against this processor's instructions.
#ifndef QORVA_TESTS_STRING_AVX512_MODEL_LOOPS_H
#define QORVA_TESTS_STRING_AVX512_MODEL_LOOPS_H

#include "../../src/string/utf/level_table.h"

namespace qorva {
namespace utf {

const Loops& Avx512ModelLoops();

} // namespace utf
} // namespace qorva

#endif
