// Which way the string's conversions go: short texts in one pass (no count
// or measure before the conversion), longer ones counted or measured first.
// Told apart by the converter's test counters, which move only where its
// vector loops run (not on Windows, where the system converter works, nor on
// the portable level).
#include <qorva.h>

#include "../../src/string/utf/utf.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

using Kestrane::Platform::QORVA::QORVAInfoString;
using Kestrane::Platform::QORVA::QORVAWideChar;
namespace utf = qorva::utf;

class WideTextRoute : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(_WIN32)
        GTEST_SKIP() << "the system converter";
#else
        ASSERT_TRUE(utf::UseLevel(utf::BestLevel()));
        if (utf::BestLevel() == utf::Level::kScalar) {
            GTEST_SKIP() << "no vector loops to count";
        }
        utf::ResetVectorUnits();
#endif
    }
    void TearDown() override {
        utf::ResetVectorUnits();
    }
};

// Two-byte text of `bytes` bytes (whole characters, padded with ASCII).
std::string Latin(std::size_t bytes) {
    std::string text;
    while (text.size() + 2 <= bytes) {
        text += "\xC3\xA9";
    }
    text.append(bytes - text.size(), 'a');
    return text;
}

// The first wide read converts a short text once; a longer one is counted
// first (the cheap count reads every byte too).
TEST_F(WideTextRoute, FirstWideReadCountsOnlyLongTexts) {
    for (const std::size_t bytes : {64u, 256u, 257u, 4096u}) {
        const QORVAInfoString s(Latin(bytes).c_str());
        utf::ResetVectorUnits();
        ASSERT_NE(s.c_strw(), nullptr);
        const std::size_t read = utf::VectorUnits();
        if (bytes <= utf::kShortUtf8Bytes) {
            EXPECT_LE(read, bytes) << bytes << " bytes: one pass";
        } else {
            EXPECT_GE(read, 2 * bytes - 64) << bytes << " bytes: the count, then the conversion";
        }
    }
}

// SetStringW finds a short text's length alone, then converts it; a longer
// one is measured whole (length and size), then converted.
TEST_F(WideTextRoute, SetStringWMeasuresOnlyLongTexts) {
    for (const std::size_t units : {40u, 128u, 129u, 2000u}) {
        const std::basic_string<QORVAWideChar> text(units, static_cast<QORVAWideChar>(0x4E2D));
        QORVAInfoString s;
        utf::ResetVectorUnits();
        s.SetStringW(text.c_str());
        ASSERT_EQ(s.length(), static_cast<int>(3 * units));
        const std::size_t beyond_length = utf::VectorUnits() - utf::PathUnits(utf::Path::kLengthOnly);
        if (units <= utf::kShortWideUnits) {
            EXPECT_EQ(utf::PathUnits(utf::Path::kLengthOnly), units) << units << " units";
            EXPECT_LE(beyond_length, units) << units << " units: only the conversion";
        } else {
            EXPECT_GE(beyond_length, 2 * units - 32) << units << " units: the measure, then the conversion";
        }
    }
}

// A short all-ASCII text is narrowed straight into the string, not converted
// through the buffer.
TEST_F(WideTextRoute, SetStringWNarrowsShortAscii) {
    const std::basic_string<QORVAWideChar> text(100, static_cast<QORVAWideChar>('a'));
    QORVAInfoString s;
    utf::ResetVectorUnits();
    s.SetStringW(text.c_str());
    ASSERT_EQ(s.length(), 100);
    EXPECT_EQ(utf::PathUnits(utf::Path::kLengthOnly), 100u);
    EXPECT_EQ(utf::PathUnits(utf::Path::kNarrowed), 100u);
}

} // namespace
