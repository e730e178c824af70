/*
 * Runs one 128-bit instruction, chosen by an Op, on two 16-byte operands and stores 16 bytes.
 * Apply loads both operands, switches on the operation and stores r at the end; kAlignr alone
 * returns early, through a table of functions that write out themselves. The two SSSE3 operations
 * have their own target attribute and are reached only after a processor check.
 */
#include "avx512_model_lanes.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#include <array>
#include <utility>

namespace qorva {
namespace utf {
namespace lanes {

namespace {

// alignr and pshufb need SSSE3, which the baseline lacks; the count of
// alignr must be an immediate, so there is one function for each.
template <int k>
__attribute__((target("ssse3"))) void Alignr(const unsigned char* a, const unsigned char* b, unsigned char* out) {
    // The result is 16 bytes of the pair from byte k up, b being the low half: k = 4 gives
    // b[4..15] then a[0..3], and k = 20 gives a[4..15] then four zeros.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_alignr_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)), k));
}

using AlignrFunction = void (*)(const unsigned char*, const unsigned char*, unsigned char*);

// Entry k holds Alignr<k>, which lets a run-time count select an immediate.
template <int... k> constexpr std::array<AlignrFunction, sizeof...(k)> AlignrTable(std::integer_sequence<int, k...>) {
    return {&Alignr<k>...};
}

__attribute__((target("ssse3"))) __m128i Shuffle(__m128i a, __m128i index) {
    return _mm_shuffle_epi8(a, index);
}

} // namespace

bool Apply(Op op, const unsigned char* a, const unsigned char* b, int count, unsigned char* out) {
    __builtin_cpu_init();
    if ((op == Op::kAlignr || op == Op::kShuffle8) && !__builtin_cpu_supports("ssse3")) {
        return false;
    }
    static constexpr auto kAlignr = AlignrTable(std::make_integer_sequence<int, 32>());
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    // The shifts by a run-time count take it from the low 64 bits of a vector; a count of 16
    // clears every unit.
    const __m128i shift = _mm_cvtsi32_si128(count);
    __m128i r = _mm_setzero_si128();
    switch (op) {
    case Op::kAlignr:
        // The remainder keeps the index inside the 32 entries.
        kAlignr[static_cast<unsigned>(count) % 32](a, b, out);
        return true;
    case Op::kUnpackLo8:
        r = _mm_unpacklo_epi8(x, y);
        break;
    case Op::kUnpackHi8:
        r = _mm_unpackhi_epi8(x, y);
        break;
    case Op::kUnpackLo16:
        r = _mm_unpacklo_epi16(x, y);
        break;
    case Op::kUnpackHi16:
        r = _mm_unpackhi_epi16(x, y);
        break;
    case Op::kPackUs16:
        r = _mm_packus_epi16(x, y);
        break;
    case Op::kShuffle8:
        // An index byte with its top bit set yields 0; otherwise its low four bits pick a byte of
        // x.
        r = Shuffle(x, y);
        break;
    case Op::kMaxU8:
        r = _mm_max_epu8(x, y);
        break;
    case Op::kSubsU8:
        r = _mm_subs_epu8(x, y);
        break;
    case Op::kSubsU16:
        r = _mm_subs_epu16(x, y);
        break;
    case Op::kAndNot:
        r = _mm_andnot_si128(x, y);
        break;
    case Op::kAdd16:
        r = _mm_add_epi16(x, y);
        break;
    case Op::kEq8:
        r = _mm_cmpeq_epi8(x, y);
        break;
    case Op::kGtS8:
        r = _mm_cmpgt_epi8(x, y);
        break;
    case Op::kGeU8:
        // SSE2 has no unsigned byte comparison for order, but max(x, y) equals x exactly where x
        // >= y: 0x80 against 0x7F gives 0x80, so the bit is set.
        r = _mm_cvtsi32_si128(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(x, y), x)));
        break;
    case Op::kEq16:
        r = _mm_cmpeq_epi16(x, y);
        break;
    case Op::kShl16:
        r = _mm_sll_epi16(x, shift);
        break;
    case Op::kShr16:
        r = _mm_srl_epi16(x, shift);
        break;
    case Op::kMask8:
        r = _mm_cvtsi32_si128(_mm_movemask_epi8(x));
        break;
    case Op::kMask16:
        // movemask reads bytes, so the units are first narrowed with signed saturation, which
        // keeps their sign: 0x8000 becomes 0x80 and 0x7FFF becomes 0x7F.
        r = _mm_cvtsi32_si128(_mm_movemask_epi8(_mm_packs_epi16(x, _mm_setzero_si128())) & 0xFF);
        break;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), r);
    return true;
}

} // namespace lanes
} // namespace utf
} // namespace qorva

#else

namespace qorva {
namespace utf {
namespace lanes {

bool Apply(Op, const unsigned char*, const unsigned char*, int, unsigned char*) {
    return false;
}

} // namespace lanes
} // namespace utf
} // namespace qorva

#endif
