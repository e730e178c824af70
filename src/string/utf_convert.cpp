// How the conversions are laid out: a scalar decoder and encoder that define
// the results, and, on x86-64, vector loops that take whole blocks of 16
// bytes or 8 units and hand back to the scalar code wherever a block breaks
// the rules of UTF-8 or the input ends. SSE2 (every x86-64 processor) is the
// baseline; SSSE3 byte shuffles and the AVX2 size query of UTF-8 are picked
// at run time when the processor has them. A run of blocks can stop at any
// block: from UTF-8, a character's units go out with the block that holds
// its last byte, and the scalar code goes on from the start of the character
// the run stopped in; from UTF-16, a pair cut by the end of a run is
// finished before the scalar code goes on.
#include "utf_convert.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#if (defined(__SSE2__) && defined(__x86_64__)) || defined(_M_X64)
#include <emmintrin.h>
#define QORVA_UTF_SSE2 1
// SSSE3 (byte shuffles) and AVX2 where the compiler can build for them apart
// and ask the processor at run time.
#if defined(__GNUC__) || defined(__clang__)
#include <immintrin.h>
#include <tmmintrin.h>
#define QORVA_UTF_SSSE3 1
#define QORVA_TARGET_SSSE3 __attribute__((target("ssse3")))
#define QORVA_TARGET_AVX2 __attribute__((target("avx2,popcnt")))
#endif
#endif

namespace qorva {
namespace utf {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

std::atomic<Paths> g_path_limit{Paths::kBest};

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

// ---- UTF-8 to UTF-16 ----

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

// Decodes the one character (or maximal ill-formed subpart) at `s`, which is
// not ASCII. Returns the new position; sets `ill_formed` on a replacement.
template <bool kWrite>
inline const unsigned char* DecodeOne(const unsigned char* s, const unsigned char* end, char16_t*& out,
                                      std::size_t& count, bool& ill_formed) noexcept {
    const unsigned b = *s;
    const std::ptrdiff_t left = end - s;
    char16_t unit = kReplacement;
    bool replaced = true;
    if (b >= 0xC2 && b <= 0xDF) {
        if (left >= 2 && (s[1] & 0xC0) == 0x80) {
            unit = static_cast<char16_t>(((b & 0x1Fu) << 6) | (s[1] & 0x3Fu));
            replaced = false;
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
            replaced = false;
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
            replaced = false;
        }
    } else {
        s += 1; // a continuation byte without a lead, C0, C1, F5..FF
    }
    if (kWrite) {
        *out++ = unit;
    }
    ++count;
    ill_formed = ill_formed || replaced;
    return s;
}

#if defined(QORVA_UTF_SSE2)

inline __m128i Splat8(unsigned v) noexcept {
    return _mm_set1_epi8(static_cast<char>(v));
}

inline __m128i Splat16(unsigned v) noexcept {
    return _mm_set1_epi16(static_cast<short>(v));
}

// All ones in the byte lanes of `v` that are at least `t`, unsigned.
inline __m128i AtLeast8(__m128i v, unsigned t) noexcept {
    return _mm_cmpeq_epi8(_mm_max_epu8(v, Splat8(t)), v);
}

// Non-zero lanes where 16 bytes break the rules of UTF-8, given the bytes
// before them in `p1`..`p3` (the byte 1, 2 and 3 places back). `kHigh`: the
// window may hold bytes from E0 up, which bring the rules on their second
// byte (no overlong form, no surrogate, nothing above U+10FFFF).
template <bool kHigh> inline __m128i Utf8Errors(__m128i v, __m128i p1, __m128i p2, __m128i p3) noexcept {
    // A continuation byte exactly where a lead 1, 2 or 3 places back asks
    // for one. In signed bytes the continuations 80..BF are those below C0.
    const __m128i is_cont = _mm_cmplt_epi8(v, Splat8(0xC0));
    __m128i need = AtLeast8(p1, 0xC0);
    __m128i err = _mm_cmpeq_epi8(_mm_and_si128(v, Splat8(0xFE)), Splat8(0xC0)); // C0, C1
    if (kHigh) {
        need = _mm_or_si128(need, _mm_or_si128(AtLeast8(p2, 0xE0), AtLeast8(p3, 0xF0)));
        err = _mm_or_si128(err, AtLeast8(v, 0xF5));
        const __m128i e0 = _mm_and_si128(_mm_cmpeq_epi8(p1, Splat8(0xE0)), _mm_cmplt_epi8(v, Splat8(0xA0)));
        const __m128i ed = _mm_and_si128(_mm_cmpeq_epi8(p1, Splat8(0xED)), _mm_cmpgt_epi8(v, Splat8(0x9F)));
        const __m128i f0 = _mm_and_si128(_mm_cmpeq_epi8(p1, Splat8(0xF0)), _mm_cmplt_epi8(v, Splat8(0x90)));
        const __m128i f4 = _mm_and_si128(_mm_cmpeq_epi8(p1, Splat8(0xF4)), _mm_cmpgt_epi8(v, Splat8(0x8F)));
        err = _mm_or_si128(err, _mm_or_si128(_mm_or_si128(e0, ed), _mm_or_si128(f0, f4)));
    }
    return _mm_or_si128(err, _mm_xor_si128(is_cont, need));
}

// The UTF-16 unit each of 8 byte positions ends with (valid only where the
// position ends a character or is the third byte of a four-byte one, which
// gives the high surrogate). Bytes widened to 16-bit lanes.
template <int kLongest>
inline __m128i Units8(__m128i b, __m128i p1, __m128i p2, __m128i ascii, __m128i end3, __m128i hi4,
                      __m128i lo4) noexcept {
    const __m128i low6 = Splat16(0x3F);
    // Two-byte leads C2..DF keep their 5 payload bits under the 0x3F mask.
    const __m128i base = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(p1, low6), 6), _mm_and_si128(b, low6));
    __m128i r = base;
    if (kLongest >= 3) {
        const __m128i top = _mm_slli_epi16(_mm_and_si128(p2, Splat16(0x0F)), 12);
        r = _mm_or_si128(r, _mm_and_si128(top, end3));
    }
    if (kLongest >= 4) {
        const __m128i low = _mm_or_si128(_mm_and_si128(base, Splat16(0x3FF)), Splat16(0xDC00));
        const __m128i high =
            _mm_add_epi16(_mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(p2, Splat16(0x07)), 8),
                                                    _mm_slli_epi16(_mm_and_si128(p1, low6), 2)),
                                       _mm_and_si128(_mm_srli_epi16(b, 4), Splat16(0x03))),
                          Splat16(0xD7C0));
        r = _mm_or_si128(_mm_andnot_si128(lo4, r), _mm_and_si128(lo4, low));
        r = _mm_or_si128(_mm_andnot_si128(hi4, r), _mm_and_si128(hi4, high));
    }
    return _mm_or_si128(_mm_andnot_si128(ascii, r), _mm_and_si128(ascii, b));
}

// The units of the 16 lanes of a block whose rules hold, 8 in `low` and 8
// in `high` (see Units8).
template <int kLongest>
inline void BlockUnits(__m128i v, __m128i p1, __m128i p2, __m128i p3, __m128i& low, __m128i& high) noexcept {
    const __m128i zero = _mm_setzero_si128();
    const __m128i ascii = _mm_cmpgt_epi8(v, _mm_set1_epi8(-1));
    __m128i end3 = zero;
    __m128i hi4 = zero;
    __m128i lo4 = zero;
    if (kLongest >= 3) {
        hi4 = kLongest >= 4 ? AtLeast8(p2, 0xF0) : zero;
        end3 = _mm_andnot_si128(hi4, AtLeast8(p2, 0xE0));
    }
    if (kLongest >= 4) {
        lo4 = AtLeast8(p3, 0xF0);
    }
    low = Units8<kLongest>(_mm_unpacklo_epi8(v, zero), _mm_unpacklo_epi8(p1, zero), _mm_unpacklo_epi8(p2, zero),
                           _mm_unpacklo_epi8(ascii, ascii), _mm_unpacklo_epi8(end3, end3), _mm_unpacklo_epi8(hi4, hi4),
                           _mm_unpacklo_epi8(lo4, lo4));
    high = Units8<kLongest>(_mm_unpackhi_epi8(v, zero), _mm_unpackhi_epi8(p1, zero), _mm_unpackhi_epi8(p2, zero),
                            _mm_unpackhi_epi8(ascii, ascii), _mm_unpackhi_epi8(end3, end3), _mm_unpackhi_epi8(hi4, hi4),
                            _mm_unpackhi_epi8(lo4, lo4));
}

