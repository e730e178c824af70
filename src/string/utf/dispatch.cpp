// Picks the level once and drives its vector loops, which take the whole
// input (the last units as a block padded with zeros, through buffers, so
// that no load or store leaves the caller's buffers) unless the room is
// short. The portable level converts one character at a time.
#include "levels.h"
#include "scalar.h"

#include <atomic>
#include <cstring>
#include <initializer_list>

namespace qorva {
namespace utf {

namespace {

// The portable level: no vector loops.
constexpr Kernels kScalarKernels{0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

#if defined(QORVA_UTF_X86)
bool Have(Level level) noexcept {
    __builtin_cpu_init();
    switch (level) {
    case Level::kAvx512:
        // (The runtime counts these only where the system saves the mask and
        // 512-bit registers.)
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("popcnt");
    case Level::kAvx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    case Level::kAvx:
        return __builtin_cpu_supports("avx") && __builtin_cpu_supports("popcnt");
    case Level::kSsse3:
        return __builtin_cpu_supports("ssse3");
    default:
        return true;
    }
}
#else
bool Have(Level level) noexcept {
    return level == Level::kScalar;
}
#endif

const Kernels* TableOf(Level level) noexcept {
    switch (level) {
#if defined(QORVA_UTF_X86)
    case Level::kAvx512:
        return &kAvx512Kernels;
    case Level::kAvx2:
        return &kAvx2Kernels;
    case Level::kAvx:
        return &kAvxKernels;
    case Level::kSsse3:
        return &kSsse3Kernels;
    case Level::kSse2:
        return &kSse2Kernels;
#endif
    default:
        return &kScalarKernels;
    }
}

Level Best() noexcept {
    for (const Level level : {Level::kAvx512, Level::kAvx2, Level::kAvx, Level::kSsse3, Level::kSse2}) {
        if (Have(level)) {
            return level;
        }
    }
    return Level::kScalar;
}

std::atomic<const Kernels*> g_kernels{nullptr};
std::atomic<std::size_t> g_vector_units{0};
std::atomic<std::size_t> g_path_units[4] = {{0}, {0}, {0}, {0}};
std::atomic<std::size_t> g_detour_bytes[2] = {{0}, {0}};

// The one read of the level a conversion makes; picks it at the first.
inline const Kernels& Pick() noexcept {
    const Kernels* k = g_kernels.load(std::memory_order_relaxed);
    if (k == nullptr) {
        k = TableOf(Best());
        g_kernels.store(k, std::memory_order_relaxed);
    }
    return *k;
}

inline Run Counted(Run r) noexcept {
#if defined(QORVA_UTF_COUNT_VECTOR_UNITS)
    g_vector_units.fetch_add(r.in, std::memory_order_relaxed);
#endif
    return r;
}

// ---- UTF-8 to UTF-16 ----

enum class Mode { kConvert, kCount };

// What a part of a conversion did: input units taken, units written (or
// counted); whether it replaced ill-formed input; whether it stopped, with
// input left, for want of room.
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

// ---- UTF-16 to UTF-8 ----

std::size_t Encode(const char16_t* s, std::size_t n, char* out, std::size_t room) noexcept {
    const Kernels& k = Pick();
    if (k.block == 0) {
        return scalar::Utf16ToUtf8(s, n, out);
    }
    const Run r = Counted(k.utf16_to_utf8(s, n, out, room));
    // Input is left only where the room is short of the size.
    return r.in == n ? r.out : r.out + scalar::Utf16ToUtf8(s + r.in, n - r.in, out + r.out);
}

} // namespace

std::size_t CountUtf16OfValidUtf8(const char* in, std::size_t n) noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(in);
    const Kernels& k = Pick();
    if (k.block == 0) {
        std::size_t units = 0;
        for (std::size_t i = 0; i < n; ++i) {
            units += static_cast<std::size_t>((s[i] & 0xC0) != 0x80) + (s[i] >= 0xF0 ? 1u : 0u);
        }
        return units;
    }
    return Counted(k.count_utf16(s, n)).out;
}

// The level's loop (whose result, which nearly always covers the whole
// input, comes back in registers), then one character at a time for what
// it left: where the room is short (or nearly), or a character that the last
// whole block cut short.
Utf8Measure MeasureUtf8(const char* in, std::size_t n) noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(in);
    const Kernels& k = Pick();
    bool ill_formed = false;
    const Run r = k.block == 0 ? Run{0, 0} : Counted(k.measure_utf8(s, n, nullptr, 0, ill_formed));
    if (r.in == n) {
        return Utf8Measure{r.out, !ill_formed};
    }
    const Decoded rest = DecodeScalar(s + r.in, n - r.in, nullptr, 0, Mode::kCount);
    return Utf8Measure{r.out + rest.units, !(ill_formed || rest.ill_formed)};
}

std::size_t Utf8ToUtf16(const char* in, std::size_t n, char16_t* out, std::size_t room) noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(in);
    const Kernels& k = Pick();
    bool ill_formed = false;
    const Run r = k.block == 0 ? Run{0, 0} : Counted(k.utf8_to_utf16(s, n, out, room, ill_formed));
    if (r.in == n) {
        return r.out;
    }
    const Decoded rest = DecodeScalar(s + r.in, n - r.in, out + r.out, room - r.out, Mode::kConvert);
    return rest.full ? kNoRoom : r.out + rest.units;
}

