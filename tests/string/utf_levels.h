// What the converter's tests share: the fixture that runs a test on one
// level (each level this processor has, and the modelled AVX-512 loops where
// it has no AVX-512), and the checks that every entry of the converter agrees
// on a text.
#ifndef QORVA_TESTS_STRING_UTF_LEVELS_H
#define QORVA_TESTS_STRING_UTF_LEVELS_H

#include "../../src/string/utf/utf.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>

namespace qorva_test {

struct LevelCase {
    const char* name;
    qorva::utf::Level level;
    bool model; // the AVX-512 loops over the models of their instructions
};

// Its name, in gtest's messages.
void PrintTo(const LevelCase& c, std::ostream* os);

// Runs each test on one level; skipped where the processor (or the build)
// lacks it, and the model where the processor runs the real AVX-512 level.
class UtfLevels : public testing::TestWithParam<LevelCase> {
protected:
    void SetUp() override;
    void TearDown() override;
    // The bytes of the level's blocks, whose edges the tests walk; for the
    // portable level, which has none, those of the narrowest.
    static std::size_t Block();
    static bool HasVectorLoops();
};

// Every conversion of UTF-8, which must agree: the exact size query and the
// conversion into that room (and into more); the cheap count and the
// conversion into that room, which must say where it is short. The input
// and outputs are exact-size heap copies. Returns the conversion.
std::u16string Decode(const std::string& in);

// The size query and the conversion of UTF-16 (into that room and into
// more), and the scans of the same units ended by a 0 unit (up to the first
// 0 unit of the input) from several offsets of a block. Returns the
// conversion.
std::string Encode(const std::u16string& in);

// The unit-at-a-time results.
std::u16string ScalarDecode(const std::string& in);
std::string ScalarEncode(const std::u16string& in);

std::string Repeat(const std::string& s, std::size_t n);
std::u16string Repeat(const std::u16string& s, std::size_t n);

} // namespace qorva_test

#endif
