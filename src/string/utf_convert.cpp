#include "utf_convert.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QORVA_UTF_SSE2 1
#endif

namespace qorva {
namespace utf {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

inline unsigned CountTrailingZeros(unsigned v) noexcept {
#if defined(__GNUC__) || defined(__clang__)
    return static_cast<unsigned>(__builtin_ctz(v));
#else
    unsigned n = 0;
    while ((v & 1u) == 0) {
        v >>= 1;
        ++n;
    }
    return n;
#endif
}

// Skips (and, when kWrite, widens) the run of ASCII bytes starting at `s`.
// Returns the new position; `out` advances with it.
template <bool kWrite>
inline const unsigned char* AsciiRun8to16(const unsigned char* s, const unsigned char* end, char16_t*& out,
                                          std::size_t& count) noexcept {
#if defined(QORVA_UTF_SSE2)
    const __m128i zero = _mm_setzero_si128();
    while (end - s >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (mask != 0) {
            const unsigned k = CountTrailingZeros(mask);
            if (kWrite) {
                for (unsigned i = 0; i < k; ++i) {
                    out[i] = s[i];
                }
                out += k;
            }
            count += k;
            return s + k;
        }
        if (kWrite) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
            out += 16;
        }
        count += 16;
        s += 16;
    }
#else
    while (end - s >= 8) {
        std::uint64_t v;
        std::memcpy(&v, s, 8);
        if ((v & 0x8080808080808080ull) != 0) {
            break;
        }
        if (kWrite) {
            for (int i = 0; i < 8; ++i) {
                out[i] = s[i];
            }
            out += 8;
        }
        count += 8;
        s += 8;
    }
#endif
    while (s < end && *s < 0x80) {
        if (kWrite) {
            *out++ = *s;
        }
        ++count;
        ++s;
    }
    return s;
}

template <bool kWrite> std::size_t Utf8ToUtf16Impl(const unsigned char* s, std::size_t n, char16_t* out) noexcept {
    const unsigned char* const end = s + n;
    std::size_t count = 0;
    while (s < end) {
        const unsigned b = *s;
        if (b < 0x80) {
            s = AsciiRun8to16<kWrite>(s, end, out, count);
            continue;
        }
        const std::ptrdiff_t left = end - s;
        char16_t unit = kReplacement;
        if (b >= 0xC2 && b <= 0xDF) {
            if (left >= 2 && (s[1] & 0xC0) == 0x80) {
                unit = static_cast<char16_t>(((b & 0x1Fu) << 6) | (s[1] & 0x3Fu));
                s += 2;
            } else {
                s += 1;
            }
        } else if (b >= 0xE0 && b <= 0xEF) {
            const unsigned lo = b == 0xE0 ? 0xA0 : 0x80;
            const unsigned hi = b == 0xED ? 0x9F : 0xBF;
            if (left < 2 || s[1] < lo || s[1] > hi) {
                s += 1;
            } else if (left < 3 || (s[2] & 0xC0) != 0x80) {
                s += 2;
            } else {
                unit = static_cast<char16_t>(((b & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu));
                s += 3;
            }
        } else if (b >= 0xF0 && b <= 0xF4) {
            const unsigned lo = b == 0xF0 ? 0x90 : 0x80;
            const unsigned hi = b == 0xF4 ? 0x8F : 0xBF;
            if (left < 2 || s[1] < lo || s[1] > hi) {
                s += 1;
            } else if (left < 3 || (s[2] & 0xC0) != 0x80) {
                s += 2;
            } else if (left < 4 || (s[3] & 0xC0) != 0x80) {
                s += 3;
            } else {
                const std::uint32_t cp =
                    ((b & 0x07u) << 18) | ((s[1] & 0x3Fu) << 12) | ((s[2] & 0x3Fu) << 6) | (s[3] & 0x3Fu);
                s += 4;
                if (kWrite) {
                    *out++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
                }
                ++count;
                unit = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
            }
        } else {
            s += 1; // a continuation byte without a lead, C0, C1, F5..FF
        }
        if (kWrite) {
            *out++ = unit;
        }
        ++count;
    }
    return count;
}

template <bool kWrite>
inline const char16_t* AsciiRun16to8(const char16_t* s, const char16_t* end, char*& out, std::size_t& count) noexcept {
#if defined(QORVA_UTF_SSE2)
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    // Long runs in blocks of 32 units, one test per block; the loop below
    // takes the rest and the block where the run ends.
    while (end - s >= 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 24));
        const __m128i any = _mm_and_si128(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)), high);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(any, zero)) != 0xFFFF) {
            break;
        }
        if (kWrite) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a, b));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_packus_epi16(c, d));
            out += 32;
        }
        count += 32;
        s += 32;
    }
    while (end - s >= 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8));
        const __m128i any = _mm_and_si128(_mm_or_si128(a, b), high);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(any, zero)) != 0xFFFF) {
            break;
        }
        if (kWrite) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a, b));
            out += 16;
        }
        count += 16;
        s += 16;
    }
