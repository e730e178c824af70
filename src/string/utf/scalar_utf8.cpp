// The portable steps from UTF-8 (scalar.h); scalar.cpp has those from UTF-16.
#include "scalar.h"

#include <cstdint>
#include <cstring>

namespace qorva {
namespace utf {
namespace scalar {

namespace {

#if defined(__GNUC__) || defined(__clang__)
#define QORVA_SCALAR_INLINE inline __attribute__((always_inline))
#else
#define QORVA_SCALAR_INLINE inline
#endif

template <bool kWrite> inline void Put(char16_t* out, std::size_t& units, std::uint32_t unit) noexcept {
    if (kWrite) {
        out[units] = static_cast<char16_t>(unit);
    }
    ++units;
}

// DecodeOne, writing (kWrite) or not, inlined into the portable loops.
template <bool kWrite>
QORVA_SCALAR_INLINE const unsigned char* Step(const unsigned char* s, const unsigned char* end, char16_t* out,
                                              std::size_t& units, bool& ill_formed) noexcept {
    const unsigned b = *s;
    const std::ptrdiff_t left = end - s;
    if (b < 0x80) {
        Put<kWrite>(out, units, b);
        return s + 1;
    }
    if (b >= 0xC2 && b <= 0xDF && left >= 2 && (s[1] & 0xC0) == 0x80) {
        Put<kWrite>(out, units, ((b & 0x1Fu) << 6) | (s[1] & 0x3Fu));
        return s + 2;
    }
    // (Each byte after the lead less 80, below 40 where it continues, all
    // tested at once: with a branch for each, GCC spills them.)
    if ((b & 0xF0) == 0xE0 && left >= 3) {
        const std::uint32_t c1 = s[1] ^ 0x80u;
        const std::uint32_t c2 = s[2] ^ 0x80u;
        const std::uint32_t cp = ((b & 0x0Fu) << 12) | (c1 << 6) | c2;
        if ((c1 | c2) < 0x40 && cp >= 0x800 && (cp & 0xF800) != 0xD800) { // not overlong, not a surrogate
            Put<kWrite>(out, units, cp);
            return s + 3;
        }
    } else if (b >= 0xF0 && b <= 0xF4 && left >= 4) {
        const std::uint32_t c1 = s[1] ^ 0x80u;
        const std::uint32_t c2 = s[2] ^ 0x80u;
        const std::uint32_t c3 = s[3] ^ 0x80u;
        const std::uint32_t cp = ((b & 0x07u) << 18) | (c1 << 12) | (c2 << 6) | c3;
        if ((c1 | c2 | c3) < 0x40 && cp >= 0x10000 && cp <= 0x10FFFF) { // not overlong, not past 10FFFF: a pair
            Put<kWrite>(out, units, 0xD7C0 + (cp >> 10));
            Put<kWrite>(out, units, 0xDC00 | (cp & 0x3FF));
            return s + 4;
        }
    }
    // A continuation without a lead, C0, C1, F5..FF, or a sequence cut short:
    // one U+FFFD for the lead and the continuations that its ranges allow
    // (the first one's keeps out overlong forms, surrogates and what lies
    // past 10FFFF).
    const unsigned lo = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
    const unsigned hi = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
    const std::ptrdiff_t need = b >= 0xC2 && b <= 0xDF   ? 1
                                : b >= 0xE0 && b <= 0xEF ? 2
                                : b >= 0xF0 && b <= 0xF4 ? 3
                                                         : 0;
    std::ptrdiff_t got = 0;
    while (got < need && got + 1 < left && s[got + 1] >= (got == 0 ? lo : 0x80) &&
           s[got + 1] <= (got == 0 ? hi : 0xBF)) {
        ++got;
    }
    Put<kWrite>(out, units, 0xFFFD);
    ill_formed = true;
    return s + 1 + got;
}

} // namespace

const unsigned char* DecodeOne(const unsigned char* s, const unsigned char* end, char16_t* out, std::size_t& units,
                               bool& ill_formed) noexcept {
    return out != nullptr ? Step<true>(s, end, out, units, ill_formed) : Step<false>(s, end, out, units, ill_formed);
}

namespace {

// Utf8ToUtf16Run, with (kWrite) or without an output: ASCII 8 bytes at a
// time, else a character at a time, straight into the room while it has 2
// units to spare.
template <bool kWrite>
Run Decode(const unsigned char* s, std::size_t n, char16_t* out, std::size_t room, bool& ill_formed) noexcept {
    const unsigned char* p = s;
    const unsigned char* const end = s + n;
    std::size_t units = 0;
    bool bad = false; // (a local, which stays in a register)
    while (p < end) {
        std::uint64_t word;
        if (*p < 0x80 && end - p >= 8 && (!kWrite || room - units >= 8) &&
            (std::memcpy(&word, p, sizeof word), (word & 0x8080808080808080ull) == 0)) {
            for (int i = 0; kWrite && i < 8; ++i) {
                out[units + static_cast<std::size_t>(i)] = p[i];
            }
            units += 8;
            p += 8;
        } else if (!kWrite || room - units >= 2) {
            p = Step<kWrite>(p, end, out, units, bad);
        } else {
            char16_t two[2];
            std::size_t got = 0;
            const unsigned char* const next = Step<true>(p, end, two, got, bad);
            if (room - units < got) {
                break;
            }
            std::memcpy(out + units, two, got * sizeof(char16_t));
            units += got;
            p = next;
        }
    }
    ill_formed = ill_formed || bad;
    return Run{static_cast<std::size_t>(p - s), units};
}

} // namespace

Run Utf8ToUtf16Run(const unsigned char* in, std::size_t n, char16_t* out, std::size_t room, bool& ill_formed) noexcept {
    return Decode<true>(in, n, out, room, ill_formed);
}

Run MeasureUtf8Run(const unsigned char* in, std::size_t n, char16_t* out, std::size_t room, bool& ill_formed) noexcept {
    return Decode<false>(in, n, out, room, ill_formed);
}

// 8 bytes at a time: in each byte's low bit, whether it is not a
// continuation and whether it is a four-byte lead; a multiply sums the bytes
// (at most 16) into the top one.
Run CountUtf16Run(const unsigned char* s, std::size_t n) noexcept {
    constexpr std::uint64_t kLow = 0x0101010101010101ull;
    std::size_t units = 0;
    std::size_t i = 0;
    for (; n - i >= 8; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s + i, sizeof w);
        const std::uint64_t starts = ~((w >> 7) & ~(w >> 6)) & kLow;
        const std::uint64_t fours = (w >> 7) & (w >> 6) & (w >> 5) & (w >> 4) & kLow;
        units += static_cast<std::size_t>(((starts + fours) * kLow) >> 56);
    }
    for (; i < n; ++i) {
        units += static_cast<std::size_t>((s[i] & 0xC0) != 0x80) + (s[i] >= 0xF0 ? 1u : 0u);
    }
    return Run{n, units};
}

} // namespace scalar
} // namespace utf
} // namespace qorva
