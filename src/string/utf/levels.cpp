// The table of levels: for each, its name, the processor check and its
// vector loops; and the one choice of the loops the conversions run on (the
// last row that the processor has).
#include "level_table.h"

#include <atomic>

namespace qorva {
namespace utf {

namespace {

// The portable level: no vector loops.
constexpr Loops kScalarLoops{0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

bool Always() noexcept {
    return true;
}

#if defined(QORVA_UTF_X86)
// (The runtime counts the AVX levels only where the system saves their
// registers.)
bool HaveSsse3() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
}

bool HaveAvx2() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}

bool HaveAvx512() noexcept {
    __builtin_cpu_init();
    return HaveAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
           __builtin_cpu_supports("bmi2");
}
#define QORVA_UTF_LEVEL(check, loops) check, &loops
#else
bool Never() noexcept {
    return false;
}
#define QORVA_UTF_LEVEL(check, loops) Never, nullptr
#endif

struct LevelRow {
    Level level;
    const char* name;
    bool (*have)() noexcept; // whether this processor runs it (and the build has it)
    const Loops* loops;
};

// In the order of Level.
constexpr LevelRow kTable[] = {
    {Level::kScalar, "scalar", Always, &kScalarLoops},
    {Level::kSsse3, "ssse3", QORVA_UTF_LEVEL(HaveSsse3, kSsse3Loops)},
    {Level::kAvx2, "avx2", QORVA_UTF_LEVEL(HaveAvx2, kAvx2Loops)},
    {Level::kAvx512, "avx512", QORVA_UTF_LEVEL(HaveAvx512, kAvx512Loops)},
};

static_assert(sizeof kTable / sizeof kTable[0] == sizeof kLevels / sizeof kLevels[0], "a row for every level");
constexpr bool InOrder() {
    for (int i = 0; i < static_cast<int>(sizeof kTable / sizeof kTable[0]); ++i) {
        if (kTable[i].level != kLevels[i] || static_cast<int>(kLevels[i]) != i) {
            return false;
        }
    }
    return true;
}
static_assert(InOrder(), "the rows in the order of Level");

const LevelRow& Row(Level level) noexcept {
    return kTable[static_cast<int>(level)];
}

const LevelRow& DefaultRow() noexcept {
    const LevelRow* best = &kTable[0];
    for (const LevelRow& row : kTable) {
        if (row.have()) {
            best = &row;
        }
    }
    return *best;
}

std::atomic<const Loops*> g_loops{nullptr};

} // namespace

const Loops& CurrentLoops() noexcept {
    const Loops* loops = g_loops.load(std::memory_order_relaxed);
    if (loops == nullptr) {
        // Racing first conversions all store the same table.
        loops = DefaultRow().loops;
        g_loops.store(loops, std::memory_order_relaxed);
    }
    return *loops;
}

void UseLoops(const Loops& loops) noexcept {
    g_loops.store(&loops, std::memory_order_relaxed);
}

bool UseLevel(Level level) noexcept {
    const LevelRow& row = Row(level);
    if (!row.have()) {
        return false;
    }
    UseLoops(*row.loops);
    return true;
}

Level DefaultLevel() noexcept {
    return DefaultRow().level;
}

const char* LevelName(Level level) noexcept {
    return Row(level).name;
}

} // namespace utf
} // namespace qorva
