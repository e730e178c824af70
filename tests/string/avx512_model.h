// Plain C++ models of the AVX-512 intrinsics that src/string/utf/simd512-inl.h
// calls, each written from Intel's description of its instruction element by
// element, so that a test can run the 512-bit loops on any processor:
// avx512_model_loops.cpp includes simd512-inl.h and loops-inl.h inside this
// namespace, where these names hide the real ones. Each model is one short
// function; a new operation in simd512-inl.h needs the models of the intrinsics
// it calls.
//
// What the instructions leave undefined (the lanes above a cast up) holds a
// pattern, so that a loop that relied on it would go wrong; an aligned load
// from a misaligned address aborts, as the instruction would fault.
#ifndef QORVA_TESTS_STRING_AVX512_MODEL_H
#define QORVA_TESTS_STRING_AVX512_MODEL_H

#include "../../src/string/utf/utf.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Under -O0 the compilers' own headers define some intrinsics as macros,
// which would replace these models.
#if defined(_IMMINTRIN_H_INCLUDED) || defined(__IMMINTRIN_H)
#error "avx512_model.h must not meet the compiler's intrinsics headers"
#endif

namespace qorva {
namespace utf {
namespace avx512_model {

// The stand-ins of the vector and mask types (NOLINT: the names are the
// intrinsics' own). Not aligned as the real ones are, which changes nothing
// the loops do and spares the 64-byte alignment in calls.
struct __m128i { // NOLINT(bugprone-reserved-identifier)
    std::uint8_t b[16];
};
struct __m256i { // NOLINT(bugprone-reserved-identifier)
    std::uint8_t b[32];
};
struct __m512i { // NOLINT(bugprone-reserved-identifier)
    std::uint8_t b[64];
};
using __mmask8 = std::uint8_t;   // NOLINT(bugprone-reserved-identifier)
using __mmask32 = std::uint32_t; // NOLINT(bugprone-reserved-identifier)
using __mmask64 = std::uint64_t; // NOLINT(bugprone-reserved-identifier)

constexpr std::uint8_t kUndefined = 0xA5;

// 16-bit and 64-bit elements, little-endian as on x86.
inline unsigned Word(const __m512i& v, int i) {
    return static_cast<unsigned>(v.b[2 * i] | (v.b[2 * i + 1] << 8));
}
inline void SetWord(__m512i& v, int i, unsigned w) {
    v.b[2 * i] = static_cast<std::uint8_t>(w & 0xFF);
    v.b[2 * i + 1] = static_cast<std::uint8_t>((w >> 8) & 0xFF);
}
inline std::uint64_t Quad(const __m512i& v, int i) {
    std::uint64_t q = 0;
    for (int j = 7; j >= 0; --j) {
        q = (q << 8) | v.b[8 * i + j];
    }
    return q;
}
inline void SetQuad(__m512i& v, int i, std::uint64_t q) {
    for (int j = 0; j < 8; ++j) {
        v.b[8 * i + j] = static_cast<std::uint8_t>((q >> (8 * j)) & 0xFF);
    }
}

inline void CheckAligned(const void* p, std::uintptr_t alignment) {
    if (reinterpret_cast<std::uintptr_t>(p) % alignment != 0) {
        std::fprintf(stderr, "avx512_model: aligned access to %p\n", p);
        std::abort();
    }
}

// ---- loads, stores, constants ----

inline __m512i _mm512_loadu_si512(const void* p) {
    __m512i r;
    std::memcpy(r.b, p, 64);
    return r;
}
// The wide scans' aligned loads (Avx512::LoadAligned) read the block that
// holds the terminator past it, as the instruction may: an aligned block
// never crosses into another page. So this load is marked as the level's is
// (utf.h), unchecked by the sanitizers while the scans around it stay
// checked. Eight aligned words, not a copy that a sanitizer would intercept
// and check.
QORVA_UTF_READS_PAST inline __m512i _mm512_load_si512(const void* p) {
    CheckAligned(p, 64);
    using Word64 = std::uint64_t __attribute__((may_alias));
    __m512i r;
    for (int i = 0; i < 8; ++i) {
        SetQuad(r, i, static_cast<const Word64*>(p)[i]);
    }
    return r;
}
// Masked loads read only the elements whose bit is set (and the instruction
// cannot fault on the others); the rest are zeros.
inline __m512i _mm512_maskz_loadu_epi8(__mmask64 k, const void* p) {
    __m512i r{};
    for (int i = 0; i < 64; ++i) {
        if (((k >> i) & 1) != 0) {
            r.b[i] = static_cast<const std::uint8_t*>(p)[i];
        }
    }
    return r;
}
inline __m512i _mm512_maskz_loadu_epi16(__mmask32 k, const void* p) {
    __m512i r{};
    for (int i = 0; i < 32; ++i) {
        if (((k >> i) & 1) != 0) {
            std::memcpy(r.b + 2 * i, static_cast<const std::uint8_t*>(p) + 2 * i, 2);
        }
    }
    return r;
}
inline __m128i _mm_loadu_si128(const __m128i* p) {
    __m128i r;
    std::memcpy(r.b, p, 16);
    return r;
}
inline __m128i _mm_load_si128(const __m128i* p) {
    CheckAligned(p, 16);
    __m128i r;
    std::memcpy(r.b, p, 16);
    return r;
}
inline void _mm_storeu_si128(__m128i* p, __m128i a) {
    std::memcpy(static_cast<void*>(p), a.b, 16);
}
inline void _mm256_storeu_si256(__m256i* p, __m256i a) {
    std::memcpy(static_cast<void*>(p), a.b, 32);
}
inline void _mm512_storeu_si512(void* p, __m512i a) {
    std::memcpy(p, a.b, 64);
}
// Masked stores write only the elements whose bit is set (and cannot fault
// on the others).
inline void _mm512_mask_storeu_epi8(void* p, __mmask64 k, __m512i a) {
    for (int i = 0; i < 64; ++i) {
        if (((k >> i) & 1) != 0) {
            static_cast<std::uint8_t*>(p)[i] = a.b[i];
        }
    }
}
inline void _mm512_mask_storeu_epi16(void* p, __mmask32 k, __m512i a) {
    for (int i = 0; i < 32; ++i) {
        if (((k >> i) & 1) != 0) {
            std::memcpy(static_cast<std::uint8_t*>(p) + 2 * i, a.b + 2 * i, 2);
        }
    }
}
inline __m512i _mm512_setzero_si512() {
    return __m512i{};
}
inline __m512i _mm512_set1_epi8(char a) {
    __m512i r;
    std::memset(r.b, static_cast<unsigned char>(a), 64);
    return r;
}
inline __m512i _mm512_set1_epi16(short a) {
    __m512i r;
    for (int i = 0; i < 32; ++i) {
        SetWord(r, i, static_cast<unsigned short>(a));
    }
    return r;
}
// Elements from the highest (e7) to the lowest (e0).
inline __m512i _mm512_set_epi64(long long e7, long long e6, long long e5, long long e4, long long e3, long long e2,
                                long long e1, long long e0) {
    const long long e[8] = {e0, e1, e2, e3, e4, e5, e6, e7};
    __m512i r;
    for (int i = 0; i < 8; ++i) {
        SetQuad(r, i, static_cast<std::uint64_t>(e[i]));
    }
    return r;
}

// ---- element-wise ----

inline __m512i _mm512_and_si512(__m512i a, __m512i b) {
    for (int i = 0; i < 64; ++i) {
        a.b[i] &= b.b[i];
    }
    return a;
}
inline __m512i _mm512_or_si512(__m512i a, __m512i b) {
    for (int i = 0; i < 64; ++i) {
        a.b[i] |= b.b[i];
    }
    return a;
}
inline __m512i _mm512_xor_si512(__m512i a, __m512i b) {
    for (int i = 0; i < 64; ++i) {
        a.b[i] ^= b.b[i];
    }
    return a;
}
// NOT a, AND b.
inline __m512i _mm512_andnot_si512(__m512i a, __m512i b) {
    for (int i = 0; i < 64; ++i) {
        a.b[i] = static_cast<std::uint8_t>(~a.b[i] & b.b[i]);
    }
    return a;
}
inline __m512i _mm512_add_epi16(__m512i a, __m512i b) {
    for (int i = 0; i < 32; ++i) {
        SetWord(a, i, (Word(a, i) + Word(b, i)) & 0xFFFF);
    }
    return a;
}
inline __m512i _mm512_max_epu8(__m512i a, __m512i b) {
    for (int i = 0; i < 64; ++i) {
        a.b[i] = a.b[i] > b.b[i] ? a.b[i] : b.b[i];
    }
    return a;
}
// Saturate to 0.
inline __m512i _mm512_subs_epu8(__m512i a, __m512i b) {
    for (int i = 0; i < 64; ++i) {
        a.b[i] = static_cast<std::uint8_t>(a.b[i] > b.b[i] ? a.b[i] - b.b[i] : 0);
    }
    return a;
}
inline __m512i _mm512_subs_epu16(__m512i a, __m512i b) {
    for (int i = 0; i < 32; ++i) {
        SetWord(a, i, Word(a, i) > Word(b, i) ? Word(a, i) - Word(b, i) : 0);
    }
    return a;
}
// Counts above 15 give 0.
inline __m512i _mm512_slli_epi16(__m512i a, unsigned count) {
    for (int i = 0; i < 32; ++i) {
        SetWord(a, i, count > 15 ? 0 : (Word(a, i) << count) & 0xFFFF);
    }
    return a;
}
inline __m512i _mm512_srli_epi16(__m512i a, unsigned count) {
    for (int i = 0; i < 32; ++i) {
        SetWord(a, i, count > 15 ? 0 : Word(a, i) >> count);
    }
    return a;
}

// ---- compares and masks ----

inline __mmask64 _mm512_cmpeq_epi8_mask(__m512i a, __m512i b) {
    __mmask64 k = 0;
    for (int i = 0; i < 64; ++i) {
        k |= static_cast<__mmask64>(a.b[i] == b.b[i]) << i;
    }
    return k;
}
// Signed bytes.
inline __mmask64 _mm512_cmpgt_epi8_mask(__m512i a, __m512i b) {
    __mmask64 k = 0;
    for (int i = 0; i < 64; ++i) {
        k |= static_cast<__mmask64>(static_cast<std::int8_t>(a.b[i]) > static_cast<std::int8_t>(b.b[i])) << i;
    }
    return k;
}
inline __mmask64 _mm512_cmpge_epu8_mask(__m512i a, __m512i b) {
    __mmask64 k = 0;
    for (int i = 0; i < 64; ++i) {
        k |= static_cast<__mmask64>(a.b[i] >= b.b[i]) << i;
    }
    return k;
}
inline __mmask32 _mm512_cmpeq_epi16_mask(__m512i a, __m512i b) {
    __mmask32 k = 0;
    for (int i = 0; i < 32; ++i) {
        k |= static_cast<__mmask32>(Word(a, i) == Word(b, i)) << i;
    }
    return k;
}
inline __m512i _mm512_movm_epi8(__mmask64 k) {
    __m512i r;
    for (int i = 0; i < 64; ++i) {
        r.b[i] = ((k >> i) & 1) != 0 ? 0xFF : 0;
    }
    return r;
}
inline __m512i _mm512_movm_epi16(__mmask32 k) {
    __m512i r;
    for (int i = 0; i < 32; ++i) {
        SetWord(r, i, ((k >> i) & 1) != 0 ? 0xFFFF : 0);
    }
    return r;
}
// The top bit of each element.
inline __mmask64 _mm512_movepi8_mask(__m512i a) {
    __mmask64 k = 0;
    for (int i = 0; i < 64; ++i) {
        k |= static_cast<__mmask64>(a.b[i] >> 7) << i;
    }
    return k;
}
inline __mmask32 _mm512_movepi16_mask(__m512i a) {
    __mmask32 k = 0;
    for (int i = 0; i < 32; ++i) {
        k |= static_cast<__mmask32>(Word(a, i) >> 15) << i;
    }
    return k;
}

// ---- within each 128-bit lane ----

// Each lane: (a's lane above b's lane) shifted right by `count` bytes, the
// low 16 bytes; counts from 32 give 0.
inline __m512i _mm512_alignr_epi8(__m512i a, __m512i b, int count) {
    __m512i r;
    for (int lane = 0; lane < 4; ++lane) {
        std::uint8_t both[32];
        std::memcpy(both, b.b + 16 * lane, 16);
        std::memcpy(both + 16, a.b + 16 * lane, 16);
        for (int j = 0; j < 16; ++j) {
            r.b[16 * lane + j] = j + count < 32 ? both[j + count] : 0;
        }
    }
    return r;
}
// Each lane: bytes 0 to 7 (lo) or 8 to 15 (hi) of a and b, interleaved,
// a's first.
inline __m512i Interleave8(__m512i a, __m512i b, int from) {
    __m512i r;
    for (int lane = 0; lane < 4; ++lane) {
        for (int j = 0; j < 8; ++j) {
            r.b[16 * lane + 2 * j] = a.b[16 * lane + from + j];
            r.b[16 * lane + 2 * j + 1] = b.b[16 * lane + from + j];
        }
    }
    return r;
}
inline __m512i _mm512_unpacklo_epi8(__m512i a, __m512i b) {
    return Interleave8(a, b, 0);
}
inline __m512i _mm512_unpackhi_epi8(__m512i a, __m512i b) {
    return Interleave8(a, b, 8);
}
// Each lane: words 0 to 3 (lo) or 4 to 7 (hi) of a and b, interleaved.
inline __m512i Interleave16(__m512i a, __m512i b, int from) {
    __m512i r;
    for (int lane = 0; lane < 4; ++lane) {
        for (int j = 0; j < 4; ++j) {
            SetWord(r, 8 * lane + 2 * j, Word(a, 8 * lane + from + j));
            SetWord(r, 8 * lane + 2 * j + 1, Word(b, 8 * lane + from + j));
        }
    }
    return r;
}
inline __m512i _mm512_unpacklo_epi16(__m512i a, __m512i b) {
    return Interleave16(a, b, 0);
}
inline __m512i _mm512_unpackhi_epi16(__m512i a, __m512i b) {
    return Interleave16(a, b, 4);
}
// Each lane: the signed words of a's lane, then of b's, saturated to
// unsigned bytes.
inline __m512i _mm512_packus_epi16(__m512i a, __m512i b) {
    const auto saturate = [](unsigned w) -> std::uint8_t {
        const int s = static_cast<std::int16_t>(w);
        return static_cast<std::uint8_t>(s < 0 ? 0 : s > 255 ? 255 : s);
    };
    __m512i r;
    for (int lane = 0; lane < 4; ++lane) {
        for (int j = 0; j < 8; ++j) {
            r.b[16 * lane + j] = saturate(Word(a, 8 * lane + j));
            r.b[16 * lane + 8 + j] = saturate(Word(b, 8 * lane + j));
        }
    }
    return r;
}
// Each lane: a's byte of the lane at the index's low 4 bits, 0 where the
// index has its top bit.
inline __m512i _mm512_shuffle_epi8(__m512i a, __m512i index) {
    __m512i r;
    for (int lane = 0; lane < 4; ++lane) {
        for (int j = 0; j < 16; ++j) {
            const std::uint8_t x = index.b[16 * lane + j];
            r.b[16 * lane + j] = (x & 0x80) != 0 ? 0 : a.b[16 * lane + (x & 0x0F)];
        }
    }
    return r;
}

// ---- across lanes ----

// (a above b) shifted right by `count` (its low 3 bits) 64-bit elements, the
// low 512 bits.
inline __m512i _mm512_alignr_epi64(__m512i a, __m512i b, int count) {
    __m512i r;
    for (int i = 0; i < 8; ++i) {
        const int from = i + (count & 7);
        SetQuad(r, i, from < 8 ? Quad(b, from) : Quad(a, from - 8));
    }
    return r;
}
// Element i: a's element at the low 3 bits of the index's element i.
inline __m512i _mm512_permutexvar_epi64(__m512i index, __m512i a) {
    __m512i r;
    for (int i = 0; i < 8; ++i) {
        SetQuad(r, i, Quad(a, static_cast<int>(Quad(index, i) & 7)));
    }
    return r;
}
inline __m128i _mm512_castsi512_si128(__m512i a) {
    __m128i r;
    std::memcpy(r.b, a.b, 16);
    return r;
}
inline __m256i _mm512_castsi512_si256(__m512i a) {
    __m256i r;
    std::memcpy(r.b, a.b, 32);
    return r;
}
// The lanes above a's are undefined.
inline __m512i _mm512_castsi128_si512(__m128i a) {
    __m512i r;
    std::memset(r.b, kUndefined, 64);
    std::memcpy(r.b, a.b, 16);
    return r;
}
// The lane at `which` (its low 2 bits).
inline __m128i _mm512_extracti32x4_epi32(__m512i a, int which) {
    __m128i r;
    std::memcpy(r.b, a.b + 16 * (which & 3), 16);
    return r;
}
// The half at `which` (its low bit).
inline __m256i _mm512_extracti64x4_epi64(__m512i a, int which) {
    __m256i r;
    std::memcpy(r.b, a.b + 32 * (which & 1), 32);
    return r;
}
// a with b for its lane at `which` (its low 2 bits).
inline __m512i _mm512_inserti32x4(__m512i a, __m128i b, int which) {
    std::memcpy(a.b + 16 * (which & 3), b.b, 16);
    return a;
}
inline __m512i _mm512_broadcast_i32x4(__m128i a) {
    __m512i r;
    for (int lane = 0; lane < 4; ++lane) {
        std::memcpy(r.b + 16 * lane, a.b, 16);
    }
    return r;
}
// The bytes of b where k's bit is set, else of a.
inline __m512i _mm512_mask_blend_epi8(__mmask64 k, __m512i a, __m512i b) {
    __m512i r;
    for (int i = 0; i < 64; ++i) {
        r.b[i] = ((k >> i) & 1) != 0 ? b.b[i] : a.b[i];
    }
    return r;
}
inline __m512i _mm512_mask_blend_epi16(__mmask32 k, __m512i a, __m512i b) {
    __m512i r;
    for (int i = 0; i < 32; ++i) {
        SetWord(r, i, ((k >> i) & 1) != 0 ? Word(b, i) : Word(a, i));
    }
    return r;
}
// The low 64-bit element; the element at `which` (its low bit).
inline long long _mm_cvtsi128_si64(__m128i a) {
    std::uint64_t q = 0;
    std::memcpy(&q, a.b, 8);
    return static_cast<long long>(q);
}
inline long long _mm_extract_epi64(__m128i a, int which) {
    std::uint64_t q = 0;
    std::memcpy(&q, a.b + 8 * (which & 1), 8);
    return static_cast<long long>(q);
}
// 32 bytes zero-extended to words.
inline __m512i _mm512_cvtepu8_epi16(__m256i a) {
    __m512i r;
    for (int i = 0; i < 32; ++i) {
        SetWord(r, i, a.b[i]);
    }
    return r;
}
// 32 words truncated to bytes.
inline __m256i _mm512_cvtepi16_epi8(__m512i a) {
    __m256i r;
    for (int i = 0; i < 32; ++i) {
        r.b[i] = static_cast<std::uint8_t>(Word(a, i) & 0xFF);
    }
    return r;
}

// A bit a 64-bit element: whether a & b has a bit set there.
inline __mmask8 _mm512_test_epi64_mask(__m512i a, __m512i b) {
    __mmask8 k = 0;
    for (int i = 0; i < 8; ++i) {
        k = static_cast<__mmask8>(k | ((Quad(a, i) & Quad(b, i)) != 0 ? 1u << i : 0u));
    }
    return k;
}

// ---- across the whole vector (VBMI, VBMI2) ----

// Element i from element index[i] of the 128 bytes (64 words) of a then b:
// the index's low 7 (6) bits.
inline __m512i _mm512_permutex2var_epi8(__m512i a, __m512i index, __m512i b) {
    __m512i r;
    for (int i = 0; i < 64; ++i) {
        const int from = index.b[i] & 127;
        r.b[i] = from < 64 ? a.b[from] : b.b[from - 64];
    }
    return r;
}
inline __m512i _mm512_permutex2var_epi16(__m512i a, __m512i index, __m512i b) {
    __m512i r;
    for (int i = 0; i < 32; ++i) {
        const int from = static_cast<int>(Word(index, i) & 63);
        SetWord(r, i, from < 32 ? Word(a, from) : Word(b, from - 32));
    }
    return r;
}
// The elements whose bit is set, in order, at the front; zeros after them.
inline __m512i _mm512_maskz_compress_epi8(__mmask64 k, __m512i a) {
    __m512i r{};
    int to = 0;
    for (int i = 0; i < 64; ++i) {
        if (((k >> i) & 1) != 0) {
            r.b[to++] = a.b[i];
        }
    }
    return r;
}
inline __m512i _mm512_maskz_compress_epi16(__mmask32 k, __m512i a) {
    __m512i r{};
    int to = 0;
    for (int i = 0; i < 32; ++i) {
        if (((k >> i) & 1) != 0) {
            SetWord(r, to++, Word(a, i));
        }
    }
    return r;
}

// ---- BMI2 ----

// x with its bits from the index (the low byte of n) up cleared.
inline unsigned long long _bzhi_u64(unsigned long long x, unsigned n) {
    const unsigned index = n & 0xFF;
    return index >= 64 ? x : x & ((1ull << index) - 1);
}
// The bits of x where `mask` has bits, one by one into the low bits.
inline unsigned long long _pext_u64(unsigned long long x, unsigned long long mask) {
    unsigned long long r = 0;
    int to = 0;
    for (int i = 0; i < 64; ++i) {
        if (((mask >> i) & 1) != 0) {
            r |= ((x >> i) & 1) << to++;
        }
    }
    return r;
}
// The low bits of x, one by one, into the bits set in `mask`.
inline unsigned long long _pdep_u64(unsigned long long x, unsigned long long mask) {
    unsigned long long r = 0;
    for (int i = 0; i < 64; ++i) {
        if (((mask >> i) & 1) != 0) {
            r |= (x & 1) << i;
            x >>= 1;
        }
    }
    return r;
}

} // namespace avx512_model
} // namespace utf
} // namespace qorva

#endif
