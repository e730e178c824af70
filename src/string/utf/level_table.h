// Private: what the driver (convert.cpp), the table of levels (levels.cpp)
// and the level files share: the list of a level's vector loops, and the
// levels compiled into this build.
#ifndef QORVA_SRC_STRING_UTF_LEVEL_TABLE_H
#define QORVA_SRC_STRING_UTF_LEVEL_TABLE_H

#include "utf.h"

#include <atomic>
#include <cstddef>

// The vector levels exist for x86-64 with GCC or clang, unless the build asks
// for the portable code alone.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(QORVA_PORTABLE_CONVERTER)
#define QORVA_UTF_X86 1
#endif

namespace qorva {
namespace utf {

// Where a vector loop stopped: input units taken (always up to the start of
// a character) and output units written or counted. Two words, so that it
// comes back in registers.
struct Run {
    std::size_t in;
    std::size_t out;
};

// A level's loops (loops-inl.h says what each vector loop does; scalar.h the
// portable level's). `block`: the bytes of a vector; 0 for the portable
// level.
struct Loops {
    // The level's one list of instruction sets, comma-separated as the
    // target attribute spells them: its loops are compiled for these
    // (compile_level.h), and its processor check (levels.cpp) asks for each,
    // so none is compiled in and left unchecked. "" for the portable level.
    const char* target;
    std::size_t block;
    // These two set `ill_formed` where they replace ill-formed input.
    Run (*utf8_to_utf16)(const unsigned char* in, std::size_t n, char16_t* out, std::size_t room, bool& ill_formed);
    Run (*measure_utf8)(const unsigned char* in, std::size_t n, char16_t* out, std::size_t room, bool& ill_formed);
    Run (*count_utf16)(const unsigned char* in, std::size_t n);
    Run (*utf16_to_utf8)(const char16_t* in, std::size_t n, char* out, std::size_t room);
    WideMeasure (*measure_wide)(const char16_t* text);
    // ShortWideToUtf8 (utf.h): the units found, and the bytes written.
    Run (*short_wide)(const char16_t* text, std::size_t limit, char* out);
};

// The loops of the conversions from now on: those of a level (levels.cpp),
// or for tests those of a model (which must outlive their use). Not for
// concurrent use with conversions.
void UseLoops(const Loops& loops) noexcept;

// The loops the conversions run on; the default level's until UseLoops.
// Inline, since every conversion asks: the table chosen, else the default
// level's, chosen by its first call.
extern std::atomic<const Loops*> g_loops;
const Loops& ChooseLoops() noexcept;
inline const Loops& CurrentLoops() noexcept {
    const Loops* loops = g_loops.load(std::memory_order_relaxed);
    return loops != nullptr ? *loops : ChooseLoops();
}

extern const Loops kScalarLoops;
#if defined(QORVA_UTF_X86)
extern const Loops kSsse3Loops;
extern const Loops kAvx2Loops;
extern const Loops kAvx512Loops;
#endif

// For tests: the instruction sets the loops of `level` are compiled for
// (Loops::target; "" for the portable level, null where the build lacks the
// level).
const char* LevelTarget(Level level) noexcept;

// For tests: whether a processor that has the instruction sets that `has`
// says yes to may run `level` (the check UseLevel makes, with `has` asked
// in place of the processor, once for each name); false where the build
// lacks the level.
bool LevelRuns(Level level, bool (*has)(const char* name)) noexcept;

// Whether this processor has the instruction set `name`, of a level's list;
// false for a name the check does not know (InstructionSetKnown), which no
// level may then run.
bool ProcessorHas(const char* name) noexcept;
bool InstructionSetKnown(const char* name) noexcept;

} // namespace utf
} // namespace qorva

#endif