#endif
    while (s < end && *s < 0x80) {
        if (kWrite) {
            *out++ = static_cast<char>(*s);
        }
        ++count;
        ++s;
    }
    return s;
}

template <bool kWrite> std::size_t Utf16ToUtf8Impl(const char16_t* s, std::size_t n, char* out) noexcept {
    const char16_t* const end = s + n;
    std::size_t count = 0;
    while (s < end) {
        const std::uint32_t u = *s;
        if (u < 0x80) {
            s = AsciiRun16to8<kWrite>(s, end, out, count);
            continue;
        }
        if (u < 0x800) {
            if (kWrite) {
                out[0] = static_cast<char>(0xC0 | (u >> 6));
                out[1] = static_cast<char>(0x80 | (u & 0x3F));
                out += 2;
            }
            count += 2;
            ++s;
            continue;
        }
        std::uint32_t cp = u;
        std::size_t used = 1;
        if (u >= 0xD800 && u <= 0xDFFF) {
            if (u <= 0xDBFF && end - s >= 2 && s[1] >= 0xDC00 && s[1] <= 0xDFFF) {
                cp = 0x10000 + ((u - 0xD800) << 10) + (static_cast<std::uint32_t>(s[1]) - 0xDC00);
                used = 2;
            } else {
                cp = kReplacement; // a surrogate without its partner
            }
        }
        s += used;
        if (cp < 0x10000) {
            if (kWrite) {
                out[0] = static_cast<char>(0xE0 | (cp >> 12));
                out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                out[2] = static_cast<char>(0x80 | (cp & 0x3F));
                out += 3;
            }
            count += 3;
        } else {
            if (kWrite) {
                out[0] = static_cast<char>(0xF0 | (cp >> 18));
                out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                out[3] = static_cast<char>(0x80 | (cp & 0x3F));
                out += 4;
            }
            count += 4;
        }
    }
    return count;
}

} // namespace

std::size_t Utf16LengthOfUtf8(const char* in, std::size_t n) noexcept {
    return Utf8ToUtf16Impl<false>(reinterpret_cast<const unsigned char*>(in), n, nullptr);
}

std::size_t Utf8LengthOfUtf16(const char16_t* in, std::size_t n) noexcept {
    return Utf16ToUtf8Impl<false>(in, n, nullptr);
}

std::size_t Utf8ToUtf16(const char* in, std::size_t n, char16_t* out) noexcept {
    return Utf8ToUtf16Impl<true>(reinterpret_cast<const unsigned char*>(in), n, out);
}

std::size_t Utf16ToUtf8(const char16_t* in, std::size_t n, char* out) noexcept {
    return Utf16ToUtf8Impl<true>(in, n, out);
}

} // namespace utf
} // namespace qorva
