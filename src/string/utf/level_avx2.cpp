// The loops for processors with AVX2 (and POPCNT): 32 bytes a block.
#define QORVA_UTF_VECTOR Avx2
#define QORVA_UTF_VECTOR_HEADER "simd256-inl.h"
#define QORVA_UTF_TARGET "avx2,popcnt"
#include "compile_level.h"
