// The table of levels: for each, its name, the processor check and its
// vector loops; and the one choice of the loops the conversions run on (the
// last row that the processor has).
#include "level_table.h"

#include <atomic>
#include <cstddef>
#include <cstring>

namespace qorva {
namespace utf {

namespace {

// The instruction sets the levels' lists may name, each asked of the
// processor by name (the builtin takes only a literal). (The runtime counts
// the AVX ones only where the system saves their registers.)
struct Feature {
    const char* name;
    bool (*has)();
};
#if defined(QORVA_UTF_X86)
#define QORVA_UTF_FEATURE(name)                                                                                        \
    Feature {                                                                                                          \
        name, [] { return __builtin_cpu_supports(name) != 0; }                                                         \
    }
const Feature kFeatures[] = {
    QORVA_UTF_FEATURE("ssse3"),       QORVA_UTF_FEATURE("popcnt"),   QORVA_UTF_FEATURE("avx2"),
    QORVA_UTF_FEATURE("avx512f"),     QORVA_UTF_FEATURE("avx512bw"), QORVA_UTF_FEATURE("avx512vbmi"),
    QORVA_UTF_FEATURE("avx512vbmi2"), QORVA_UTF_FEATURE("bmi"),      QORVA_UTF_FEATURE("bmi2"),
};
#undef QORVA_UTF_FEATURE
// A vector level's loops in its row; null where the build lacks them.
#define QORVA_UTF_BUILT_LOOPS(loops) &loops
#else
#define QORVA_UTF_BUILT_LOOPS(loops) nullptr
#endif

struct LevelRow {
    const char* name;
    const Loops* loops; // null where the build lacks the level
};

// Row i for the level kLevels[i], whose value is i.
constexpr LevelRow kTable[] = {
    {"scalar", &kScalarLoops},
    {"ssse3", QORVA_UTF_BUILT_LOOPS(kSsse3Loops)},
    {"avx2", QORVA_UTF_BUILT_LOOPS(kAvx2Loops)},
    {"avx512", QORVA_UTF_BUILT_LOOPS(kAvx512Loops)},
};
static_assert(sizeof kTable / sizeof kTable[0] == sizeof kLevels / sizeof kLevels[0], "a row for every level");
static_assert(kLevels[0] == Level::kScalar && kLevels[1] == Level::kSsse3 && kLevels[2] == Level::kAvx2 &&
                  kLevels[3] == Level::kAvx512 && static_cast<int>(Level::kAvx512) == 3,
              "the rows in the order of Level");

const LevelRow& Row(Level level) noexcept {
    return kTable[static_cast<int>(level)];
}

// Whether the build has the level and `has` says yes to each name of its
// list.
bool Runs(const LevelRow& row, bool (*has)(const char* name)) noexcept {
    if (row.loops == nullptr) {
        return false;
    }
    for (const char* name = row.loops->target; *name != '\0';) {
        const char* end = std::strchr(name, ',');
        const std::size_t length = end == nullptr ? std::strlen(name) : static_cast<std::size_t>(end - name);
        char one[32] = {};
        if (length >= sizeof one) {
            return false;
        }
        std::memcpy(one, name, length);
        one[length] = '\0';
        if (!has(one)) {
            return false;
        }
        name += length + (end == nullptr ? 0 : 1);
    }
    return true;
}

bool Have(const LevelRow& row) noexcept {
    return Runs(row, ProcessorHas);
}

const LevelRow& DefaultRow() noexcept {
    const LevelRow* best = &kTable[0];
    for (const LevelRow& row : kTable) {
        if (Have(row)) {
            best = &row;
        }
    }
    return *best;
}

} // namespace

std::atomic<const Loops*> g_loops{nullptr};

const Loops& ChooseLoops() noexcept {
    // Racing first conversions all store the same table.
    const Loops* loops = DefaultRow().loops;
    g_loops.store(loops, std::memory_order_relaxed);
    return *loops;
}

void UseLoops(const Loops& loops) noexcept {
    g_loops.store(&loops, std::memory_order_relaxed);
}

bool UseLevel(Level level) noexcept {
    const LevelRow& row = Row(level);
    if (!Have(row)) {
        return false;
    }
    UseLoops(*row.loops);
    return true;
}

Level DefaultLevel() noexcept {
    return kLevels[&DefaultRow() - kTable];
}

const char* LevelName(Level level) noexcept {
    return Row(level).name;
}

const char* LevelTarget(Level level) noexcept {
    const Loops* loops = Row(level).loops;
    return loops == nullptr ? nullptr : loops->target;
}

bool LevelRuns(Level level, bool (*has)(const char* name)) noexcept {
    return Runs(Row(level), has);
}

namespace {
// The known instruction set of that name; null for any other, and for every
// name where the build has no vector levels.
const Feature* Find(const char* name) noexcept {
#if defined(QORVA_UTF_X86)
    for (const Feature& feature : kFeatures) {
        if (std::strcmp(feature.name, name) == 0) {
            return &feature;
        }
    }
#else
    static_cast<void>(name);
#endif
    return nullptr;
}
} // namespace

bool ProcessorHas(const char* name) noexcept {
#if defined(QORVA_UTF_X86)
    __builtin_cpu_init();
#endif
    const Feature* feature = Find(name);
    return feature != nullptr && feature->has();
}

bool InstructionSetKnown(const char* name) noexcept {
    return Find(name) != nullptr;
}

} // namespace utf
} // namespace qorva