// Converts one block of 16 bytes whose rules hold; `keep` marks the lanes
// that give a unit. Writes into out[0, units] and, when the last lane gives
// none, out[units]: that slot belongs to the character the block ends in.
template <int kLongest>
inline std::size_t WriteBlock8(__m128i v, __m128i p1, __m128i p2, __m128i p3, unsigned keep, char16_t* out) noexcept {
    __m128i low;
    __m128i high;
    BlockUnits<kLongest>(v, p1, p2, p3, low, high);
    // Every lane is stored and only kept lanes advance, so the loop has no
    // branch on the data; the units come out of registers, 4 at a time.
    const std::uint64_t words[4] = {
        static_cast<std::uint64_t>(_mm_cvtsi128_si64(low)),
        static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(low, low))),
        static_cast<std::uint64_t>(_mm_cvtsi128_si64(high)),
        static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(high, high))),
    };
    std::size_t j = 0;
#if defined(__GNUC__)
#pragma GCC unroll 16
#endif
    for (int i = 0; i < 16; ++i) {
        out[j] = static_cast<char16_t>(words[i >> 2] >> (16 * (i & 3)));
        j += (keep >> i) & 1u;
    }
    return j;
}

// Bits set in a 16-bit mask (no popcnt instruction in baseline x86-64).
inline unsigned PopCount16(unsigned v) noexcept {
    v = v - ((v >> 1) & 0x5555u);
    v = (v & 0x3333u) + ((v >> 2) & 0x3333u);
    v = (v + (v >> 4)) & 0x0F0Fu;
    return (v + (v >> 8)) & 0x1Fu;
}

// After a run of whole blocks from `start` to `s`: back to the lead of a
// character the last block left unfinished. Its units were not given yet,
// except the high surrogate of a four-byte character that the block cut
// after its third byte.
template <bool kWrite>
inline const unsigned char* BackToLead(const unsigned char* s, const unsigned char* start, char16_t*& out,
                                       std::size_t& count) noexcept {
    if (s != start) {
        if (s[-1] >= 0xC0) {
            s -= 1;
        } else if (s[-2] >= 0xE0) {
            s -= 2;
        } else if (s[-3] >= 0xF0) {
            s -= 3;
            if (kWrite) {
                --out;
            }
            --count;
        }
    }
    return s;
}

// Converts (or counts) blocks of 16 bytes from `s`, which starts a character,
// while their rules hold and they are not all ASCII. The units of each
// character go out with the block that holds its last byte. Returns where the
// run stopped, at the start of a character. `failed_at`, when not null, is
// the first byte of the next block that broke the rules (at or after the
// returned position), which the caller takes one by one.
template <bool kWrite, bool kValidate>
const unsigned char* VectorRun8to16(const unsigned char* s, const unsigned char* end, char16_t*& out,
                                    std::size_t& count, const unsigned char*& failed_at) noexcept {
    const unsigned char* const start = s;
    __m128i prev = _mm_setzero_si128(); // as if ASCII came before
    while (end - s >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        if (_mm_movemask_epi8(v) == 0) {
            break; // the ASCII loop is faster; a pending lead is an error it finds
        }
        const __m128i p1 = _mm_or_si128(_mm_slli_si128(v, 1), _mm_srli_si128(prev, 15));
        const __m128i p2 = _mm_or_si128(_mm_slli_si128(v, 2), _mm_srli_si128(prev, 14));
        const __m128i p3 = _mm_or_si128(_mm_slli_si128(v, 3), _mm_srli_si128(prev, 13));
        // The highest byte in the window picks the rules and the decoder.
        const __m128i top = _mm_max_epu8(v, p3);
        const unsigned three = static_cast<unsigned>(_mm_movemask_epi8(AtLeast8(top, 0xE0)));
        const unsigned four = three == 0 ? 0u : static_cast<unsigned>(_mm_movemask_epi8(AtLeast8(top, 0xF0)));
        if (kValidate) {
            const __m128i err = three == 0 ? Utf8Errors<false>(v, p1, p2, p3) : Utf8Errors<true>(v, p1, p2, p3);
            const unsigned wrong = static_cast<unsigned>(_mm_movemask_epi8(err));
            if (wrong != 0) {
                failed_at = s + CountTrailingZeros(wrong);
                break;
            }
        }
        // A lane gives a unit unless it holds a lead or the second byte of a
        // three- or four-byte character.
        const unsigned keep =
            ~static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(AtLeast8(v, 0xC0), AtLeast8(p1, 0xE0)))) & 0xFFFFu;
        if (kWrite) {
            std::size_t n;
            if (three == 0) {
                n = WriteBlock8<2>(v, p1, p2, p3, keep, out);
            } else if (four == 0) {
                n = WriteBlock8<3>(v, p1, p2, p3, keep, out);
            } else {
                n = WriteBlock8<4>(v, p1, p2, p3, keep, out);
            }
            out += n;
            count += n;
        } else {
            count += PopCount16(keep);
        }
        prev = v;
        s += 16;
    }
    return BackToLead<kWrite>(s, start, out, count);
}

#endif

#if defined(QORVA_UTF_SSSE3)

inline bool HaveSsse3() noexcept {
    return g_path_limit.load(std::memory_order_relaxed) >= Paths::kSsse3 && __builtin_cpu_supports("ssse3");
}

inline bool HaveAvx2() noexcept {
    return g_path_limit.load(std::memory_order_relaxed) >= Paths::kBest && __builtin_cpu_supports("avx2") &&
           __builtin_cpu_supports("popcnt");
}

// The rules of UTF-8 as three lookups by nibble (of the byte before and of
// this byte's high half): each bit is one way to break them, set in a table
// where that nibble takes part in it. A lane is wrong where a bit survives
// all three, or where the third-or-fourth-byte rule disagrees with bit 7.
constexpr unsigned char kTooShort = 1u << 0;  // a lead, then no continuation
constexpr unsigned char kTooLong = 1u << 1;   // ASCII, then a continuation
constexpr unsigned char kOverlong3 = 1u << 2; // E0 80..9F
constexpr unsigned char kTooLarge = 1u << 3;  // F4..FF 90..BF
constexpr unsigned char kSurrogate = 1u << 4; // ED A0..BF
constexpr unsigned char kOverlong2 = 1u << 5; // C0, C1, then a continuation
constexpr unsigned char kOverlong4 = 1u << 6; // F0 80..8F, and F5..FF 80..8F
constexpr unsigned char kTwoConts = 1u << 7;  // a continuation after one

constexpr unsigned char BeforeHigh(unsigned n) {
    unsigned r = 0;
    r |= n <= 0x7 ? kTooLong : 0u;
    r |= n >= 0x8 && n <= 0xB ? kTwoConts : 0u;
    r |= n >= 0xC ? kTooShort : 0u;
    r |= n == 0xC ? kOverlong2 : 0u;
    r |= n == 0xE ? kOverlong3 | kSurrogate : 0u;
    r |= n == 0xF ? kTooLarge | kOverlong4 : 0u;
    return static_cast<unsigned char>(r);
}

constexpr unsigned char BeforeLow(unsigned n) {
    unsigned r = kTooShort | kTooLong | kTwoConts;
    r |= n <= 0x1 ? kOverlong2 : 0u;
    r |= n == 0x0 ? kOverlong3 : 0u;
    r |= n == 0xD ? kSurrogate : 0u;
    r |= n >= 0x4 ? kTooLarge : 0u;
    r |= n == 0x0 || n >= 0x5 ? kOverlong4 : 0u;
    return static_cast<unsigned char>(r);
}

constexpr unsigned char ThisHigh(unsigned n) {
    unsigned r = 0;
    r |= n <= 0x7 || n >= 0xC ? kTooShort : 0u;
    r |= n >= 0x8 && n <= 0xB ? kTooLong | kOverlong2 | kTwoConts : 0u;
    r |= n == 0x8 || n == 0x9 ? kOverlong3 : 0u;
    r |= n >= 0x9 && n <= 0xB ? kTooLarge : 0u;
    r |= n == 0xA || n == 0xB ? kSurrogate : 0u;
    r |= n == 0x8 ? kOverlong4 : 0u;
    return static_cast<unsigned char>(r);
}

