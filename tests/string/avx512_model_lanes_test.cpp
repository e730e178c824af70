// Each model of an AVX-512 instruction (avx512_model.h) against the
// instruction of this processor: those that work lane by lane against the
// 128-bit form, those that work across the vector (and BMI2's) against the
// instruction itself, where the processor has it.
#include "avx512_model.h"
#include "avx512_model_across.h"
#include "avx512_model_lanes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

namespace utf = qorva::utf;

using utf::avx512_model::__m512i; // NOLINT(bugprone-reserved-identifier)

// A model of an instruction that works lane by lane, as simd512-inl.h calls it.
struct LaneCase {
    const char* name;
    utf::lanes::Op op;
    int counts; // immediates to try: 0 to counts - 1
    __m512i (*model)(__m512i a, __m512i b, int count);
};

// The masks, a lane's bits at the start of its lane, as the 128-bit form
// gives them.
__m512i MaskLanes(std::uint64_t mask, int lane_bits) {
    __m512i r{};
    for (int lane = 0; lane < 4; ++lane) {
        const std::uint64_t bits = (mask >> (lane_bits * lane)) & ((1ull << lane_bits) - 1);
        r.b[16 * lane] = static_cast<std::uint8_t>(bits & 0xFF);
        r.b[16 * lane + 1] = static_cast<std::uint8_t>(bits >> 8);
    }
    return r;
}

namespace m = utf::avx512_model;
using utf::lanes::Op;

const LaneCase kLaneCases[] = {
    {"alignr_epi8", Op::kAlignr, 32, [](__m512i a, __m512i b, int k) { return m::_mm512_alignr_epi8(a, b, k); }},
    {"unpacklo_epi8", Op::kUnpackLo8, 1, [](__m512i a, __m512i b, int) { return m::_mm512_unpacklo_epi8(a, b); }},
    {"unpackhi_epi8", Op::kUnpackHi8, 1, [](__m512i a, __m512i b, int) { return m::_mm512_unpackhi_epi8(a, b); }},
    {"unpacklo_epi16", Op::kUnpackLo16, 1, [](__m512i a, __m512i b, int) { return m::_mm512_unpacklo_epi16(a, b); }},
    {"unpackhi_epi16", Op::kUnpackHi16, 1, [](__m512i a, __m512i b, int) { return m::_mm512_unpackhi_epi16(a, b); }},
    {"packus_epi16", Op::kPackUs16, 1, [](__m512i a, __m512i b, int) { return m::_mm512_packus_epi16(a, b); }},
    {"shuffle_epi8", Op::kShuffle8, 1, [](__m512i a, __m512i b, int) { return m::_mm512_shuffle_epi8(a, b); }},
    {"max_epu8", Op::kMaxU8, 1, [](__m512i a, __m512i b, int) { return m::_mm512_max_epu8(a, b); }},
    {"subs_epu8", Op::kSubsU8, 1, [](__m512i a, __m512i b, int) { return m::_mm512_subs_epu8(a, b); }},
    {"subs_epu16", Op::kSubsU16, 1, [](__m512i a, __m512i b, int) { return m::_mm512_subs_epu16(a, b); }},
    {"andnot_si512", Op::kAndNot, 1, [](__m512i a, __m512i b, int) { return m::_mm512_andnot_si512(a, b); }},
    {"add_epi16", Op::kAdd16, 1, [](__m512i a, __m512i b, int) { return m::_mm512_add_epi16(a, b); }},
    {"cmpeq_epi8", Op::kEq8, 1,
     [](__m512i a, __m512i b, int) { return m::_mm512_movm_epi8(m::_mm512_cmpeq_epi8_mask(a, b)); }},
    {"cmpgt_epi8", Op::kGtS8, 1,
     [](__m512i a, __m512i b, int) { return m::_mm512_movm_epi8(m::_mm512_cmpgt_epi8_mask(a, b)); }},
    {"cmpge_epu8_mask", Op::kGeU8, 1,
     [](__m512i a, __m512i b, int) { return MaskLanes(m::_mm512_cmpge_epu8_mask(a, b), 16); }},
    {"cmpeq_epi16", Op::kEq16, 1,
     [](__m512i a, __m512i b, int) { return m::_mm512_movm_epi16(m::_mm512_cmpeq_epi16_mask(a, b)); }},
    {"slli_epi16", Op::kShl16, 17,
     [](__m512i a, __m512i, int k) { return m::_mm512_slli_epi16(a, static_cast<unsigned>(k)); }},
    {"srli_epi16", Op::kShr16, 17,
     [](__m512i a, __m512i, int k) { return m::_mm512_srli_epi16(a, static_cast<unsigned>(k)); }},
    {"movepi8_mask", Op::kMask8, 1, [](__m512i a, __m512i, int) { return MaskLanes(m::_mm512_movepi8_mask(a), 16); }},
    {"movepi16_mask", Op::kMask16, 1, [](__m512i a, __m512i, int) { return MaskLanes(m::_mm512_movepi16_mask(a), 8); }},
};

