// The SSSE3 loops again, VEX-encoded, for processors with AVX but not AVX2:
// legacy SSE code after code that left the upper halves of the vector
// registers dirty would pay for the switch on every instruction.
#define QORVA_UTF_VECTOR Avx
#define QORVA_UTF_VECTOR_HEADER "simd128.h"
#define QORVA_UTF_TARGET "avx,popcnt"
#include "level.h"