struct alignas(16) Bytes16 {
    unsigned char b[16];
};

constexpr Bytes16 NibbleTable(unsigned char (*rule)(unsigned)) {
    Bytes16 t{};
    for (unsigned i = 0; i < 16; ++i) {
        t.b[i] = rule(i);
    }
    return t;
}

constexpr Bytes16 kBeforeHigh = NibbleTable(BeforeHigh);
constexpr Bytes16 kBeforeLow = NibbleTable(BeforeLow);
constexpr Bytes16 kThisHigh = NibbleTable(ThisHigh);

// For each mask of 8 lanes of 16 bits: the byte shuffle that moves the
// marked lanes, in order, to the front (and zeros after them).
struct CompactTable {
    Bytes16 shuffle[256];
    unsigned char count[256];
};

constexpr CompactTable MakeCompactTable() {
    CompactTable t{};
    for (unsigned m = 0; m < 256; ++m) {
        std::size_t k = 0;
        for (unsigned i = 0; i < 8; ++i) {
            if ((m >> i) & 1u) {
                t.shuffle[m].b[2 * k] = static_cast<unsigned char>(2 * i);
                t.shuffle[m].b[2 * k + 1] = static_cast<unsigned char>(2 * i + 1);
                ++k;
            }
        }
        for (std::size_t j = 2 * k; j < 16; ++j) {
            t.shuffle[m].b[j] = 0x80;
        }
        t.count[m] = static_cast<unsigned char>(k);
    }
    return t;
}

constexpr CompactTable kCompact = MakeCompactTable();

inline __m128i Load(const Bytes16& t) noexcept {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(t.b));
}

QORVA_TARGET_SSSE3 inline __m128i Utf8ErrorsSsse3(__m128i v, __m128i p1, __m128i p2, __m128i p3) noexcept {
    const __m128i nibble = Splat8(0x0F);
    const __m128i special =
        _mm_and_si128(_mm_and_si128(_mm_shuffle_epi8(Load(kBeforeHigh), _mm_and_si128(_mm_srli_epi16(p1, 4), nibble)),
                                    _mm_shuffle_epi8(Load(kBeforeLow), _mm_and_si128(p1, nibble))),
                      _mm_shuffle_epi8(Load(kThisHigh), _mm_and_si128(_mm_srli_epi16(v, 4), nibble)));
    // Bit 7 where a lead 2 places back (E0 up) or 3 places back (F0 up) asks
    // for a continuation: then two continuations in a row are right.
    const __m128i must = _mm_and_si128(
        _mm_or_si128(_mm_subs_epu8(p2, Splat8(0xE0 - 0x80)), _mm_subs_epu8(p3, Splat8(0xF0 - 0x80))), Splat8(0x80));
    return _mm_xor_si128(special, must);
}

// Like WriteBlock8, but moves the kept units with two shuffles and stores 16
// bytes for each half: it may write up to 8 units past its output (8 less
// the units of the second half).
template <int kLongest>
QORVA_TARGET_SSSE3 inline std::size_t WriteBlock8Ssse3(__m128i v, __m128i p1, __m128i p2, __m128i p3, unsigned keep,
                                                       char16_t* out) noexcept {
    const __m128i zero = _mm_setzero_si128();
    __m128i low;
    __m128i high;
    if (kLongest <= 3) {
        // The payload of this byte and the one before, paired in 16-bit
        // lanes and summed as b + 64 * p1 by one multiply-add; ASCII keeps
        // its 7 bits and takes nothing from before.
        const __m128i ascii = _mm_cmpgt_epi8(v, _mm_set1_epi8(-1));
        const __m128i b = _mm_and_si128(v, _mm_or_si128(ascii, Splat8(0x3F)));
        const __m128i b1 = _mm_andnot_si128(ascii, _mm_and_si128(p1, Splat8(0x3F)));
        const __m128i weights = Splat16(0x4001); // bytes 1, 64
        low = _mm_maddubs_epi16(_mm_unpacklo_epi8(b, b1), weights);
        high = _mm_maddubs_epi16(_mm_unpackhi_epi8(b, b1), weights);
        if (kLongest == 3) {
            // The lead's 4 bits, at bits 12..15 of the last byte's lane.
            const __m128i top = _mm_and_si128(_mm_and_si128(p2, Splat8(0x0F)), AtLeast8(p2, 0xE0));
            low = _mm_or_si128(low, _mm_slli_epi16(_mm_unpacklo_epi8(zero, top), 4));
            high = _mm_or_si128(high, _mm_slli_epi16(_mm_unpackhi_epi8(zero, top), 4));
        }
    } else {
        BlockUnits<4>(v, p1, p2, p3, low, high);
    }
    const unsigned first = keep & 0xFFu;
    const unsigned second = keep >> 8;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(low, Load(kCompact.shuffle[first])));
    const std::size_t n = kCompact.count[first];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), _mm_shuffle_epi8(high, Load(kCompact.shuffle[second])));
    return n + kCompact.count[second];
}

// VectorRun8to16 with the rules checked by lookups and the units moved by
// shuffles.
template <bool kWrite, bool kValidate>
QORVA_TARGET_SSSE3 const unsigned char* VectorRun8to16Ssse3(const unsigned char* s, const unsigned char* end,
                                                            char16_t*& out, std::size_t& count,
                                                            const unsigned char*& failed_at) noexcept {
    const unsigned char* const start = s;
    __m128i prev = _mm_setzero_si128(); // as if ASCII came before
    while (end - s >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        if (_mm_movemask_epi8(v) == 0) {
            break; // the ASCII loop is faster; a pending lead is an error it finds
        }
        const __m128i p1 = _mm_alignr_epi8(v, prev, 15);
        const __m128i p2 = _mm_alignr_epi8(v, prev, 14);
        const __m128i p3 = _mm_alignr_epi8(v, prev, 13);
        if (kValidate) {
            const unsigned wrong = ~static_cast<unsigned>(_mm_movemask_epi8(
                                       _mm_cmpeq_epi8(Utf8ErrorsSsse3(v, p1, p2, p3), _mm_setzero_si128()))) &
                                   0xFFFFu;
            if (wrong != 0) {
                failed_at = s + CountTrailingZeros(wrong);
                break;
            }
        }
        const unsigned keep =
            ~static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(AtLeast8(v, 0xC0), AtLeast8(p1, 0xE0)))) & 0xFFFFu;
        if (kWrite) {
            const __m128i top = _mm_max_epu8(v, p3);
            const unsigned three = static_cast<unsigned>(_mm_movemask_epi8(AtLeast8(top, 0xE0)));
            const unsigned four = three == 0 ? 0u : static_cast<unsigned>(_mm_movemask_epi8(AtLeast8(top, 0xF0)));
            // The shuffles write up to 8 - (units of the second half) units
            // past the output; what follows the block gives at least a unit
            // per 3 bytes.
            const bool roomy = end - s - 16 >= 3 * (8 - static_cast<std::ptrdiff_t>(kCompact.count[keep >> 8]));
            std::size_t n;
            if (three == 0) {
                n = roomy ? WriteBlock8Ssse3<2>(v, p1, p2, p3, keep, out) : WriteBlock8<2>(v, p1, p2, p3, keep, out);
            } else if (four == 0) {
                n = roomy ? WriteBlock8Ssse3<3>(v, p1, p2, p3, keep, out) : WriteBlock8<3>(v, p1, p2, p3, keep, out);
            } else {
                n = roomy ? WriteBlock8Ssse3<4>(v, p1, p2, p3, keep, out) : WriteBlock8<4>(v, p1, p2, p3, keep, out);
            }
            out += n;
            count += n;
        } else {
            count += static_cast<std::size_t>(kCompact.count[keep & 0xFFu]) + kCompact.count[keep >> 8];
        }
        prev = v;
        s += 16;
    }
    return BackToLead<kWrite>(s, start, out, count);
}

#endif

#if defined(QORVA_UTF_SSSE3)

