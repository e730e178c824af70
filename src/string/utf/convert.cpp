// The conversions of utf.h: the chosen level's loops take the whole input (a
// vector level's last units as a block padded with zeros, through buffers,
// so that no load or store leaves the caller's buffers) unless the room is
// short; the portable level's loops (scalar.h) take what they leave.
#include "level_table.h"
#include "scalar.h"

#include <atomic>
#include <cstddef>
#include <utility>

namespace qorva {
namespace utf {

namespace {

std::atomic<std::size_t> g_vector_units{0};

#if defined(QORVA_UTF_COUNT_VECTOR_UNITS)
// The units a loop took, whichever result it gives.
inline std::size_t Taken(Run r) noexcept {
    return r.in;
}

inline std::size_t Taken(WideMeasure m) noexcept {
    return m.units;
}
#endif

// Runs the chosen level's loop `loop`; in test builds, counts the units it
// took (where the conversion returns) unless it is the portable level's.
template <class Loop, class... Args> inline auto RunLoop(Loop Loops::*loop, Args&&... args) noexcept {
    const auto r = (CurrentLoops().*loop)(std::forward<Args>(args)...);
#if defined(QORVA_UTF_COUNT_VECTOR_UNITS)
    if (CurrentLoops().*loop != kScalarLoops.*loop) {
        g_vector_units.fetch_add(Taken(r), std::memory_order_relaxed);
    }
#endif
    return r;
}

} // namespace

std::size_t CountUtf16OfValidUtf8(const char* in, std::size_t n) noexcept {
    return RunLoop(&Loops::count_utf16, reinterpret_cast<const unsigned char*>(in), n).out;
}

// The level's loop (whose result, which nearly always covers the whole
// input, comes back in registers), then one character at a time for what
// it left: where the room is short (or nearly), or a character that the last
// whole block cut short.
Utf8Measure MeasureUtf8(const char* in, std::size_t n) noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(in);
    bool ill_formed = false;
    const Run r = RunLoop(&Loops::measure_utf8, s, n, nullptr, std::size_t{0}, ill_formed);
    if (r.in == n) {
        return Utf8Measure{r.out, !ill_formed};
    }
    const Run rest = scalar::MeasureUtf8Run(s + r.in, n - r.in, nullptr, 0, ill_formed);
    return Utf8Measure{r.out + rest.out, !ill_formed};
}

std::size_t Utf8ToUtf16(const char* in, std::size_t n, char16_t* out, std::size_t room) noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(in);
    bool ill_formed = false;
    const Run r = RunLoop(&Loops::utf8_to_utf16, s, n, out, room, ill_formed);
    if (r.in == n) {
        return r.out;
    }
    const Run rest = scalar::Utf8ToUtf16Run(s + r.in, n - r.in, out + r.out, room - r.out, ill_formed);
    return rest.in != n - r.in ? kNoRoom : r.out + rest.out;
}

// No exported call asks for it (the string measures a wide text as it finds
// its end): the portable count.
std::size_t Utf8LengthOfUtf16(const char16_t* in, std::size_t n) noexcept {
    return scalar::Utf16ToUtf8(in, n, nullptr);
}

std::size_t Utf16ToUtf8(const char16_t* in, std::size_t n, char* out, std::size_t room) noexcept {
    const Run r = RunLoop(&Loops::utf16_to_utf8, in, n, out, room);
    if (r.in == n) {
        return r.out;
    }
    // Input is left only where the room is one byte a unit, which holds only
    // ASCII: all of it by the portable level; by a vector level, what such a
    // room is short of where the text is not ASCII (the caller's fault). It
    // is narrowed without a look at the values, into what the room has left.
    const std::size_t rest = n - r.in < room - r.out ? n - r.in : room - r.out;
    for (std::size_t i = 0; i < rest; ++i) {
        out[r.out + i] = static_cast<char>(in[r.in + i]);
    }
    return r.out + rest;
}

WideMeasure MeasureWideText(const char16_t* text) noexcept {
    return RunLoop(&Loops::measure_wide, text);
}

ShortWide ShortWideToUtf8(const char16_t* text, std::size_t limit, char* out) noexcept {
    const Run r = RunLoop(&Loops::short_wide, text, limit, out);
    return ShortWide{r.in, r.out};
}

std::size_t VectorUnits() noexcept {
    return g_vector_units.load(std::memory_order_relaxed);
}

void ResetVectorUnits() noexcept {
    g_vector_units.store(0, std::memory_order_relaxed);
}

} // namespace utf
} // namespace qorva
