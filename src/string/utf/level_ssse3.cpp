// The loops for processors with SSSE3 and POPCNT: 16 bytes a block.
#define QORVA_UTF_VECTOR Ssse3
#define QORVA_UTF_VECTOR_HEADER "simd128-inl.h"
#define QORVA_UTF_TARGET "ssse3,popcnt"
#include "compile_level.h"