std::size_t Utf8LengthOfUtf16(const char16_t* in, std::size_t n) noexcept {
    const Kernels& k = Pick();
    if (k.block == 0) {
        return scalar::Utf16ToUtf8(in, n, nullptr);
    }
    return Counted(k.utf8_size(in, n)).out;
}

std::size_t Utf16ToUtf8(const char16_t* in, std::size_t n, char* out, std::size_t room) noexcept {
    return Encode(in, n, out, room);
}

WideMeasure MeasureWideText(const char16_t* text) noexcept {
    const Kernels& k = Pick();
    if (k.block != 0) {
        const WideMeasure m = k.measure_wide(text);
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
    const Kernels& k = Pick();
    if (k.block != 0) {
        const std::size_t units = k.wide_length(text, limit, ascii);
        Counted(Run{units, 0});
#if defined(QORVA_UTF_COUNT_VECTOR_UNITS)
        CountPathUnits(Path::kLengthOnly, units);
#endif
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

bool UseLevel(Level level) noexcept {
    if (!Have(level) || (level != Level::kScalar && TableOf(level)->block == 0)) {
        return false;
    }
    g_kernels.store(TableOf(level), std::memory_order_relaxed);
    return true;
}

void UseKernels(const Kernels& kernels) noexcept {
    g_kernels.store(&kernels, std::memory_order_relaxed);
}

Level BestLevel() noexcept {
    return Best();
}

const char* LevelName(Level level) noexcept {
    switch (level) {
    case Level::kAvx512:
        return "avx512";
    case Level::kAvx2:
        return "avx2";
    case Level::kAvx:
        return "avx";
    case Level::kSsse3:
        return "ssse3";
    case Level::kSse2:
        return "sse2";
    default:
        return "scalar";
    }
}

std::size_t VectorUnits() noexcept {
    return g_vector_units.load(std::memory_order_relaxed);
}

void ResetVectorUnits() noexcept {
    g_vector_units.store(0, std::memory_order_relaxed);
    for (std::atomic<std::size_t>& units : g_path_units) {
        units.store(0, std::memory_order_relaxed);
    }
    for (std::atomic<std::size_t>& bytes : g_detour_bytes) {
        bytes.store(0, std::memory_order_relaxed);
    }
}

std::size_t PathUnits(Path path) noexcept {
    return g_path_units[static_cast<int>(path)].load(std::memory_order_relaxed);
}

void CountPathUnits(Path path, std::size_t units) noexcept {
    g_path_units[static_cast<int>(path)].fetch_add(units, std::memory_order_relaxed);
}

std::size_t BytesThrough(Detour way) noexcept {
    return g_detour_bytes[static_cast<int>(way)].load(std::memory_order_relaxed);
}

void CountBytes(Detour way, std::size_t n) noexcept {
#if defined(QORVA_UTF_COUNT_VECTOR_UNITS)
    g_detour_bytes[static_cast<int>(way)].fetch_add(n, std::memory_order_relaxed);
#else
    static_cast<void>(way);
    static_cast<void>(n);
#endif
}

} // namespace utf
} // namespace qorva
