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

// Where EncodeUnit stopped, and the bytes it gave (returned, not added
// through a reference, so that the caller's count stays in a register
// whether or not the call is inlined).
struct Encoded {
    const char16_t* next;
    std::size_t bytes;
};

// The unit (or pair) at `s`, before `end`, at `out` (kWrite) with 4 bytes
// stored whatever its length, which the caller has room for; a surrogate
// without its partner as U+FFFD.
template <bool kWrite> inline Encoded EncodeUnit(const char16_t* s, const char16_t* end, char* out) noexcept {
    const std::uint32_t u = s[0];
    if ((u & 0xF800u) != 0xD800u) {
        if (kWrite) {
            StoreWord(out, u < 0x80 ? u : u < 0x800 ? TwoBytes(u) : ThreeBytes(u));
        }
        return Encoded{s + 1, Length(u)};
    }
    if (u <= 0xDBFF && end - s >= 2 && (s[1] & 0xFC00u) == 0xDC00u) {
        if (kWrite) {
            StoreWord(out, PairBytes(u, s[1]));
        }
        return Encoded{s + 2, 4};
    }
    if (kWrite) {
        StoreWord(out, ThreeBytes(0xFFFD));
    }
    return Encoded{s + 1, 3};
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
// few by EncodeOne where they are surrogates.
template <bool kWrite> std::size_t Encode(const char16_t* s, std::size_t n, char* out) noexcept {
    const char16_t* const end = s + n;
    std::size_t bytes = 0;
    // A step writes 4 bytes a unit, and 4 units or more are left from each
    // (they need a byte each, so the room holds them): 8 left for a step.
    while (end - s >= (kWrite ? 8 : 4)) {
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
                const Encoded e = EncodeUnit<kWrite>(s, end, kWrite ? out + bytes : nullptr);
                s = e.next;
                bytes += e.bytes;
            }
            continue;
        }
        if (kWrite) {
            bytes += EncodeWord(s, w, out + bytes);
        } else {
            bytes += 4 + MoreBytes(from80, from800);
        }
        s += 4;
    }
    while (s < end) {
        if (!kWrite || end - s >= 4) {
            const Encoded e = EncodeUnit<kWrite>(s, end, kWrite ? out + bytes : nullptr);
            s = e.next;
            bytes += e.bytes;
            continue;
        }
        // The last 3 units written: exactly their bytes.
        const std::uint32_t u = *s;
        if ((u & 0xF800u) == 0xD800u) {
            std::size_t at = bytes;
            s = EncodeOne(s, end, out, at);
            bytes = at;
            continue;
        }
        const std::uint32_t word = u < 0x80 ? u : u < 0x800 ? TwoBytes(u) : ThreeBytes(u);
        for (std::size_t i = 0; i < Length(u); ++i) {
            out[bytes + i] = static_cast<char>(word >> (8 * i));
        }
        bytes += Length(u);
        ++s;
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

Run Utf8SizeRun(const char16_t* in, std::size_t n) noexcept {
    return Run{n, Encode<false>(in, n, nullptr)};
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

namespace {

// The exact 1 to 4 bytes of `word` at `p`.
inline void PutBytes(char* p, std::uint32_t word, std::size_t length) noexcept {
    for (std::size_t i = 0; i < length; ++i) {
        p[i] = static_cast<char>(word >> (8 * i));
    }
}

} // namespace

// One pass: each unit converted as it is found. Aligned words of four units
// while they hold no 0 unit and four more units stay within the limit (their
// bytes stored 4 a unit, as Encode does, which the room of 3 a unit of the
// limit holds); else a unit at a time, its exact bytes, until the next
// aligned word. The word that holds the 0 unit is read past it, as
// MeasureWide reads.
ShortWide ShortWideToUtf8(const char16_t* text, std::size_t limit, char* out) noexcept {
    std::size_t units = 0;
    std::size_t bytes = 0;
    for (;;) {
        if (reinterpret_cast<std::uintptr_t>(text + units) % sizeof(std::uint64_t) == 0) {
            for (std::uint64_t w = LoadAlignedWord(text + units); NonZeroLanes(w) == kTops && limit - units > 4;
                 w = LoadAlignedWord(text + units)) {
                const char16_t* const s = text + units;
                if ((w & kFrom80) == 0) {
                    const unsigned char four[4] = {static_cast<unsigned char>(s[0]), static_cast<unsigned char>(s[1]),
                                                   static_cast<unsigned char>(s[2]), static_cast<unsigned char>(s[3])};
                    std::memcpy(out + bytes, four, 4);
                    bytes += 4;
                    units += 4;
                } else if ((w & kFrom800) == 0 || !AnySurrogate(w)) {
                    bytes += EncodeWord(s, w, out + bytes);
                    units += 4;
                } else if (TwoPairs(w)) {
                    StoreWord(out + bytes, PairBytes(s[0], s[1]));
                    StoreWord(out + bytes + 4, PairBytes(s[2], s[3]));
                    bytes += 8;
                    units += 4;
                } else {
                    // (A pair at the word's end reads the unit after it,
                    // which is there: at worst the 0.)
                    const Encoded e = EncodeUnit<true>(s, s + 2, out + bytes);
                    units += static_cast<std::size_t>(e.next - s);
                    bytes += e.bytes;
                    if (reinterpret_cast<std::uintptr_t>(text + units) % sizeof(std::uint64_t) != 0) {
                        break; // out of step with the aligned words
                    }
                }
            }
        }
        const std::uint32_t u = text[units];
        if (u == 0) {
            break;
        }
        if (units == limit) {
            return ShortWide{limit + 1, 0};
        }
        if ((u & 0xF800u) != 0xD800u) {
            PutBytes(out + bytes, u < 0x80 ? u : u < 0x800 ? TwoBytes(u) : ThreeBytes(u), Length(u));
            bytes += Length(u);
            ++units;
        } else if (u <= 0xDBFF && (text[units + 1] & 0xFC00u) == 0xDC00u) {
            // (The unit after a high surrogate is there: at worst the 0.)
            if (units + 1 == limit) {
                return ShortWide{limit + 1, 0};
            }
            StoreWord(out + bytes, PairBytes(u, text[units + 1]));
            bytes += 4;
            units += 2;
        } else {
            PutBytes(out + bytes, ThreeBytes(0xFFFD), 3);
            bytes += 3;
            ++units;
        }
    }
    return ShortWide{units, bytes};
}

Run ShortWideRun(const char16_t* text, std::size_t limit, char* out) noexcept {
    const ShortWide w = ShortWideToUtf8(text, limit, out);
    return Run{w.units, w.bytes};
}

} // namespace scalar

const Loops kScalarLoops{"",
                         0,
                         scalar::Utf8ToUtf16Run,
                         scalar::MeasureUtf8Run,
                         scalar::CountUtf16Run,
                         scalar::Utf16ToUtf8Run,
                         scalar::Utf8SizeRun,
                         scalar::MeasureWide,
                         scalar::ShortWideRun};

} // namespace utf
} // namespace qorva