// WriteBlock8Ssse3 for any block whose rules hold.
QORVA_TARGET_SSSE3 std::size_t WriteAnyBlock8Ssse3(__m128i v, __m128i p1, __m128i p2, __m128i p3, unsigned keep,
                                                   char16_t* out) noexcept {
    const __m128i top = _mm_max_epu8(v, p3);
    if (_mm_movemask_epi8(AtLeast8(top, 0xE0)) == 0) {
        return WriteBlock8Ssse3<2>(v, p1, p2, p3, keep, out);
    }
    if (_mm_movemask_epi8(AtLeast8(top, 0xF0)) == 0) {
        return WriteBlock8Ssse3<3>(v, p1, p2, p3, keep, out);
    }
    return WriteBlock8Ssse3<4>(v, p1, p2, p3, keep, out);
}

#endif

#if defined(QORVA_UTF_SSSE3)

QORVA_TARGET_AVX2 inline __m256i AtLeast8(__m256i v, unsigned t) noexcept {
    return _mm256_cmpeq_epi8(_mm256_max_epu8(v, _mm256_set1_epi8(static_cast<char>(t))), v);
}

// Shuffles each 16-byte half of `v` by its own table entry.
QORVA_TARGET_AVX2 inline __m256i ShuffleHalves(__m256i v, const Bytes16& low, const Bytes16& high) noexcept {
    return _mm256_shuffle_epi8(v, _mm256_inserti128_si256(_mm256_castsi128_si256(Load(low)), Load(high), 1));
}

// Stores 4 packed groups of `table` entries g[0..3], the halves of `first`
// (groups 0 and 2) and `second` (1 and 3), each right after the one before;
// each store is 16 bytes. Returns the elements written.
template <typename Unit>
QORVA_TARGET_AVX2 inline std::size_t StoreGroups(Unit* out, __m256i first, __m256i second, const CompactTable& table,
                                                 const unsigned (&g)[4]) noexcept {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(first));
    std::size_t j = table.count[g[0]];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm256_castsi256_si128(second));
    j += table.count[g[1]];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm256_extracti128_si256(first, 1));
    j += table.count[g[2]];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm256_extracti128_si256(second, 1));
    return j + table.count[g[3]];
}

// VectorRun8to16Ssse3 32 bytes at a time. Converting, it leaves to the
// 16-byte loop any block with four-byte characters near it, and the blocks
// whose stores would not have room.
template <bool kWrite, bool kValidate>
QORVA_TARGET_AVX2 const unsigned char* VectorRun8to16Avx2(const unsigned char* s, const unsigned char* end,
                                                          char16_t*& out, std::size_t& count,
                                                          const unsigned char*& failed_at) noexcept {
    const unsigned char* const start = s;
    const __m256i before_high = _mm256_broadcastsi128_si256(Load(kBeforeHigh));
    const __m256i before_low = _mm256_broadcastsi128_si256(Load(kBeforeLow));
    const __m256i this_high = _mm256_broadcastsi128_si256(Load(kThisHigh));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i zero = _mm256_setzero_si256();
    __m256i prev = zero; // as if ASCII came before
    while (end - s >= 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        if (_mm256_movemask_epi8(v) == 0) {
            break; // the ASCII loop is faster; a pending lead is an error it finds
        }
        // The bytes before each lane: the shifts work within 16-byte halves,
        // so the half before each half comes from a permute.
        const __m256i halves = _mm256_permute2x128_si256(prev, v, 0x21);
        const __m256i p1 = _mm256_alignr_epi8(v, halves, 15);
        const __m256i p2 = _mm256_alignr_epi8(v, halves, 14);
        const __m256i p3 = _mm256_alignr_epi8(v, halves, 13);
        if (kValidate) {
            const __m256i special = _mm256_and_si256(
                _mm256_and_si256(_mm256_shuffle_epi8(before_high, _mm256_and_si256(_mm256_srli_epi16(p1, 4), nibble)),
                                 _mm256_shuffle_epi8(before_low, _mm256_and_si256(p1, nibble))),
                _mm256_shuffle_epi8(this_high, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
            const __m256i must = _mm256_and_si256(_mm256_or_si256(_mm256_subs_epu8(p2, _mm256_set1_epi8(0xE0 - 0x80)),
                                                                  _mm256_subs_epu8(p3, _mm256_set1_epi8(0xF0 - 0x80))),
                                                  _mm256_set1_epi8(static_cast<char>(0x80)));
            const auto right = static_cast<std::uint32_t>(
                _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_xor_si256(special, must), zero)));
            if (right != 0xFFFFFFFFu) {
                failed_at = s + CountTrailingZeros(~right);
                break;
            }
        }
        const auto keep =
            ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(AtLeast8(v, 0xC0), AtLeast8(p1, 0xE0))));
        if (kWrite) {
            const __m256i top = _mm256_max_epu8(v, p3);
            const unsigned k3 = keep >> 24;
            if (_mm256_movemask_epi8(AtLeast8(top, 0xF0)) != 0 ||
                end - s - 32 < 3 * (8 - static_cast<std::ptrdiff_t>(kCompact.count[k3]))) {
                break;
            }
            // As in WriteBlock8Ssse3: b + 64 * p1 by a multiply-add, and the
            // lead's 4 bits of a three-byte character on top.
            const __m256i ascii = _mm256_cmpgt_epi8(v, _mm256_set1_epi8(-1));
            const __m256i low6 = _mm256_set1_epi8(0x3F);
            const __m256i b = _mm256_and_si256(v, _mm256_or_si256(ascii, low6));
            const __m256i b1 = _mm256_andnot_si256(ascii, _mm256_and_si256(p1, low6));
            const __m256i weights = _mm256_set1_epi16(0x4001);
            const __m256i t = _mm256_and_si256(_mm256_and_si256(p2, nibble), AtLeast8(p2, 0xE0));
            // Units of bytes 0-7 | 16-23, and of 8-15 | 24-31.
            const __m256i first = _mm256_or_si256(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(b, b1), weights),
                                                  _mm256_slli_epi16(_mm256_unpacklo_epi8(zero, t), 4));
            const __m256i second = _mm256_or_si256(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(b, b1), weights),
                                                   _mm256_slli_epi16(_mm256_unpackhi_epi8(zero, t), 4));
            const unsigned g[4] = {keep & 0xFFu, (keep >> 8) & 0xFFu, (keep >> 16) & 0xFFu, k3};
            const std::size_t n =
                StoreGroups(out, ShuffleHalves(first, kCompact.shuffle[g[0]], kCompact.shuffle[g[2]]),
                            ShuffleHalves(second, kCompact.shuffle[g[1]], kCompact.shuffle[g[3]]), kCompact, g);
            out += n;
            count += n;
        } else {
            count += static_cast<unsigned>(__builtin_popcount(keep));
        }
        prev = v;
        s += 32;
    }
    return BackToLead<kWrite>(s, start, out, count);
}

#endif

#if defined(QORVA_UTF_SSE2)

// Converts (or counts) the last `end - s` bytes (fewer than 16), from the
// start of a character, as one block padded with zeros: ASCII, one unit
// each, dropped afterwards. The units go out through a buffer, so nothing
// is written past them. Returns false, having done nothing, when the block
// breaks the rules (a character cut short by the end does).
template <bool kWrite, bool kValidate>
inline bool Tail8to16(const unsigned char* s, const unsigned char* end, char16_t*& out, std::size_t& count) noexcept {
    const auto real = static_cast<std::size_t>(end - s);
    alignas(16) unsigned char bytes[16] = {};
    std::memcpy(bytes, s, real);
    const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i p1 = _mm_slli_si128(v, 1);
    const __m128i p2 = _mm_slli_si128(v, 2);
    const __m128i p3 = _mm_slli_si128(v, 3);
    const __m128i top = _mm_max_epu8(v, p3);
    const unsigned three = static_cast<unsigned>(_mm_movemask_epi8(AtLeast8(top, 0xE0)));
    const unsigned four = three == 0 ? 0u : static_cast<unsigned>(_mm_movemask_epi8(AtLeast8(top, 0xF0)));
    if (kValidate) {
        const __m128i err = three == 0 ? Utf8Errors<false>(v, p1, p2, p3) : Utf8Errors<true>(v, p1, p2, p3);
        if (_mm_movemask_epi8(err) != 0) {
            return false;
        }
    }
    const unsigned keep =
        ~static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(AtLeast8(v, 0xC0), AtLeast8(p1, 0xE0)))) & 0xFFFFu;
    const std::size_t units = PopCount16(keep) - (16 - real);
    if (kWrite) {
        char16_t buffer[24];
        bool shuffled = false;
#if defined(QORVA_UTF_SSSE3)
        if (HaveSsse3()) {
            WriteAnyBlock8Ssse3(v, p1, p2, p3, keep, buffer);
            shuffled = true;
        }
#endif
        if (!shuffled) {
            if (three == 0) {
                WriteBlock8<2>(v, p1, p2, p3, keep, buffer);
            } else if (four == 0) {
                WriteBlock8<3>(v, p1, p2, p3, keep, buffer);
            } else {
                WriteBlock8<4>(v, p1, p2, p3, keep, buffer);
            }
        }
        std::memcpy(out, buffer, units * sizeof(char16_t));
        out += units;
    }
    count += units;
    return true;
}