// Each in-lane model against the 128-bit instruction of this processor, on
// every lane of pseudo-random vectors rich in the bytes at the edges of the
// signed and unsigned ranges.
TEST(Avx512ModelLanes, MatchTheInstructions) {
    std::uint32_t state = 777;
    const auto byte = [&state] {
        static const std::uint8_t kEdges[] = {0x00, 0x01, 0x0F, 0x7F, 0x80, 0x81, 0x8F, 0xF0, 0xFE, 0xFF};
        state = state * 1103515245u + 12345u;
        const std::uint32_t r = state >> 8;
        return r % 2 == 0 ? kEdges[(r >> 1) % 10] : static_cast<std::uint8_t>(r >> 4);
    };
    for (const LaneCase& c : kLaneCases) {
        SCOPED_TRACE(c.name);
        for (int trial = 0; trial < 100; ++trial) {
            __m512i a;
            __m512i b;
            for (int i = 0; i < 64; ++i) {
                a.b[i] = byte();
                b.b[i] = byte();
            }
            for (int count = 0; count < c.counts; ++count) {
                const __m512i got = c.model(a, b, count);
                for (int lane = 0; lane < 4; ++lane) {
                    unsigned char want[16];
                    if (!utf::lanes::Apply(c.op, a.b + 16 * lane, b.b + 16 * lane, count, want)) {
                        GTEST_SKIP() << "no such instruction here";
                    }
                    ASSERT_EQ(std::memcmp(got.b + 16 * lane, want, 16), 0) << "count " << count << ", lane " << lane;
                }
            }
        }
    }
}

// A model of an instruction that works across the vector, as simd512-inl.h
// calls it: a and b are vectors, `index` a permute's index, `mask` a mask.
using AcrossOp = utf::across::Op;

struct AcrossCase {
    const char* name;
    AcrossOp op;
    __m512i (*model)(__m512i a, __m512i index, __m512i b, std::uint64_t mask);
};

__m512i Word(std::uint64_t w) {
    __m512i r{};
    std::memcpy(r.b, &w, 8);
    return r;
}

const AcrossCase kAcrossCases[] = {
    {"permutex2var_epi8", AcrossOp::kPermute2x8,
     [](__m512i a, __m512i i, __m512i b, std::uint64_t) { return m::_mm512_permutex2var_epi8(a, i, b); }},
    {"permutex2var_epi16", AcrossOp::kPermute2x16,
     [](__m512i a, __m512i i, __m512i b, std::uint64_t) { return m::_mm512_permutex2var_epi16(a, i, b); }},
    {"maskz_compress_epi8", AcrossOp::kCompress8,
     [](__m512i a, __m512i, __m512i, std::uint64_t k) { return m::_mm512_maskz_compress_epi8(k, a); }},
    {"maskz_compress_epi16", AcrossOp::kCompress16,
     [](__m512i a, __m512i, __m512i, std::uint64_t k) {
         return m::_mm512_maskz_compress_epi16(static_cast<m::__mmask32>(k), a);
     }},
    {"mask_storeu_epi8", AcrossOp::kStore8,
     [](__m512i a, __m512i, __m512i b, std::uint64_t k) {
         m::_mm512_mask_storeu_epi8(b.b, k, a);
         return b;
     }},
    {"mask_storeu_epi16", AcrossOp::kStore16,
     [](__m512i a, __m512i, __m512i b, std::uint64_t k) {
         m::_mm512_mask_storeu_epi16(b.b, static_cast<m::__mmask32>(k), a);
         return b;
     }},
    {"test_epi64_mask", AcrossOp::kTest64,
     [](__m512i a, __m512i, __m512i b, std::uint64_t) { return Word(m::_mm512_test_epi64_mask(a, b)); }},
    {"bzhi_u64", AcrossOp::kBzhi,
     [](__m512i, __m512i i, __m512i, std::uint64_t k) { return Word(m::_bzhi_u64(k, i.b[0])); }},
    {"pdep_u64", AcrossOp::kPdep,
     [](__m512i a, __m512i, __m512i, std::uint64_t k) {
         std::uint64_t x = 0;
         std::memcpy(&x, a.b, 8);
         return Word(m::_pdep_u64(x, k));
     }},
    {"pext_u64", AcrossOp::kPext,
     [](__m512i a, __m512i, __m512i, std::uint64_t k) {
         std::uint64_t x = 0;
         std::memcpy(&x, a.b, 8);
         return Word(m::_pext_u64(x, k));
     }},
};

// Each model that works across the vector against the instruction, on
// pseudo-random vectors, indexes (bytes 0-255: the bits above the index must
// not count; bzhi's index 0 to 199) and masks (random, none, all, and runs).
TEST(Avx512ModelAcross, MatchTheInstructions) {
    std::uint64_t state = 12345;
    const auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 11;
    };
    for (const AcrossCase& c : kAcrossCases) {
        SCOPED_TRACE(c.name);
        for (int trial = 0; trial < 200; ++trial) {
            __m512i a;
            __m512i index;
            __m512i b;
            for (int i = 0; i < 64; ++i) {
                a.b[i] = static_cast<std::uint8_t>(next());
                index.b[i] = static_cast<std::uint8_t>(next());
                b.b[i] = static_cast<std::uint8_t>(next());
            }
            if (trial % 2 == 0) {
                // Some 64-bit elements of a all zeros, for the test's mask.
                for (int q = 0; q < 8; ++q) {
                    if ((next() & 1) != 0) {
                        std::memset(a.b + 8 * q, 0, 8);
                    }
                }
            }
            index.b[0] = static_cast<std::uint8_t>(trial); // bzhi's index: each of 0 to 199
            const std::uint64_t run = trial % 64 == 0 ? 0 : (~0ull >> (trial % 64));
            const std::uint64_t mask = trial % 4 == 0   ? 0
                                       : trial % 4 == 1 ? ~0ull
                                       : trial % 4 == 2 ? run
                                                        : next() ^ (next() << 20);
            unsigned char want[64];
            if (!utf::across::Apply(c.op, a.b, index.b, b.b, mask, want)) {
                GTEST_SKIP() << "no such instruction here";
            }
            const __m512i got = c.model(a, index, b, mask);
            ASSERT_EQ(std::memcmp(got.b, want, 64), 0) << "trial " << trial;
        }
    }
}

} // namespace
