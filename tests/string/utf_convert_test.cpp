// The converter at the edges of its vector blocks: every character class
// placed at every offset of runs of each length class, converted
// into buffers of exactly the queried size (on the heap, so that ASan sees an
// overrun).
#include "../../src/string/utf_convert.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct Piece {
    const char* name;
    std::string utf8;
    std::u16string utf16; // what utf8 decodes to
};

const Piece kPieces[] = {
    {"Ascii", "q", u"q"},
    {"TwoByte", "\xC3\xA9", u"\u00E9"},
    {"ThreeByte", "\xE2\x82\xAC", u"\u20AC"},
    {"FourByte", "\xF0\x9F\x98\x80", u"\U0001F600"},
    {"IllFormed", "\xE2\x82", u"\uFFFD"},
    {"Overlong", "\xC0\x80", u"\uFFFD\uFFFD"},
    {"Zero", std::string(1, '\0'), std::u16string(1, u'\0')},
};

// Both conversions of UTF-8: the checking one, and the one for input the
// size query found well-formed, which must agree with it.
std::u16string Decode(const std::string& in) {
    const std::size_t n = qorva::utf::Utf16LengthOfUtf8(in.data(), in.size());
    const qorva::utf::Utf8Measure measure = qorva::utf::MeasureUtf8(in.data(), in.size());
    EXPECT_EQ(measure.units, n);
    std::unique_ptr<char16_t[]> out(new char16_t[n]);
    EXPECT_EQ(qorva::utf::Utf8ToUtf16(in.data(), in.size(), out.get()), n);
    std::u16string decoded(out.get(), n);
    EXPECT_EQ(measure.well_formed, decoded.find(u'\uFFFD') == std::u16string::npos);
    if (measure.well_formed) {
        std::unique_ptr<char16_t[]> trusted(new char16_t[n]);
        EXPECT_EQ(qorva::utf::WellFormedUtf8ToUtf16(in.data(), in.size(), trusted.get()), n);
        EXPECT_EQ(std::u16string(trusted.get(), n), decoded);
    }
    return decoded;
}

std::string Encode(const std::u16string& in) {
    const std::size_t n = qorva::utf::Utf8LengthOfUtf16(in.data(), in.size());
    std::unique_ptr<char[]> out(new char[n]);
    EXPECT_EQ(qorva::utf::Utf16ToUtf8(in.data(), in.size(), out.get()), n);
    return std::string(out.get(), n);
}

std::string Repeat(const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

std::u16string Repeat(const std::u16string& s, std::size_t n) {
    std::u16string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

// The text around each piece: one character repeated, so that the piece
// meets every block edge in runs of each length class.
const Piece kBackgrounds[] = {
    {"InAscii", "a", u"a"},
    {"InTwoByte", "\xC3\xA9", u"\u00E9"},
    {"InThreeByte", "\xE4\xB8\xAD", u"\u4E2D"},
    {"InFourByte", "\xF0\x9F\x98\x80", u"\U0001F600"},
};

// Runs each test on the paths this processor picks and on each slower set,
// down to those that any x86-64 processor runs.
class UtfConvertBlocks : public testing::TestWithParam<qorva::utf::Paths> {
protected:
    void SetUp() override { qorva::utf::LimitPaths(GetParam()); }
    void TearDown() override { qorva::utf::LimitPaths(qorva::utf::Paths::kBest); }
};

INSTANTIATE_TEST_SUITE_P(Paths, UtfConvertBlocks,
                         testing::Values(qorva::utf::Paths::kBest, qorva::utf::Paths::kSsse3, qorva::utf::Paths::kSse2),
                         [](const testing::TestParamInfo<qorva::utf::Paths>& path) {
                             switch (path.param) {
                             case qorva::utf::Paths::kSse2:
                                 return "Sse2";
                             case qorva::utf::Paths::kSsse3:
                                 return "Ssse3";
                             default:
                                 return "Best";
                             }
                         });

TEST_P(UtfConvertBlocks, EveryPieceAtEveryOffset) {
    for (const Piece& around : kBackgrounds) {
        // Enough characters to put the piece at each of the 16 byte offsets
        // of a block and past the end of the next.
        const std::size_t most = 40 / around.utf8.size() + 1;
        for (const Piece& piece : kPieces) {
            for (std::size_t before = 0; before <= most; ++before) {
                for (std::size_t after : {0u, 1u, 5u, 15u, 16u, 17u, 33u}) {
                    SCOPED_TRACE(std::string(piece.name) + " " + around.name + ": after " + std::to_string(before) +
                                 ", then " + std::to_string(after));
                    const std::string text = Repeat(around.utf8, before) + piece.utf8 + Repeat(around.utf8, after);
                    const std::u16string wide =
                        Repeat(around.utf16, before) + piece.utf16 + Repeat(around.utf16, after);
                    const std::u16string decoded = Decode(text);
                    ASSERT_EQ(decoded, wide);
                    if (piece.utf16.find(u'\uFFFD') == std::u16string::npos) {
                        ASSERT_EQ(Encode(decoded), text);
                    }
                }
            }
        }
    }
}

TEST_P(UtfConvertBlocks, LoneSurrogatesAtEveryOffset) {
    for (std::size_t before = 0; before <= 40; ++before) {
        for (const Piece& around : kBackgrounds) {
            for (char16_t lone : {u'\xD800', u'\xDBFF', u'\xDC00', u'\xDFFF'}) {
                const std::u16string in = Repeat(around.utf16, before) + lone + Repeat(around.utf16, 20);
                ASSERT_EQ(Encode(in), Repeat(around.utf8, before) + "\xEF\xBF\xBD" + Repeat(around.utf8, 20))
                    << around.name << " " << before;
            }
        }
    }
}

TEST_P(UtfConvertBlocks, EmptyInput) {
    EXPECT_EQ(qorva::utf::Utf16LengthOfUtf8("", 0), 0u);
    EXPECT_EQ(qorva::utf::Utf8LengthOfUtf16(u"", 0), 0u);
}

} // namespace
