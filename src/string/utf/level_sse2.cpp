// The loops for every x86-64 processor: SSE2, 16 bytes a block, no byte
// shuffle.
#define QORVA_UTF_VECTOR Sse2
#define QORVA_UTF_VECTOR_HEADER "simd128.h"
#define QORVA_UTF_TARGET "sse2"
#include "level.h"
