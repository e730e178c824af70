// The conversions of utf.h: the chosen level's vector loops take the whole
// input (the last units as a block padded with zeros, through buffers, so
// that no load or store leaves the caller's buffers) unless the room is
// short; one character at a time takes what they leave. The portable level,
// which has no loops (null in its list), converts one character at a time.
#include "level_table.h"
#include "scalar.h"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace qorva {
namespace utf {

namespace {

std::atomic<std::size_t> g_vector_units{0};

// Where a conversion returns, the units its vector loop took (test builds).
inline Run Counted(Run r) noexcept {
#if defined(QORVA_UTF_COUNT_VECTOR_UNITS)
    g_vector_units.fetch_add(r.in, std::memory_order_relaxed);
#endif
    return r;
}

enum class Mode { kConvert, kCount };

// What the unit-at-a-time part of a conversion did: input units taken, units
// written (or counted); whether it replaced ill-formed input; whether it
// stopped, with input left, for want of room.
struct Decoded {
    std::size_t in;
    std::size_t units;
    bool ill_formed;
    bool full;
};

// Whether the 8 bytes at p are all ASCII.
inline bool AsciiWord(const unsigned char* p) noexcept {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return (word & 0x8080808080808080ull) == 0;
}

// One character at a time, into `room` units (ignored when counting); ASCII
// 8 bytes at a time.
Decoded DecodeScalar(const unsigned char* s, std::size_t n, char16_t* out, std::size_t room, Mode mode) noexcept {
    const unsigned char* p = s;
    const unsigned char* const end = s + n;
    Decoded d{0, 0, false, false};
    bool ill_formed = false; // (a local, not d's: d stays in registers)
    while (p < end) {
        // Well-formed characters here, ASCII 8 bytes at a time where it can;
        // ill-formed input by the call.
        const unsigned b = *p;
        std::size_t length = 0;
        char16_t unit = 0;
        if (b < 0x80) {
            if (end - p >= 8 && (mode == Mode::kCount || room - d.units >= 8) && AsciiWord(p)) {
                if (mode == Mode::kConvert) {
                    for (int i = 0; i < 8; ++i) {
                        out[d.units + static_cast<std::size_t>(i)] = p[i];
                    }
                }
                d.units += 8;
                p += 8;
                continue;
            }
            length = 1;
            unit = static_cast<char16_t>(b);
        } else if (b >= 0xC2 && b <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            length = 2;
            unit = static_cast<char16_t>(((b & 0x1Fu) << 6) | (p[1] & 0x3Fu));
        } else if ((b & 0xF0) == 0xE0 && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            unit = static_cast<char16_t>(((b & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu));
            // Not overlong (below 800), not a surrogate.
            length = unit >= 0x800 && (unit & 0xF800) != 0xD800 ? 3 : 0;
        }
        if (b >= 0xF0 && b <= 0xF4 && end - p >= 4 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80 &&
            (p[3] & 0xC0) == 0x80) {
            const std::uint32_t cp =
                ((b & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
            // Not overlong (below 10000), not past 10FFFF: a pair.
            if (cp >= 0x10000 && cp <= 0x10FFFF) {
                if (mode == Mode::kConvert) {
                    if (room - d.units < 2) {
                        d.full = true;
                        break;
                    }
                    out[d.units] = static_cast<char16_t>(0xD7C0 + (cp >> 10));
                    out[d.units + 1] = static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
                }
                d.units += 2;
                p += 4;
                continue;
            }
        }
        if (length != 0) {
            if (mode == Mode::kConvert) {
                if (room == d.units) {
                    d.full = true;
                    break;
                }
                out[d.units] = unit;
            }
            ++d.units;
            p += length;
            continue;
        }
        if (mode == Mode::kConvert) {
            char16_t two[2];
            std::size_t got = 0;
            const unsigned char* const next = scalar::DecodeOne(p, end, two, got, ill_formed);
            if (room - d.units < got) {
                d.full = true;
                break;
            }
            std::memcpy(out + d.units, two, got * sizeof(char16_t));
            d.units += got;
            p = next;
        } else {
            std::size_t units = d.units;
            p = scalar::DecodeOne(p, end, nullptr, units, ill_formed);
            d.units = units;
        }
    }
    d.in = static_cast<std::size_t>(p - s);
    d.ill_formed = ill_formed;
    return d;
}

} // namespace

std::size_t CountUtf16OfValidUtf8(const char* in, std::size_t n) noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(in);
    const Loops& loops = CurrentLoops();
    if (loops.count_utf16 == nullptr) {
        // 8 bytes at a time: in each byte's low bit, whether it is not a
        // continuation and whether it is a four-byte lead; a multiply sums
        // the bytes (at most 16) into the top one.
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
        return units;
    }
    return Counted(loops.count_utf16(s, n)).out;
}

// The level's loop (whose result, which nearly always covers the whole
// input, comes back in registers), then one character at a time for what
// it left: where the room is short (or nearly), or a character that the last
// whole block cut short.
Utf8Measure MeasureUtf8(const char* in, std::size_t n) noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(in);
    const Loops& loops = CurrentLoops();
    bool ill_formed = false;
    const Run r = loops.measure_utf8 == nullptr ? Run{0, 0} : Counted(loops.measure_utf8(s, n, nullptr, 0, ill_formed));
    if (r.in == n) {
        return Utf8Measure{r.out, !ill_formed};
    }
    const Decoded rest = DecodeScalar(s + r.in, n - r.in, nullptr, 0, Mode::kCount);
    return Utf8Measure{r.out + rest.units, !(ill_formed || rest.ill_formed)};
}

std::size_t Utf8ToUtf16(const char* in, std::size_t n, char16_t* out, std::size_t room) noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(in);
    const Loops& loops = CurrentLoops();
    bool ill_formed = false;
    const Run r =
        loops.utf8_to_utf16 == nullptr ? Run{0, 0} : Counted(loops.utf8_to_utf16(s, n, out, room, ill_formed));
    if (r.in == n) {
        return r.out;
    }
    const Decoded rest = DecodeScalar(s + r.in, n - r.in, out + r.out, room - r.out, Mode::kConvert);
    return rest.full ? kNoRoom : r.out + rest.units;
}

std::size_t Utf8LengthOfUtf16(const char16_t* in, std::size_t n) noexcept {
    const Loops& loops = CurrentLoops();
    if (loops.utf8_size == nullptr) {
        return scalar::Utf16ToUtf8(in, n, nullptr);
    }
    return Counted(loops.utf8_size(in, n)).out;
}

std::size_t Utf16ToUtf8(const char16_t* in, std::size_t n, char* out, std::size_t room) noexcept {
    const Loops& loops = CurrentLoops();
    const Run r = loops.utf16_to_utf8 == nullptr ? Run{0, 0} : Counted(loops.utf16_to_utf8(in, n, out, room));
    if (r.in == n) {
        return r.out;
    }
    // Input is left where the room is short of the size, or on the portable
    // level. With one byte a unit, which holds only ASCII (and which the
    // loops narrow whole only from a block up), the rest is narrowed without
    // a look at the values, into what the room has left.
    if (room == n) {
        const std::size_t rest = n - r.in < room - r.out ? n - r.in : room - r.out;
        for (std::size_t i = 0; i < rest; ++i) {
            out[r.out + i] = static_cast<char>(in[r.in + i]);
        }
        return r.out + rest;
    }
    return r.out + scalar::Utf16ToUtf8(in + r.in, n - r.in, out + r.out);
}

WideMeasure MeasureWideText(const char16_t* text) noexcept {
    const Loops& loops = CurrentLoops();
    if (loops.measure_wide != nullptr) {
        const WideMeasure m = loops.measure_wide(text);
        Counted(Run{m.units, m.bytes});
        return m;
    }
    return scalar::MeasureWide(text);
}

ShortWide ShortWideToUtf8(const char16_t* text, std::size_t limit, char* out) noexcept {
    const Loops& loops = CurrentLoops();
    if (loops.short_wide != nullptr) {
        const Run r = loops.short_wide(text, limit, out);
        Counted(Run{r.in, 0});
        return ShortWide{r.in, r.out};
    }
    return scalar::ShortWideToUtf8(text, limit, out);
}

std::size_t VectorUnits() noexcept {
    return g_vector_units.load(std::memory_order_relaxed);
}

void ResetVectorUnits() noexcept {
    g_vector_units.store(0, std::memory_order_relaxed);
}

} // namespace utf
} // namespace qorva
