// The 128-bit forms of the instructions that the AVX-512 models
// (avx512_model.h) apply lane by lane, run on this processor, so that a test
// can hold each model against the instruction it stands for.
#ifndef QORVA_TESTS_STRING_AVX512_MODEL_LANES_H
#define QORVA_TESTS_STRING_AVX512_MODEL_LANES_H

namespace qorva {
namespace utf {
namespace lanes {

enum class Op {
    kAlignr, // a above b, shifted right by `count` bytes
    kUnpackLo8,
    kUnpackHi8,
    kUnpackLo16,
    kUnpackHi16,
    kPackUs16,
    kShuffle8, // a by the index b
    kMaxU8,
    kSubsU8,
    kSubsU16,
    kAndNot,
    kAdd16,
    kEq8,
    kGtS8,
    kGeU8, // the mask bits of a >= b, unsigned, in out[0] and out[1]
    kEq16,
    kShl16, // by `count`
    kShr16,
    kMask8,  // the 16 bits in out[0] and out[1]
    kMask16, // the 8 bits in out[0]
};

// Applies `op` to the 16 bytes of a and b into out; false where this build
// or processor lacks the instruction. `count`: 0 to 31 for kAlignr, 0 to 16
// for the shifts.
bool Apply(Op op, const unsigned char* a, const unsigned char* b, int count, unsigned char* out);

} // namespace lanes
} // namespace utf
} // namespace qorva

#endif
