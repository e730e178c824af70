// The portable steps from UTF-16 (scalar.h), the portable level's table of
// loops; scalar_utf8.cpp has the steps from UTF-8.
#include "scalar.h"

#include <cstdint>
#include <cstring>

namespace qorva {
namespace utf {
namespace scalar {

namespace {

// Four units in a 64-bit word, tested and counted a 16-bit lane at a time.
// Only counts and tests come from a word, never which unit is where, so the
// byte order does not matter.
constexpr std::uint64_t kLow15 = 0x7FFF7FFF7FFF7FFFull;
constexpr std::uint64_t kTops = 0x8000800080008000ull;
constexpr std::uint64_t kFrom80 = 0xFF80FF80FF80FF80ull;
constexpr std::uint64_t kFrom800 = 0xF800F800F800F800ull;

inline std::uint64_t LoadWord(const char16_t* s) noexcept {
    std::uint64_t w;
    std::memcpy(&w, s, sizeof w);
    return w;
}

// For the wide scans: an aligned word, which may lie past the allocation's
// end, though never in another page.
QORVA_UTF_READS_PAST inline std::uint64_t LoadAlignedWord(const char16_t* s) noexcept {
    std::uint64_t w;
    std::memcpy(&w, s, sizeof w);
    return w;
}

// Bit 15 of each lane that is not 0 (the sum of its low 15 bits and 7FFF
// stays inside the lane).
inline std::uint64_t NonZeroLanes(std::uint64_t w) noexcept {
    return (((w & kLow15) + kLow15) | w) & kTops;
}

inline bool AnySurrogate(std::uint64_t w) noexcept {
    return NonZeroLanes((w & kFrom800) ^ 0xD800D800D800D800ull) != kTops;
}

// The UTF-8 bytes past one a unit of a word without a surrogate, from its
// units' bits from 0x80 and from 0x800: the lanes' counts (0 to 2) summed
// by a multiply.
inline std::size_t MoreBytes(std::uint64_t from80, std::uint64_t from800) noexcept {
    const std::uint64_t more = (NonZeroLanes(from80) >> 15) + (NonZeroLanes(from800) >> 15);
    return static_cast<std::size_t>((more * 0x0001000100010001ull) >> 48);
}

inline std::size_t Length(std::uint32_t u) noexcept {
    return 1 + static_cast<std::size_t>(u >= 0x80) + static_cast<std::size_t>(u >= 0x800);
}

// The UTF-8 bytes of a unit from 0x80 and below 0x800, and of one from
// 0x800 that is not a surrogate, the first in the low byte.
inline std::uint32_t TwoBytes(std::uint32_t u) noexcept {
    return (0xC0 | (u >> 6)) | ((0x80 | (u & 0x3F)) << 8);
}

inline std::uint32_t ThreeBytes(std::uint32_t u) noexcept {
    return (0xE0 | (u >> 12)) | ((0x80 | ((u >> 6) & 0x3F)) << 8) | ((0x80 | (u & 0x3F)) << 16);
}

// The 4 UTF-8 bytes of a surrogate pair, the first in the low byte.
inline std::uint32_t PairBytes(std::uint32_t high, std::uint32_t low) noexcept {
    const std::uint32_t cp = 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
    return (0xF0 | (cp >> 18)) | ((0x80 | ((cp >> 12) & 0x3F)) << 8) | ((0x80 | ((cp >> 6) & 0x3F)) << 16) |
           ((0x80 | (cp & 0x3F)) << 24);
}

// Whether the four units of `w` are two surrogate pairs, each high
// surrogate before its low one in memory.
inline bool TwoPairs(std::uint64_t w) noexcept {
    const char16_t pairs[4] = {0xD800, 0xDC00, 0xD800, 0xDC00};
    return (w & 0xFC00FC00FC00FC00ull) == LoadWord(pairs);
}

// Stores the 4 bytes of `word` at `p` in memory order, whatever the byte
// order (the compiler makes it one store); the caller has the room.
inline void StoreWord(char* p, std::uint32_t word) noexcept {
    const unsigned char four[4] = {static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
                                   static_cast<unsigned char>(word >> 16), static_cast<unsigned char>(word >> 24)};
    std::memcpy(p, four, 4);
}

// The unit (or pair) at `s`, before `end`: where it ends, its bytes in a
// word (the first in the low byte) and their count; a surrogate without its
// partner as U+FFFD. (Returned, not added through a reference, so that the
// caller's count stays in a register whether or not the call is inlined.)
struct Encoded {
    const char16_t* next;
    std::size_t bytes;
    std::uint32_t word;
};

inline Encoded EncodeUnit(const char16_t* s, const char16_t* end) noexcept {
    const std::uint32_t u = s[0];
    if ((u & 0xF800u) != 0xD800u) {
        return Encoded{s + 1, Length(u), u < 0x80 ? u : u < 0x800 ? TwoBytes(u) : ThreeBytes(u)};
    }
    if (u <= 0xDBFF && end - s >= 2 && (s[1] & 0xFC00u) == 0xDC00u) {
        return Encoded{s + 2, 4, PairBytes(u, s[1])};
    }
    return Encoded{s + 1, 3, ThreeBytes(0xFFFD)};
}

// The exact 1 to 4 bytes of `word` at `p`.
inline void PutBytes(char* p, std::uint32_t word, std::size_t length) noexcept {
    for (std::size_t i = 0; i < length; ++i) {
        p[i] = static_cast<char>(word >> (8 * i));
    }
}

// The 1 or 2 bytes of a unit below 0x800, and the 1 to 3 of one that is
// not a surrogate. (Selects by masks, without a branch, measured slower
// even on long text that mixes the lengths.)
inline std::uint32_t ShortWord(std::uint32_t u) noexcept {
    return u < 0x80 ? u : TwoBytes(u);
}

inline std::uint32_t AnyWord(std::uint32_t u) noexcept {
    return u < 0x80 ? u : u < 0x800 ? TwoBytes(u) : ThreeBytes(u);
}

// The bytes of the four units at `s`, none a surrogate, whose word `w`
// holds some from 0x80, at `out`, 4 bytes stored for each unit (which the
// caller has room for); returns how many are due. Written out unit by unit,
// since the compiler keeps a loop of four.
inline std::size_t EncodeWord(const char16_t* s, std::uint64_t w, char* out) noexcept {
    const std::uint32_t u0 = s[0];
    const std::uint32_t u1 = s[1];
    const std::uint32_t u2 = s[2];
    const std::uint32_t u3 = s[3];
    const std::uint64_t from800 = w & kFrom800;
    if (NonZeroLanes(from800) == kTops) {
        StoreWord(out, ThreeBytes(u0));
        StoreWord(out + 3, ThreeBytes(u1));
        StoreWord(out + 6, ThreeBytes(u2));
        StoreWord(out + 9, ThreeBytes(u3));
        return 12;
    }
    std::size_t at = 0;
    if (from800 == 0) {
        StoreWord(out, ShortWord(u0));
        at += 1 + static_cast<std::size_t>(u0 >= 0x80);
        StoreWord(out + at, ShortWord(u1));
        at += 1 + static_cast<std::size_t>(u1 >= 0x80);
        StoreWord(out + at, ShortWord(u2));
        at += 1 + static_cast<std::size_t>(u2 >= 0x80);
        StoreWord(out + at, ShortWord(u3));
        return at + 1 + static_cast<std::size_t>(u3 >= 0x80);
    }
    StoreWord(out, AnyWord(u0));
    at += Length(u0);
    StoreWord(out + at, AnyWord(u1));
    at += Length(u1);
    StoreWord(out + at, AnyWord(u2));
    at += Length(u2);
    StoreWord(out + at, AnyWord(u3));
    return at + Length(u3);
}

// Utf16ToUtf8, with (kWrite) or without an output: four units a step while
// they hold no surrogate (ASCII at once) or two pairs, else one; the last
// few a unit at a time, the last 3 with exactly their bytes.
template <bool kWrite> std::size_t Encode(const char16_t* s, std::size_t n, char* out) noexcept {
    const char16_t* const end = s + n;
    std::size_t bytes = 0;
    // ASCII and pairs are stored exactly, a unit as a word of 4 bytes (from
    // 3 units after it, which need a byte each, the room holds the rest);
    // a word of other units takes 4 bytes a unit, so 4 units more are due.
    while (end - s >= 4) {
        const std::uint64_t w = LoadWord(s);
        const std::uint64_t from80 = w & kFrom80;
        if (from80 == 0) {
            if (kWrite) {
                const unsigned char four[4] = {static_cast<unsigned char>(s[0]), static_cast<unsigned char>(s[1]),
                                               static_cast<unsigned char>(s[2]), static_cast<unsigned char>(s[3])};
                std::memcpy(out + bytes, four, 4);
            }
            bytes += 4;
            s += 4;
            continue;
        }
        const std::uint64_t from800 = w & kFrom800;
        if (from800 != 0 && AnySurrogate(w)) {
            if (TwoPairs(w)) {
                if (kWrite) {
                    StoreWord(out + bytes, PairBytes(s[0], s[1]));
                    StoreWord(out + bytes + 4, PairBytes(s[2], s[3]));
                }
                bytes += 8;
                s += 4;
            } else {
                const Encoded e = EncodeUnit(s, end);
                if (kWrite) {
                    StoreWord(out + bytes, e.word);
                }
                s = e.next;
                bytes += e.bytes;
            }
            continue;
        }
        if (kWrite && end - s < 8) {
            break;
        }
        if (kWrite) {
            bytes += EncodeWord(s, w, out + bytes);
        } else {
            bytes += 4 + MoreBytes(from80, from800);
        }
        s += 4;
    }
    while (s < end) {
        // The last 3 units written: exactly their bytes.
        const Encoded e = EncodeUnit(s, end);
        if (kWrite && end - s >= 4) {
            StoreWord(out + bytes, e.word);
        } else if (kWrite) {
            PutBytes(out + bytes, e.word, e.bytes);
        }
        s = e.next;
        bytes += e.bytes;
    }
    return bytes;
}

} // namespace

std::size_t Utf16ToUtf8(const char16_t* s, std::size_t n, char* out) noexcept {
    return out != nullptr ? Encode<true>(s, n, out) : Encode<false>(s, n, nullptr);
}

// A room of one byte a unit the driver narrows.
Run Utf16ToUtf8Run(const char16_t* in, std::size_t n, char* out, std::size_t room) noexcept {
    return room == n ? Run{0, 0} : Run{n, Encode<true>(in, n, out)};
}

// Aligned words of four units while they hold no 0 unit and no surrogate
// but whole pairs, else a unit at a time until the next aligned word. The
// word that holds the 0 unit is read past it, but an aligned word never
// crosses into another page.
WideMeasure MeasureWide(const char16_t* text) noexcept {
    std::size_t units = 0;
    std::size_t bytes = 0;
    for (;;) {
        if (reinterpret_cast<std::uintptr_t>(text + units) % sizeof(std::uint64_t) == 0) {
            for (std::uint64_t w = LoadAlignedWord(text + units); NonZeroLanes(w) == kTops;
                 w = LoadAlignedWord(text + units)) {
                const std::uint64_t from80 = w & kFrom80;
                if (from80 != 0) {
                    const std::uint64_t from800 = w & kFrom800;
                    if (from800 == 0 || !AnySurrogate(w)) {
                        bytes += MoreBytes(from80, from800);
                    } else if (TwoPairs(w)) {
                        bytes += 4; // 8 in all
                    } else {
                        break;
                    }
                }
                bytes += 4;
                units += 4;
            }
        }
        const std::uint32_t u = text[units];
        if (u == 0) {
            break;
        }
        // 3 bytes from 800 (a lone surrogate's U+FFFD too); a pair 4 in all.
        bytes += Length(u);
        if ((u & 0xFC00u) == 0xD800u && (text[units + 1] & 0xFC00u) == 0xDC00u) {
            // (The unit after a high surrogate is there: at worst the 0.)
            bytes += 1;
            ++units;
        }
        ++units;
    }
    return WideMeasure{units, bytes};
}

// The text's length (a unit at a time up to an aligned word, then aligned
// words while they hold no 0 unit, read as MeasureWide reads), then its
// conversion.
Run ShortWideRun(const char16_t* text, std::size_t limit, char* out) noexcept {
    std::size_t units = 0;
    while (reinterpret_cast<std::uintptr_t>(text + units) % sizeof(std::uint64_t) != 0 && text[units] != 0) {
        ++units;
    }
    if (reinterpret_cast<std::uintptr_t>(text + units) % sizeof(std::uint64_t) == 0) {
        while (NonZeroLanes(LoadAlignedWord(text + units)) == kTops) {
            units += 4;
            if (units > limit) {
                return Run{units, 0};
            }
        }
        while (text[units] != 0) {
            ++units;
        }
    }
    return units > limit ? Run{units, 0} : Run{units, Encode<true>(text, units, out)};
}

} // namespace scalar

const Loops kScalarLoops{"",
                         0,
                         scalar::Utf8ToUtf16Run,
                         scalar::MeasureUtf8Run,
                         scalar::CountUtf16Run,
                         scalar::Utf16ToUtf8Run,
                         scalar::MeasureWide,
                         scalar::ShortWideRun};

} // namespace utf
} // namespace qorva
