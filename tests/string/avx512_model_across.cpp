/*
 * Runs one AVX-512 or BMI2 instruction, picked by an Op, on the caller's bytes and writes a
 * 64-byte result. Apply asks the processor for its features first and only then enters Run, which
 * is compiled with those instruction sets enabled. On other targets Apply returns false and leaves
 * out untouched.
 */
#include "avx512_model_across.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

namespace qorva {
namespace utf {
namespace across {

namespace {

#define QORVA_ACROSS_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2")))

QORVA_ACROSS_TARGET void Run(Op op, const unsigned char* a, const unsigned char* index, const unsigned char* b,
                             std::uint64_t mask, unsigned char* out) {
    // All three are loaded whatever the operation, so a, index and b each need 64 readable bytes,
    // though no alignment.
    const __m512i x = _mm512_loadu_si512(a);
    const __m512i i = _mm512_loadu_si512(index);
    const __m512i y = _mm512_loadu_si512(b);
    std::uint64_t word = 0;
    switch (op) {
    case Op::kPermute2x8:
        _mm512_storeu_si512(out, _mm512_permutex2var_epi8(x, i, y));
        return;
    case Op::kPermute2x16:
        _mm512_storeu_si512(out, _mm512_permutex2var_epi16(x, i, y));
        return;
    case Op::kCompress8:
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(mask, x));
        return;
    case Op::kCompress16:
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi16(static_cast<__mmask32>(mask), x));
        return;
    case Op::kStore8:
        // b goes down first, since the masked store leaves the unselected bytes of out as they
        // were.
        _mm512_storeu_si512(out, y);
        _mm512_mask_storeu_epi8(out, mask, x);
        return;
    case Op::kStore16:
        _mm512_storeu_si512(out, y);
        _mm512_mask_storeu_epi16(out, static_cast<__mmask32>(mask), x);
        return;
    case Op::kTest64:
        word = _mm512_test_epi64_mask(x, y);
        break;
    case Op::kBzhi:
        word = _bzhi_u64(mask, index[0]);
        break;
    case Op::kPdep:
        std::memcpy(&word, a, 8);
        // Source 0b101 under mask 0b11010 gives 0b10010; kPext takes that back to 0b101.
        word = _pdep_u64(word, mask);
        break;
    case Op::kPext:
        std::memcpy(&word, a, 8);
        word = _pext_u64(word, mask);
        break;
    }
    // A scalar result fills 8 bytes; zeroing the rest lets a caller compare all 64.
    std::memset(out, 0, 64);
    std::memcpy(out, &word, 8);
}

} // namespace

bool Apply(Op op, const unsigned char* a, const unsigned char* index, const unsigned char* b, std::uint64_t mask,
           unsigned char* out) {
    __builtin_cpu_init();
    // Every feature is required for every operation, because Run loads 512-bit vectors even for
    // the BMI2 ones.
    if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512bw") ||
        !__builtin_cpu_supports("avx512vbmi") || !__builtin_cpu_supports("avx512vbmi2") ||
        !__builtin_cpu_supports("bmi2")) {
        return false;
    }
    Run(op, a, index, b, mask, out);
    return true;
}

} // namespace across
} // namespace utf
} // namespace qorva

#else

namespace qorva {
namespace utf {
namespace across {

bool Apply(Op, const unsigned char*, const unsigned char*, const unsigned char*, std::uint64_t, unsigned char*) {
    return false;
}

} // namespace across
} // namespace utf
} // namespace qorva

#endif
