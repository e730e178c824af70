// The AVX-512 instructions whose models (avx512_model.h) work across the
// whole vector, and the BMI2 ones, run on this processor, so that a test can
// hold each model against the instruction it stands for.
#ifndef QORVA_TESTS_STRING_AVX512_MODEL_ACROSS_H
#define QORVA_TESTS_STRING_AVX512_MODEL_ACROSS_H

#include <cstdint>

namespace qorva {
namespace utf {
namespace across {

enum class Op {
    kPermute2x8,  // a then b (128 bytes) by the byte index `index`
    kPermute2x16, // a then b (64 units) by the unit index `index`
    kCompress8,   // the bytes of a under `mask`, packed, zeros after
    kCompress16,  // the units of a under `mask` (its low 32 bits)
    kStore8,      // out holds b, then a's bytes under `mask` are stored over it
    kStore16,     // the same with units (the low 32 bits of `mask`)
    kTest64,      // out[0]: a bit a 64-bit element, where a & b is not 0
    kBzhi,        // out[0..7]: `mask` with its bits from index[0] up cleared
    kPdep,        // out[0..7]: a's first 8 bytes (little-endian) into the bits of `mask`
    kPext,        // out[0..7]: the bits of a's first 8 bytes under `mask`, packed
};

// Applies `op` into the 64 bytes at out; false where this build or
// processor lacks the instruction.
bool Apply(Op op, const unsigned char* a, const unsigned char* index, const unsigned char* b, std::uint64_t mask,
           unsigned char* out);

} // namespace across
} // namespace utf
} // namespace qorva

#endif
