// The loops for processors with AVX-512 F, BW, VBMI and VBMI2 (and BMI1, BMI2
// and POPCNT): 64 bytes a block. The compiler may use AVX2 in the level's code as
// well.
#define QORVA_UTF_VECTOR Avx512
#define QORVA_UTF_VECTOR_HEADER "simd512-inl.h"
#define QORVA_UTF_TARGET "avx2,avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt"
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's AVX-512 intrinsics fill unused elements from a vector they leave
// undefined on purpose, then warn of it where they are inlined (GCC bug
// 105593). The same loops compile with these warnings on for every other level.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "compile_level.h"
