// The loops for processors with SSSE3: 16 bytes a block, with byte shuffles
// for the rules and for packing.
#define QORVA_UTF_VECTOR Ssse3
#define QORVA_UTF_VECTOR_HEADER "simd128.h"
#define QORVA_UTF_TARGET "ssse3"
#include "level.h"