#endif

// kValidate false: the caller knows the input is well-formed UTF-8.
template <bool kWrite, bool kValidate>
std::size_t Utf8ToUtf16Impl(const unsigned char* s, std::size_t n, char16_t* out, bool* ill_formed) noexcept {
    const unsigned char* const end = s + n;
    std::size_t count = 0;
    bool replaced = false;
#if defined(QORVA_UTF_SSE2)
    bool tail_tried = false;
#endif
    while (s < end) {
        if (*s < 0x80) {
            s = AsciiRun8to16<kWrite>(s, end, out, count);
            continue;
        }
#if defined(QORVA_UTF_SSE2)
        if (end - s < 16) {
            if (!tail_tried) {
                tail_tried = true;
                if (Tail8to16<kWrite, kValidate>(s, end, out, count)) {
                    break;
                }
            }
        } else {
            const unsigned char* failed_at = nullptr;
            const unsigned char* const at = s;
#if defined(QORVA_UTF_SSSE3)
            // AVX2 pays for its set-up from 64 bytes; where it stops without
            // an error, the 16-byte loops go on.
            if (end - s >= 64 && HaveAvx2()) {
                s = VectorRun8to16Avx2<kWrite, kValidate>(s, end, out, count, failed_at);
            }
            if (failed_at == nullptr && s == at) {
                if (HaveSsse3()) {
                    s = VectorRun8to16Ssse3<kWrite, kValidate>(s, end, out, count, failed_at);
                } else {
                    s = VectorRun8to16<kWrite, kValidate>(s, end, out, count, failed_at);
                }
            }
#else
            s = VectorRun8to16<kWrite, kValidate>(s, end, out, count, failed_at);
#endif
            if (failed_at != nullptr) {
                // One by one past the first byte where the rules broke, from
                // the start of the character it is part of (at or before
                // it); then the vector loop again.
                while (s <= failed_at) {
                    if (*s < 0x80) {
                        if (kWrite) {
                            *out++ = *s;
                        }
                        ++count;
                        ++s;
                    } else {
                        s = DecodeOne<kWrite>(s, end, out, count, replaced);
                    }
                }
            }
            if (s != at) {
                continue;
            }
        }
#endif
        s = DecodeOne<kWrite>(s, end, out, count, replaced);
    }
    if (ill_formed != nullptr) {
        *ill_formed = replaced;
    }
    return count;
}

// ---- UTF-16 to UTF-8 ----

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

// Encodes the one unit (or surrogate pair) at `s`, which is not ASCII.
template <bool kWrite>
inline const char16_t* EncodeOne(const char16_t* s, const char16_t* end, char*& out, std::size_t& count) noexcept {
    const std::uint32_t u = *s;
    if (u < 0x800) {
        if (kWrite) {
            out[0] = static_cast<char>(0xC0 | (u >> 6));
            out[1] = static_cast<char>(0x80 | (u & 0x3F));
            out += 2;
        }
        count += 2;
        return s + 1;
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
    return s + used;
}

#if defined(QORVA_UTF_SSE2)

inline __m128i Select(__m128i mask, __m128i yes, __m128i no) noexcept {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// Adds to the 16-bit lanes of `sum` the sizes in bytes of the UTF-8 form of
// the 8 units at `s`: 1 per unit, 1 more from 0x80, 1 more from 0x800, and 2
// less per surrogate pair (two units of 3 give one character of 4). A lone
// surrogate gives U+FFFD, 3 bytes, like any unit from 0x800. Reads s[8] too,
// to see whether a high surrogate ends a pair.
inline __m128i AddSizes16to8(const char16_t* s, __m128i sum) noexcept {
    const __m128i zero = _mm_setzero_si128();
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 1));
    const __m128i m80 = _mm_cmpeq_epi16(_mm_and_si128(v, Splat16(0xFF80)), zero);
    const __m128i m800 = _mm_cmpeq_epi16(_mm_and_si128(v, Splat16(0xF800)), zero);
    const __m128i high = _mm_cmpeq_epi16(_mm_and_si128(v, Splat16(0xFC00)), Splat16(0xD800));
    const __m128i low = _mm_cmpeq_epi16(_mm_and_si128(next, Splat16(0xFC00)), Splat16(0xDC00));
    // 3 + (below 0x80) + (below 0x800) + 2 * (starts a pair), with masks of
    // -1: 1 to 3 bytes, and 1 for a high surrogate whose low one counts 3.
    const __m128i pair = _mm_and_si128(high, low);
    sum = _mm_add_epi16(sum, _mm_add_epi16(_mm_add_epi16(m80, m800), _mm_add_epi16(pair, pair)));
    return _mm_add_epi16(sum, Splat16(3));
}

inline std::size_t SumLanes16(__m128i sum) noexcept {
    const __m128i wide = _mm_madd_epi16(sum, Splat16(1));
    const __m128i pairs = _mm_add_epi32(wide, _mm_shuffle_epi32(wide, 0x4E));
    const __m128i total = _mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, 0xB1));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(total));
}

// The size query of UTF-16: 32 units at a time, with one test for a run of
// ASCII.
inline const char16_t* VectorSize16to8(const char16_t* s, const char16_t* end, std::size_t& count) noexcept {
    const __m128i zero = _mm_setzero_si128();
    const __m128i high = Splat16(0xFF80);
    __m128i sum = zero;
    unsigned blocks = 0;
    while (end - s > 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 24));
        const __m128i any = _mm_and_si128(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)), high);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(any, zero)) == 0xFFFF) {
            count += 32;
        } else {
            sum = AddSizes16to8(s, sum);
            sum = AddSizes16to8(s + 8, sum);
            sum = AddSizes16to8(s + 16, sum);
            sum = AddSizes16to8(s + 24, sum);
            // Lanes grow by at most 12 a round: flushed before 2^15.
            if (++blocks == 2048) {
                count += SumLanes16(sum);
                sum = zero;
                blocks = 0;
            }
        }
        s += 32;
    }
    while (end - s > 8) {
        sum = AddSizes16to8(s, sum);
        s += 8;
    }
    // The last 1 to 8 units, padded with zeros: 1 byte each, taken off.
    const auto real = static_cast<std::size_t>(end - s);
    std::size_t padding = 0;
    if (real != 0) {
        char16_t units[9] = {};
        std::memcpy(units, s, real * sizeof(char16_t));
        sum = AddSizes16to8(units, sum);
        padding = 8 - real;
        s = end;
    }
    count += SumLanes16(sum) - padding;
    return s;
}

// Encodes the 8 units at `s` (not all ASCII), with one unit before and one
// after readable unless `s` is `begin`: each lane stores a whole word of 2
// or 4 bytes and the next lane writes over what it does not use, so it may
// write up to 3 bytes past its output. A pair goes out with its high
// surrogate. Returns the bytes written.
inline std::size_t EncodeBlock16to8(const char16_t* s, const char16_t* begin, __m128i v, __m128i below80,
                                    char* out) noexcept {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low6 = Splat16(0x3F);
    const __m128i cont = Splat16(0x80);
    const __m128i surrogate_bits = Splat16(0xFC00);
    const __m128i below800 = _mm_cmpeq_epi16(_mm_and_si128(v, Splat16(0xF800)), zero);
    // Two-byte form, and one byte for ASCII.
    const __m128i two = _mm_or_si128(_mm_or_si128(_mm_srli_epi16(v, 6), Splat16(0xC0)),
                                     _mm_slli_epi16(_mm_or_si128(_mm_and_si128(v, low6), cont), 8));
    if (_mm_movemask_epi8(below800) == 0xFFFF) {
        // Every unit below 0x800: 16-bit words, 1 or 2 bytes each.
        // The words come out of registers: reading back a vector just
        // stored, in pieces, stalls store forwarding.
        const __m128i word = Select(below80, v, two);
        const std::uint64_t words[2] = {static_cast<std::uint64_t>(_mm_cvtsi128_si64(word)),
                                        static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(word, word)))};
        const unsigned wide = ~static_cast<unsigned>(_mm_movemask_epi8(below80));
        std::size_t j = 0;
