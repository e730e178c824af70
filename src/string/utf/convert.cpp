// The conversions of utf.h: the chosen level's vector loops take the whole
// input (the last units as a block padded with zeros, through buffers, so
// that no load or store leaves the caller's buffers) unless the room is
// short; one character at a time takes what they leave. The portable level,
// which has no loops (null in its list), converts one character at a time.
#include "level_table.h"
#include "scalar.h"

#include <atomic>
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

// One character at a time, into `room` units (ignored when counting).
Decoded DecodeScalar(const unsigned char* s, std::size_t n, char16_t* out, std::size_t room, Mode mode) noexcept {
    const unsigned char* p = s;
    const unsigned char* const end = s + n;
    Decoded d{0, 0, false, false};
    while (p < end) {
        if (mode == Mode::kConvert) {
            char16_t two[2];
            std::size_t got = 0;
            const unsigned char* const next = scalar::DecodeOne(p, end, two, got, d.ill_formed);
            if (room - d.units < got) {
                d.full = true;
                break;
            }
            std::memcpy(out + d.units, two, got * sizeof(char16_t));
            d.units += got;
            p = next;
        } else {
            p = scalar::DecodeOne(p, end, nullptr, d.units, d.ill_formed);
        }
    }
    d.in = static_cast<std::size_t>(p - s);
    return d;
}

} // namespace

std::size_t CountUtf16OfValidUtf8(const char* in, std::size_t n) noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(in);
    const Loops& loops = CurrentLoops();
    if (loops.count_utf16 == nullptr) {
        std::size_t units = 0;
        for (std::size_t i = 0; i < n; ++i) {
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
    if (loops.utf16_to_utf8 == nullptr) {
        return scalar::Utf16ToUtf8(in, n, out);
    }
    const Run r = Counted(loops.utf16_to_utf8(in, n, out, room));
    // Input is left only where the room is short of the size.
    return r.in == n ? r.out : r.out + scalar::Utf16ToUtf8(in + r.in, n - r.in, out + r.out);
}

WideMeasure MeasureWideText(const char16_t* text) noexcept {
    const Loops& loops = CurrentLoops();
    if (loops.measure_wide != nullptr) {
        const WideMeasure m = loops.measure_wide(text);
        Counted(Run{m.units, m.bytes});
        return m;
    }
    std::size_t units = 0;
    while (text[units] != 0) {
        ++units;
    }
    return WideMeasure{units, scalar::Utf16ToUtf8(text, units, nullptr)};
}

std::size_t WideLengthUpTo(const char16_t* text, std::size_t limit, bool& ascii) noexcept {
    const Loops& loops = CurrentLoops();
    if (loops.wide_length != nullptr) {
        const std::size_t units = loops.wide_length(text, limit, ascii);
        Counted(Run{units, 0});
        return units;
    }
    std::size_t units = 0;
    char16_t any = 0;
    while (units <= limit && text[units] != 0) {
        any = static_cast<char16_t>(any | text[units]);
        ++units;
    }
    if (units <= limit) {
        ascii = any < 0x80;
    }
    return units;
}

std::size_t VectorUnits() noexcept {
    return g_vector_units.load(std::memory_order_relaxed);
}

void ResetVectorUnits() noexcept {
    g_vector_units.store(0, std::memory_order_relaxed);
}

} // namespace utf
} // namespace qorva
