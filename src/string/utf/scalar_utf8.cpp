// The portable steps from UTF-8 (scalar.h); scalar.cpp has those from UTF-16.
#include "scalar.h"

#include <cstdint>
#include <cstring>

namespace qorva {
namespace utf {
namespace scalar {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

inline void Put(char16_t* out, std::size_t& units, char16_t unit) noexcept {
    if (out != nullptr) {
        out[units] = unit;
    }
    ++units;
}

// Whether `b`, the byte after a lead, is in [lo, hi].
inline bool In(unsigned b, unsigned lo, unsigned hi) noexcept {
    return b >= lo && b <= hi;
}

} // namespace

const unsigned char* DecodeOne(const unsigned char* s, const unsigned char* end, char16_t* out, std::size_t& units,
                               bool& ill_formed) noexcept {
    const unsigned b = *s;
    if (b < 0x80) {
        Put(out, units, static_cast<char16_t>(b));
        return s + 1;
    }
    const std::ptrdiff_t left = end - s;
    // Continuation bytes the lead asks for, and the range of the first one
    // (no overlong form, no surrogate, nothing above U+10FFFF).
    std::ptrdiff_t need = 0;
    unsigned lo = 0x80;
    unsigned hi = 0xBF;
    std::uint32_t cp = 0;
    if (In(b, 0xC2, 0xDF)) {
        need = 1;
        cp = b & 0x1Fu;
    } else if (In(b, 0xE0, 0xEF)) {
        need = 2;
        cp = b & 0x0Fu;
        lo = b == 0xE0 ? 0xA0 : 0x80;
        hi = b == 0xED ? 0x9F : 0xBF;
    } else if (In(b, 0xF0, 0xF4)) {
        need = 3;
        cp = b & 0x07u;
        lo = b == 0xF0 ? 0x90 : 0x80;
        hi = b == 0xF4 ? 0x8F : 0xBF;
    }
    std::ptrdiff_t got = 0;
    while (got < need && got + 1 < left && In(s[got + 1], got == 0 ? lo : 0x80, got == 0 ? hi : 0xBF)) {
        cp = (cp << 6) | (s[got + 1] & 0x3Fu);
        ++got;
    }
    if (need == 0 || got < need) {
        // A continuation without a lead, C0, C1, F5..FF, or a sequence cut
        // short: one replacement for the lead and the continuations taken.
        Put(out, units, kReplacement);
        ill_formed = true;
        return s + 1 + got;
    }
    if (cp >= 0x10000) {
        Put(out, units, static_cast<char16_t>(0xD7C0 + (cp >> 10)));
        cp = 0xDC00 | (cp & 0x3FFu);
    }
    Put(out, units, static_cast<char16_t>(cp));
    return s + 1 + need;
}

std::size_t Utf8ToUtf16(const unsigned char* s, std::size_t n, char16_t* out, bool& ill_formed) noexcept {
    const unsigned char* const end = s + n;
    std::size_t units = 0;
    while (s < end) {
        s = DecodeOne(s, end, out, units, ill_formed);
    }
    return units;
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
            p = DecodeOne(p, end, kWrite ? out : nullptr, units, bad);
        } else {
            char16_t two[2];
            std::size_t got = 0;
            const unsigned char* const next = DecodeOne(p, end, two, got, bad);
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