#if defined(__GNUC__)
#pragma GCC unroll 8
#endif
        for (int i = 0; i < 8; ++i) {
            const auto w = static_cast<std::uint16_t>(words[i >> 2] >> (16 * (i & 3)));
            std::memcpy(out + j, &w, 2);
            j += 1 + ((wide >> (2 * i)) & 1u);
        }
        return j;
    }
    __m128i u = v;
    __m128i starts_pair = zero;
    __m128i ends_pair = zero;
    const __m128i is_surrogate = _mm_cmpeq_epi16(_mm_and_si128(v, Splat16(0xF800)), Splat16(0xD800));
    const bool any_surrogate = _mm_movemask_epi8(is_surrogate) != 0;
    __m128i next = zero;
    if (any_surrogate) {
        next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 1));
        const __m128i before =
            s == begin ? _mm_slli_si128(v, 2) : _mm_loadu_si128(reinterpret_cast<const __m128i*>(s - 1));
        const __m128i high = _mm_cmpeq_epi16(_mm_and_si128(v, surrogate_bits), Splat16(0xD800));
        const __m128i low = _mm_cmpeq_epi16(_mm_and_si128(v, surrogate_bits), Splat16(0xDC00));
        starts_pair = _mm_and_si128(high, _mm_cmpeq_epi16(_mm_and_si128(next, surrogate_bits), Splat16(0xDC00)));
        ends_pair = _mm_and_si128(low, _mm_cmpeq_epi16(_mm_and_si128(before, surrogate_bits), Splat16(0xD800)));
        const __m128i lone = _mm_andnot_si128(_mm_or_si128(starts_pair, ends_pair), is_surrogate);
        u = Select(lone, Splat16(kReplacement), v);
    }
    // Three-byte form: E0 | u >> 12, 80 | (u >> 6) & 3F, 80 | u & 3F.
    const __m128i three_lo =
        _mm_or_si128(_mm_or_si128(_mm_srli_epi16(u, 12), Splat16(0xE0)),
                     _mm_slli_epi16(_mm_or_si128(_mm_and_si128(_mm_srli_epi16(u, 6), low6), cont), 8));
    const __m128i three_hi = _mm_or_si128(_mm_and_si128(u, low6), cont);
    __m128i word_lo = Select(below800, Select(below80, v, two), three_lo);
    __m128i word_hi = three_hi;
    if (any_surrogate) {
        // Four-byte form of a pair (h, l): w = (h & 3FF) + 40 holds the
        // plane in its top bits.
        const __m128i w = _mm_add_epi16(_mm_and_si128(v, Splat16(0x3FF)), Splat16(0x40));
        const __m128i l = _mm_and_si128(next, Splat16(0x3FF));
        const __m128i four_lo =
            _mm_or_si128(_mm_or_si128(_mm_srli_epi16(w, 8), Splat16(0xF0)),
                         _mm_slli_epi16(_mm_or_si128(_mm_and_si128(_mm_srli_epi16(w, 2), low6), cont), 8));
        const __m128i four_hi = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(w, Splat16(0x03)), 4), _mm_srli_epi16(l, 6)), cont),
            _mm_slli_epi16(_mm_or_si128(_mm_and_si128(l, low6), cont), 8));
        word_lo = Select(starts_pair, four_lo, word_lo);
        word_hi = Select(starts_pair, four_hi, word_hi);
    }
    // Bytes per lane: 1 + (from 0x80) + (from 0x800) + (starts a pair)
    // - 3 (ends a pair), that is 3 + below80 + below800 - starts_pair +
    // 3 * ends_pair with masks of -1.
    __m128i length = _mm_add_epi16(_mm_add_epi16(Splat16(3), below80), below800);
    length = _mm_sub_epi16(length, starts_pair);
    length = _mm_add_epi16(length, _mm_add_epi16(ends_pair, _mm_add_epi16(ends_pair, ends_pair)));
    const __m128i first = _mm_unpacklo_epi16(word_lo, word_hi);
    const __m128i second = _mm_unpackhi_epi16(word_lo, word_hi);
    const std::uint64_t words[4] = {
        static_cast<std::uint64_t>(_mm_cvtsi128_si64(first)),
        static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(first, first))),
        static_cast<std::uint64_t>(_mm_cvtsi128_si64(second)),
        static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(second, second))),
    };
    // One length a byte.
    std::uint64_t lengths = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(length, length)));
    std::size_t j = 0;
#if defined(__GNUC__)
#pragma GCC unroll 8
#endif
    for (int i = 0; i < 8; ++i) {
        const auto w = static_cast<std::uint32_t>(words[i >> 1] >> (32 * (i & 1)));
        std::memcpy(out + j, &w, 4);
        j += lengths & 0xFF;
        lengths >>= 8;
    }
    return j;
}

// Encodes blocks of 8 units from `s` while at least 16 units are left (the
// slack for the wide stores: the units still to come will write at least
// the 3 bytes a block may write past its output) and the block is not all
// ASCII. `begin` is there to tell whether the unit before `s` was a high
// surrogate.
inline const char16_t* VectorRun16to8(const char16_t* s, const char16_t* begin, const char16_t* end, char*& out_ref,
                                      std::size_t& count_ref) noexcept {
    char* out = out_ref; // locals, as in VectorRun16to8Ssse3
    std::size_t count = count_ref;
    const __m128i zero = _mm_setzero_si128();
    while (end - s >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i below80 = _mm_cmpeq_epi16(_mm_and_si128(v, Splat16(0xFF80)), zero);
        if (_mm_movemask_epi8(below80) == 0xFFFF) {
            break;
        }
        const std::size_t j = EncodeBlock16to8(s, begin, v, below80, out);
        out += j;
        count += j;
        s += 8;
    }
    // A pair that the last block sent out with its high surrogate.
    if (s != begin && s < end && (s[-1] & 0xFC00) == 0xD800 && (s[0] & 0xFC00) == 0xDC00) {
        ++s;
    }
    out_ref = out;
    count_ref = count;
    return s;
}

#if defined(QORVA_UTF_SSSE3)

// For each 4 lanes of 32-bit words holding 1 to 3 bytes each (2 bits a lane:
// the length less 1): the byte shuffle that packs the used bytes to the front.
constexpr CompactTable MakePackTable() {
    CompactTable t{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned k = 0;
        for (unsigned i = 0; i < 4; ++i) {
            const unsigned length = ((m >> (2 * i)) & 3u) + 1;
            for (unsigned j = 0; j < length; ++j) {
                t.shuffle[m].b[k++] = static_cast<unsigned char>(4 * i + j);
            }
        }
        for (unsigned j = k; j < 16; ++j) {
            t.shuffle[m].b[j] = 0x80;
        }
        t.count[m] = static_cast<unsigned char>(k);
    }
    return t;
}

constexpr CompactTable kPack = MakePackTable();

// After a run that splits pairs over their two lanes: the last two bytes of
// a pair whose high surrogate ended the run's last block. Returns the
// position after it.
inline const char16_t* FinishPair(const char16_t* s, const char16_t* begin, const char16_t* end, char*& out,
                                  std::size_t& count) noexcept {
    if (s != begin && s < end && (s[-1] & 0xFC00) == 0xD800 && (s[0] & 0xFC00) == 0xDC00) {
        out[0] = static_cast<char>(0x80 | ((s[-1] & 0x03) << 4) | ((s[0] >> 6) & 0x0F));
        out[1] = static_cast<char>(0x80 | (s[0] & 0x3F));
        out += 2;
        count += 2;
        ++s;
    }
    return s;
}

