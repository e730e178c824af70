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

inline void Put(char* out, std::size_t& bytes, std::uint32_t byte) noexcept {
    if (out != nullptr) {
        out[bytes] = static_cast<char>(byte);
    }
    ++bytes;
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

const char16_t* EncodeOne(const char16_t* s, const char16_t* end, char* out, std::size_t& bytes) noexcept {
    std::uint32_t cp = *s;
    std::size_t used = 1;
    if ((cp & 0xF800u) == 0xD800u) {
        if (cp <= 0xDBFF && end - s >= 2 && (s[1] & 0xFC00u) == 0xDC00u) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[1] - 0xDC00u);
            used = 2;
        } else {
            cp = kReplacement; // a surrogate without its partner
        }
    }
    if (cp < 0x80) {
        Put(out, bytes, cp);
    } else if (cp < 0x800) {
        Put(out, bytes, 0xC0 | (cp >> 6));
        Put(out, bytes, 0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        Put(out, bytes, 0xE0 | (cp >> 12));
        Put(out, bytes, 0x80 | ((cp >> 6) & 0x3F));
        Put(out, bytes, 0x80 | (cp & 0x3F));
    } else {
        Put(out, bytes, 0xF0 | (cp >> 18));
        Put(out, bytes, 0x80 | ((cp >> 12) & 0x3F));
        Put(out, bytes, 0x80 | ((cp >> 6) & 0x3F));
        Put(out, bytes, 0x80 | (cp & 0x3F));
    }
    return s + used;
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

// Utf16ToUtf8, with (kWrite) or without an output, ASCII 4 units at a time
// where it can; a lone surrogate by EncodeOne.
template <bool kWrite> std::size_t Encode(const char16_t* s, std::size_t n, char* out) noexcept {
    const char16_t* const end = s + n;
    std::size_t bytes = 0;
    while (s < end) {
        const std::uint32_t u = *s;
        if ((u & 0xF800u) == 0xD800u) {
            // A surrogate. (`bytes` is not taken by address, so that it
            // stays in a register.)
            std::size_t at = bytes;
            s = EncodeOne(s, end, kWrite ? out : nullptr, at);
            bytes = at;
            continue;
        }
        if (u < 0x80 && end - s >= 4) {
            std::uint64_t four;
            std::memcpy(&four, s, sizeof four);
            if ((four & 0xFF80FF80FF80FF80ull) == 0) {
                if (kWrite) {
                    for (int i = 0; i < 4; ++i) {
                        out[bytes + static_cast<std::size_t>(i)] = static_cast<char>(s[i]);
                    }
                }
                bytes += 4;
                s += 4;
                continue;
            }
        }
        const std::size_t length = 1 + static_cast<std::size_t>(u >= 0x80) + static_cast<std::size_t>(u >= 0x800);
        if (kWrite) {
            // The 1 to 3 bytes in a word, stored at once.
            const std::uint32_t two = (0xC0 | (u >> 6)) | ((0x80 | (u & 0x3F)) << 8);
            const std::uint32_t three =
                (0xE0 | (u >> 12)) | ((0x80 | ((u >> 6) & 0x3F)) << 8) | ((0x80 | (u & 0x3F)) << 16);
            const std::uint32_t word = u < 0x80 ? u : u < 0x800 ? two : three;
            if (end - s >= 4) {
                // The units left need at least a byte each, so the room
                // holds all 4 bytes (in memory order whatever the byte
                // order; the compiler makes it one store).
                const unsigned char four[4] = {static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
                                               static_cast<unsigned char>(word >> 16), 0};
                std::memcpy(out + bytes, four, 4);
            } else {
                for (std::size_t i = 0; i < length; ++i) {
                    out[bytes + i] = static_cast<char>(word >> (8 * i));
                }
            }
        }
        bytes += length;
        ++s;
    }
    return bytes;
}

} // namespace

std::size_t Utf16ToUtf8(const char16_t* s, std::size_t n, char* out) noexcept {
    return out != nullptr ? Encode<true>(s, n, out) : Encode<false>(s, n, nullptr);
}

WideMeasure MeasureWide(const char16_t* text) noexcept {
    std::size_t units = 0;
    std::size_t bytes = 0;
    for (std::uint32_t u = text[0]; u != 0; u = text[units]) {
        // 3 bytes from 800 (a lone surrogate's U+FFFD too); a pair 4 in all.
        bytes += 1 + static_cast<std::size_t>(u >= 0x80) + static_cast<std::size_t>(u >= 0x800);
        if ((u & 0xFC00u) == 0xD800u && (text[units + 1] & 0xFC00u) == 0xDC00u) {
            // (The unit after a high surrogate is there: at worst the 0.)
            bytes += 1;
            ++units;
        }
        ++units;
    }
    return WideMeasure{units, bytes};
}

} // namespace scalar
} // namespace utf
} // namespace qorva