// The block of 8 units at `s` through the shuffles: 16 bytes stored for
// each half, up to 12 past the output. A pair gives its first two bytes with
// the high surrogate's lane and the last two with the low one's, so that
// every lane gives 1 to 3 bytes. Reads one unit before `s` (unless it is
// `begin`) and one after the block. Returns the bytes written.
QORVA_TARGET_SSSE3 inline std::size_t EncodeBlock16to8Ssse3(const char16_t* s, const char16_t* begin, __m128i v,
                                                            __m128i below80, char* out) noexcept {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low6 = Splat16(0x3F);
    const __m128i cont = Splat16(0x80);
    const __m128i half_bits = Splat16(0xFC00);
    const __m128i below800 = _mm_cmpeq_epi16(_mm_and_si128(v, Splat16(0xF800)), zero);
    const __m128i surrogate = _mm_cmpeq_epi16(_mm_and_si128(v, Splat16(0xF800)), Splat16(0xD800));
    const __m128i two = _mm_or_si128(_mm_or_si128(_mm_srli_epi16(v, 6), Splat16(0xC0)),
                                     _mm_slli_epi16(_mm_or_si128(_mm_and_si128(v, low6), cont), 8));
    __m128i u = v;
    __m128i halves = zero; // lanes that give half of a pair
    __m128i half_words = zero;
    if (_mm_movemask_epi8(surrogate) != 0) {
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 1));
        const __m128i before =
            s == begin ? _mm_slli_si128(v, 2) : _mm_loadu_si128(reinterpret_cast<const __m128i*>(s - 1));
        const __m128i high = _mm_cmpeq_epi16(_mm_and_si128(v, half_bits), Splat16(0xD800));
        const __m128i low = _mm_cmpeq_epi16(_mm_and_si128(v, half_bits), Splat16(0xDC00));
        const __m128i starts = _mm_and_si128(high, _mm_cmpeq_epi16(_mm_and_si128(next, half_bits), Splat16(0xDC00)));
        const __m128i ends = _mm_and_si128(low, _mm_cmpeq_epi16(_mm_and_si128(before, half_bits), Splat16(0xD800)));
        halves = _mm_or_si128(starts, ends);
        u = Select(_mm_andnot_si128(halves, surrogate), Splat16(kReplacement), v);
        // First two bytes of the pair from the high surrogate h, with
        // w = (h & 3FF) + 40 holding the plane in its top bits: F0 | w >> 8,
        // 80 | (w >> 2) & 3F. Last two from the low one l and the low 2
        // bits of h: 80 | (h & 3) << 4 | (l >> 6) & F, 80 | l & 3F.
        const __m128i w = _mm_add_epi16(_mm_and_si128(v, Splat16(0x3FF)), Splat16(0x40));
        const __m128i first_two =
            _mm_or_si128(_mm_or_si128(_mm_srli_epi16(w, 8), Splat16(0xF0)),
                         _mm_slli_epi16(_mm_or_si128(_mm_and_si128(_mm_srli_epi16(w, 2), low6), cont), 8));
        const __m128i last_two =
            _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(before, Splat16(0x03)), 4),
                                                   _mm_and_si128(_mm_srli_epi16(v, 6), Splat16(0x0F))),
                                      cont),
                         _mm_slli_epi16(_mm_or_si128(_mm_and_si128(v, low6), cont), 8));
        half_words = Select(starts, first_two, last_two);
    }
    const __m128i three_lo =
        _mm_or_si128(_mm_or_si128(_mm_srli_epi16(u, 12), Splat16(0xE0)),
                     _mm_slli_epi16(_mm_or_si128(_mm_and_si128(_mm_srli_epi16(u, 6), low6), cont), 8));
    const __m128i three_hi = _mm_or_si128(_mm_and_si128(u, low6), cont);
    const __m128i word_lo = Select(halves, half_words, Select(below800, Select(below80, v, two), three_lo));
    // Lengths less 1, 2 bits a lane: (from 0x80) + (from 0x800, not half
    // of a pair).
    const unsigned from80 = ~static_cast<unsigned>(_mm_movemask_epi8(below80)) & 0x5555u;
    const unsigned from800 = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(below800, halves))) & 0x5555u;
    const unsigned lengths = (from80 & ~from800) | (from800 << 1);
    const unsigned first = lengths & 0xFFu;
    const unsigned second = lengths >> 8;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_shuffle_epi8(_mm_unpacklo_epi16(word_lo, three_hi), Load(kPack.shuffle[first])));
    std::size_t j = kPack.count[first];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j),
                     _mm_shuffle_epi8(_mm_unpackhi_epi16(word_lo, three_hi), Load(kPack.shuffle[second])));
    j += kPack.count[second];
    return j;
}

// VectorRun16to8 with every block through EncodeBlock16to8Ssse3, so blocks
// need 16 units after them (each gives at least a byte); a pair the run
// stops in the middle of is finished at the end, and the last 23 units or
// fewer are left to the tail. Short runs of ASCII stay here; from 16 units
// the ASCII loop takes them.
QORVA_TARGET_SSSE3 const char16_t* VectorRun16to8Ssse3(const char16_t* s, const char16_t* begin, const char16_t* end,
                                                       char*& out_ref, std::size_t& count_ref) noexcept {
    // Locals: the bytes stored could alias the referenced ones, which would
    // be reloaded after every store.
    char* out = out_ref;
    std::size_t count = count_ref;
    const __m128i zero = _mm_setzero_si128();
    while (end - s >= 24) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i below80 = _mm_cmpeq_epi16(_mm_and_si128(v, Splat16(0xFF80)), zero);
        if (_mm_movemask_epi8(below80) == 0xFFFF) {
            const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8));
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(after, Splat16(0xFF80)), zero)) == 0xFFFF) {
                break;
            }
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
            out += 8;
            count += 8;
            s += 8;
            continue;
        }
        const std::size_t j = EncodeBlock16to8Ssse3(s, begin, v, below80, out);
        out += j;
        count += j;
        s += 8;
    }
    s = FinishPair(s, begin, end, out, count);
    out_ref = out;
    count_ref = count;
    return s;
}

QORVA_TARGET_AVX2 inline __m256i Splat16x2(unsigned v) noexcept {
    return _mm256_set1_epi16(static_cast<short>(v));
}

QORVA_TARGET_AVX2 inline __m256i Select256(__m256i mask, __m256i yes, __m256i no) noexcept {
    return _mm256_or_si256(_mm256_and_si256(mask, yes), _mm256_andnot_si256(mask, no));
}

// EncodeBlock16to8Ssse3 for 16 units at a time. The shuffles work within
// each 16-byte half, so the 4 groups of 4 units are packed and stored one by
// one; the last store may write up to 12 bytes past the output.
QORVA_TARGET_AVX2 inline std::size_t EncodeBlock16to8Avx2(const char16_t* s, const char16_t* begin, __m256i v,
                                                          __m256i below80, char* out) noexcept {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low6 = Splat16x2(0x3F);
    const __m256i cont = Splat16x2(0x80);
    const __m256i half_bits = Splat16x2(0xFC00);
    const __m256i below800 = _mm256_cmpeq_epi16(_mm256_and_si256(v, Splat16x2(0xF800)), zero);
    const __m256i surrogate = _mm256_cmpeq_epi16(_mm256_and_si256(v, Splat16x2(0xF800)), Splat16x2(0xD800));
    const __m256i two = _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi16(v, 6), Splat16x2(0xC0)),
                                        _mm256_slli_epi16(_mm256_or_si256(_mm256_and_si256(v, low6), cont), 8));
    __m256i u = v;
    __m256i halves = zero; // lanes that give half of a pair
    __m256i half_words = zero;
    if (_mm256_movemask_epi8(surrogate) != 0) {
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 1));
        // At `begin`, the units shifted up by one with a zero first: the
        // byte shift works within halves, so the low half comes in by a
        // permute.
        const __m256i before = s == begin ? _mm256_alignr_epi8(v, _mm256_permute2x128_si256(v, v, 0x08), 14)
                                          : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s - 1));
        const __m256i high = _mm256_cmpeq_epi16(_mm256_and_si256(v, half_bits), Splat16x2(0xD800));
        const __m256i low = _mm256_cmpeq_epi16(_mm256_and_si256(v, half_bits), Splat16x2(0xDC00));
        const __m256i starts =
            _mm256_and_si256(high, _mm256_cmpeq_epi16(_mm256_and_si256(next, half_bits), Splat16x2(0xDC00)));
        const __m256i ends =
            _mm256_and_si256(low, _mm256_cmpeq_epi16(_mm256_and_si256(before, half_bits), Splat16x2(0xD800)));
        halves = _mm256_or_si256(starts, ends);
        u = Select256(_mm256_andnot_si256(halves, surrogate), Splat16x2(kReplacement), v);
        // First two bytes of the pair from the high surrogate h, with
        // w = (h & 3FF) + 40 holding the plane in its top bits: F0 | w >> 8,
        // 80 | (w >> 2) & 3F. Last two from the low one l and the low 2
        // bits of h: 80 | (h & 3) << 4 | (l >> 6) & F, 80 | l & 3F.
        const __m256i w = _mm256_add_epi16(_mm256_and_si256(v, Splat16x2(0x3FF)), Splat16x2(0x40));
        const __m256i first_two = _mm256_or_si256(
            _mm256_or_si256(_mm256_srli_epi16(w, 8), Splat16x2(0xF0)),
            _mm256_slli_epi16(_mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(w, 2), low6), cont), 8));
        const __m256i last_two = _mm256_or_si256(
            _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(before, Splat16x2(0x03)), 4),
                                            _mm256_and_si256(_mm256_srli_epi16(v, 6), Splat16x2(0x0F))),
                            cont),
            _mm256_slli_epi16(_mm256_or_si256(_mm256_and_si256(v, low6), cont), 8));
        half_words = Select256(starts, first_two, last_two);
    }
    const __m256i three_lo =
        _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi16(u, 12), Splat16x2(0xE0)),
                        _mm256_slli_epi16(_mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(u, 6), low6), cont), 8));
    const __m256i three_hi = _mm256_or_si256(_mm256_and_si256(u, low6), cont);
    const __m256i word_lo = Select256(halves, half_words, Select256(below800, Select256(below80, v, two), three_lo));
    // Lengths less 1, 2 bits a unit, 4 units a group: groups 0 and 2 are in
    // the low 16-bit words of each half, 1 and 3 in the high ones.
    const auto from80 = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(below80)) & 0x55555555u;
    const auto from800 =
        ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(below800, halves))) & 0x55555555u;
    const std::uint32_t lengths = (from80 & ~from800) | (from800 << 1);
    const unsigned g[4] = {lengths & 0xFFu, (lengths >> 8) & 0xFFu, (lengths >> 16) & 0xFFu, lengths >> 24};
    const __m256i low_words = _mm256_unpacklo_epi16(word_lo, three_hi);  // groups 0 | 2
    const __m256i high_words = _mm256_unpackhi_epi16(word_lo, three_hi); // groups 1 | 3
    return StoreGroups(out, ShuffleHalves(low_words, kPack.shuffle[g[0]], kPack.shuffle[g[2]]),
                       ShuffleHalves(high_words, kPack.shuffle[g[1]], kPack.shuffle[g[3]]), kPack, g);
}

// VectorRun16to8Ssse3 with blocks of 16 units, while 32 are left; then the
// 8-unit loop.
QORVA_TARGET_AVX2 const char16_t* VectorRun16to8Avx2(const char16_t* s, const char16_t* begin, const char16_t* end,
                                                     char*& out_ref, std::size_t& count_ref) noexcept {
    char* out = out_ref; // locals, as in VectorRun16to8Ssse3
    std::size_t count = count_ref;
    const __m256i zero = _mm256_setzero_si256();
    while (end - s >= 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        const __m256i below80 = _mm256_cmpeq_epi16(_mm256_and_si256(v, Splat16x2(0xFF80)), zero);
        if (_mm256_movemask_epi8(below80) == -1) {
            break; // 16 units of ASCII: the ASCII loop
        }
        const std::size_t j = EncodeBlock16to8Avx2(s, begin, v, below80, out);
        out += j;
        count += j;
        s += 16;
    }
    s = FinishPair(s, begin, end, out, count);
    out_ref = out;
    count_ref = count;
    if (s < end && *s >= 0x80) {
        s = VectorRun16to8Ssse3(s, begin, end, out_ref, count_ref);
    }
    return s;
}

#endif

// Encodes the last `end - s` units (fewer than 24), which do not start
// with the low half of a pair already sent out, as blocks padded with zeros
// (one byte each, dropped afterwards), through a buffer so that nothing is
// written past the output.
inline void Tail16to8(const char16_t* s, const char16_t* end, char*& out, std::size_t& count) noexcept {
    const auto real = static_cast<std::size_t>(end - s);
    // One unit before (none: a zero) and one after the 24, for the pairs.
    char16_t units[26] = {};
    std::memcpy(units + 1, s, real * sizeof(char16_t));
    const __m128i zero = _mm_setzero_si128();
    char bytes[3 * 8 * 4 + 16];
#if defined(QORVA_UTF_SSSE3)
    const bool shuffles = HaveSsse3();
#endif
    std::size_t j = 0;
    std::size_t padded = 0;
    for (const char16_t* block = units + 1; padded < real; block += 8, padded += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
        const __m128i below80 = _mm_cmpeq_epi16(_mm_and_si128(v, Splat16(0xFF80)), zero);
#if defined(QORVA_UTF_SSSE3)
        if (shuffles) {
            j += EncodeBlock16to8Ssse3(block, units, v, below80, bytes + j);
            continue;
        }
#endif
        j += EncodeBlock16to8(block, units, v, below80, bytes + j);
    }
    const std::size_t written = j - (padded - real);
    std::memcpy(out, bytes, written);
    out += written;
    count += written;
}

#endif

template <bool kWrite> std::size_t Utf16ToUtf8Impl(const char16_t* s, std::size_t n, char* out) noexcept {
    const char16_t* const end = s + n;
    std::size_t count = 0;
#if defined(QORVA_UTF_SSE2)
    const char16_t* const begin = s;
    if (!kWrite) {
        s = VectorSize16to8(s, end, count);
    }
#endif
    while (s < end) {
        if (*s < 0x80) {
            s = AsciiRun16to8<kWrite>(s, end, out, count);
            continue;
        }
#if defined(QORVA_UTF_SSE2)
        // The loops below stop where they have no room for their stores.
#if defined(QORVA_UTF_SSSE3)
        const std::ptrdiff_t tail = HaveSsse3() ? 24 : 16;
#else
        const std::ptrdiff_t tail = 16;
#endif
        if (kWrite && end - s < tail) {
            Tail16to8(s, end, out, count);
            break;
        }
        if (kWrite) {
            const char16_t* const at = s;
#if defined(QORVA_UTF_SSSE3)
            if (HaveAvx2() && end - s >= 32) {
                s = VectorRun16to8Avx2(s, begin, end, out, count);
            } else if (HaveSsse3()) {
                s = VectorRun16to8Ssse3(s, begin, end, out, count);
            } else {
                s = VectorRun16to8(s, begin, end, out, count);
            }
#else
            s = VectorRun16to8(s, begin, end, out, count);
#endif
            if (s != at) {
                continue;
            }
        }
#endif
        s = EncodeOne<kWrite>(s, end, out, count);
    }
    return count;
}

} // namespace

void LimitPaths(Paths most) noexcept {
    g_path_limit.store(most, std::memory_order_relaxed);
}

std::size_t Utf16LengthOfUtf8(const char* in, std::size_t n) noexcept {
    return Utf8ToUtf16Impl<false, true>(reinterpret_cast<const unsigned char*>(in), n, nullptr, nullptr);
}

Utf8Measure MeasureUtf8(const char* in, std::size_t n) noexcept {
    bool ill_formed = false;
    const std::size_t units =
        Utf8ToUtf16Impl<false, true>(reinterpret_cast<const unsigned char*>(in), n, nullptr, &ill_formed);
    return Utf8Measure{units, !ill_formed};
}

std::size_t Utf8LengthOfUtf16(const char16_t* in, std::size_t n) noexcept {
    return Utf16ToUtf8Impl<false>(in, n, nullptr);
}

std::size_t Utf8ToUtf16(const char* in, std::size_t n, char16_t* out) noexcept {
    return Utf8ToUtf16Impl<true, true>(reinterpret_cast<const unsigned char*>(in), n, out, nullptr);
}

std::size_t WellFormedUtf8ToUtf16(const char* in, std::size_t n, char16_t* out) noexcept {
    return Utf8ToUtf16Impl<true, false>(reinterpret_cast<const unsigned char*>(in), n, out, nullptr);
}

std::size_t Utf16ToUtf8(const char16_t* in, std::size_t n, char* out) noexcept {
    return Utf16ToUtf8Impl<true>(in, n, out);
}

} // namespace utf
} // namespace qorva
