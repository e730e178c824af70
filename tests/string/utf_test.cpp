// The converter on every instruction-set level this processor has: every
// character class at every offset of the vector blocks, into buffers of
// exactly the queried size (on the heap, so that ASan sees an overrun); long
// texts that the vector loops themselves must take; and size queries of
// texts long enough to pass any counter a loop keeps.
#include "../../src/string/utf/scalar.h"
#include "../../src/string/utf/utf.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using qorva::utf::Level;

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
    // After the replacements the loop starts again; F4 must not count as a
    // lead left open when the input ends soon after.
    {"LeadsReplaced", "\xD7\xF4\xC6\xBE", u"\uFFFD\uFFFD\u01BE"},
    {"Zero", std::string(1, '\0'), std::u16string(1, u'\0')},
    // The edges of the three-byte range, which a run of three-byte
    // characters must leave to the rules.
    {"FirstThreeByte", "\xE0\xA0\x80", u"\u0800"},
    {"LastBeforeSurrogates", "\xED\x9F\xBF", u"\uD7FF"},
    {"LastThreeByte", "\xEF\xBF\xBF", u"\uFFFF"},
    {"OverlongThree", "\xE0\x9F\xBF", u"\uFFFD\uFFFD\uFFFD"},
    {"Surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"FourByteCutShort", "\xF1\x80\x80", u"\uFFFD"},
};

// Every conversion of UTF-8, which must agree: the exact size query and the
// conversion into that room; the cheap count and the conversion into that
// room, which must say where it is short.
std::u16string Decode(const std::string& in) {
    const qorva::utf::Utf8Measure measure = qorva::utf::MeasureUtf8(in.data(), in.size());
    const std::size_t n = measure.units;
    std::unique_ptr<char16_t[]> out(new char16_t[n]);
    EXPECT_EQ(qorva::utf::Utf8ToUtf16(in.data(), in.size(), out.get(), n), n);
    std::u16string decoded(out.get(), n);
    EXPECT_EQ(measure.well_formed, decoded.find(u'\uFFFD') == std::u16string::npos);
    const std::size_t guess = qorva::utf::CountUtf16OfValidUtf8(in.data(), in.size());
    if (measure.well_formed) {
        EXPECT_EQ(guess, n);
    }
    std::unique_ptr<char16_t[]> guessed(new char16_t[guess]);
    const std::size_t written = qorva::utf::Utf8ToUtf16(in.data(), in.size(), guessed.get(), guess);
    if (guess >= n) {
        EXPECT_EQ(std::u16string(guessed.get(), written == n ? n : 0), decoded);
    } else {
        EXPECT_EQ(written, qorva::utf::kNoRoom);
    }
    return decoded;
}

// The size query and the conversion, and the one-pass measure of the same
// units ended by a 0 unit (up to the first 0 unit of the input).
std::string Encode(const std::u16string& in) {
    const std::size_t n = qorva::utf::Utf8LengthOfUtf16(in.data(), in.size());
    std::unique_ptr<char[]> out(new char[n]);
    EXPECT_EQ(qorva::utf::Utf16ToUtf8(in.data(), in.size(), out.get(), n), n);
    const std::u16string text = in.substr(0, in.find(u'\0'));
    const qorva::utf::WideMeasure measure = qorva::utf::MeasureWideText(text.c_str());
    EXPECT_EQ(measure.units, text.size());
    EXPECT_EQ(measure.bytes, text.size() == in.size() ? n : qorva::utf::Utf8LengthOfUtf16(text.data(), text.size()));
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

// Runs each test on one level; skipped where the processor (or the build)
// lacks it.
class UtfLevels : public testing::TestWithParam<Level> {
protected:
    void SetUp() override {
        if (!qorva::utf::UseLevel(GetParam())) {
            GTEST_SKIP() << "no " << qorva::utf::LevelName(GetParam()) << " here";
        }
    }
    void TearDown() override { qorva::utf::UseLevel(qorva::utf::BestLevel()); }
};

INSTANTIATE_TEST_SUITE_P(Levels, UtfLevels,
                         testing::Values(Level::kScalar, Level::kSse2, Level::kSsse3, Level::kAvx, Level::kAvx2),
                         [](const testing::TestParamInfo<Level>& level) {
                             return std::string(qorva::utf::LevelName(level.param));
                         });

TEST_P(UtfLevels, EveryPieceAtEveryOffset) {
    for (const Piece& around : kBackgrounds) {
        // Enough characters to put the piece at each of the 32 byte offsets
        // of a block and past the end of the next.
        const std::size_t most = 72 / around.utf8.size() + 1;
        for (const Piece& piece : kPieces) {
            for (std::size_t before = 0; before <= most; ++before) {
                for (std::size_t after : {0u, 1u, 5u, 15u, 16u, 17u, 33u, 70u}) {
                    SCOPED_TRACE(std::string(piece.name) + " " + around.name + ": after " + std::to_string(before) +
                                 ", then " + std::to_string(after));
                    const std::string text = Repeat(around.utf8, before) + piece.utf8 + Repeat(around.utf8, after);
                    const std::u16string wide =
                        Repeat(around.utf16, before) + piece.utf16 + Repeat(around.utf16, after);
                    ASSERT_EQ(Decode(text), wide);
                    if (piece.utf16.find(u'\uFFFD') == std::u16string::npos) {
                        ASSERT_EQ(Encode(wide), text);
                    }
                }
            }
        }
    }
}

TEST_P(UtfLevels, LoneSurrogatesAtEveryOffset) {
    for (std::size_t before = 0; before <= 40; ++before) {
        for (const Piece& around : kBackgrounds) {
            for (char16_t lone : {u'\xD800', u'\xDBFF', u'\xDC00', u'\xDFFF'}) {
                for (std::size_t after : {0u, 1u, 20u}) {
                    const std::u16string in = Repeat(around.utf16, before) + lone + Repeat(around.utf16, after);
                    ASSERT_EQ(Encode(in), Repeat(around.utf8, before) + "\xEF\xBF\xBD" + Repeat(around.utf8, after))
                        << around.name << " " << before << " " << after;
                }
            }
        }
    }
}

TEST_P(UtfLevels, EmptyInput) {
    EXPECT_EQ(Decode(""), u"");
    EXPECT_EQ(Encode(u""), "");
}

// The texts of each length class (and one that mixes them) of about 64 KiB.
struct LongText {
    const char* name;
    std::string utf8;
};

std::vector<LongText> LongTexts() {
    const std::string mixed = "abc \xC3\xA9\xC3\xA8 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 "
                              "\xD0\xBF\xD1\x80\xD0\xB8 x\xE2\x82\xAC.";
    return {{"Ascii", Repeat("text", 16384)},
            {"TwoByte", Repeat("\xC3\xA9", 32768)},
            {"ThreeByte", Repeat("\xE4\xB8\xAD", 21845)},
            {"FourByte", Repeat("\xF0\x9F\x98\x80", 16384)},
            {"Mixed", Repeat(mixed, 65536 / mixed.size())}};
}

// Each vector level's own loops take long well-formed text of every class:
// all but the last few blocks go through them, not through the unit at a
// time code that would give the same results.
TEST_P(UtfLevels, VectorLoopsTakeLongText) {
    if (GetParam() == Level::kScalar) {
        GTEST_SKIP() << "no vector loops";
    }
    const std::size_t slack = 4 * 32; // the last blocks, through the padded copy
    for (const LongText& text : LongTexts()) {
        SCOPED_TRACE(text.name);
        const char* in = text.utf8.data();
        const std::size_t n = text.utf8.size();
        const std::u16string wide = Decode(text.utf8);
        const auto vector_share = [](const std::function<void()>& run) {
            qorva::utf::ResetVectorUnits();
            run();
            return qorva::utf::VectorUnits();
        };
        std::unique_ptr<char16_t[]> units(new char16_t[wide.size()]);
        EXPECT_GE(vector_share([&] { qorva::utf::MeasureUtf8(in, n); }) + slack, n) << "size query";
        EXPECT_GE(vector_share([&] { qorva::utf::CountUtf16OfValidUtf8(in, n); }) + slack, n) << "count";
        EXPECT_GE(vector_share([&] { qorva::utf::Utf8ToUtf16(in, n, units.get(), wide.size()); }) + slack, n)
            << "conversion";
        std::unique_ptr<char[]> bytes(new char[n]);
        EXPECT_GE(vector_share([&] { qorva::utf::Utf8LengthOfUtf16(wide.data(), wide.size()); }) + slack, wide.size())
            << "UTF-8 size query";
        EXPECT_GE(vector_share([&] { qorva::utf::Utf16ToUtf8(wide.data(), wide.size(), bytes.get(), n); }) + slack,
                  wide.size())
            << "UTF-16 conversion";
        EXPECT_GE(vector_share([&] { qorva::utf::MeasureWideText(wide.c_str()); }) + slack, wide.size())
            << "wide text measure";
    }
}

// Well-formed text of at least a block (32 bytes, for every level) goes
// through block steps alone, its last bytes too: whatever character the
// input's end cuts into the last block, and wherever.
TEST_P(UtfLevels, LastBytesTakeNoDetour) {
    if (GetParam() == Level::kScalar) {
        GTEST_SKIP() << "no vector loops";
    }
    for (const Piece& around : kBackgrounds) {
        for (std::size_t first = 0; first < 4; ++first) {
            for (std::size_t last = 0; last < 4; ++last) {
                for (std::size_t count = 1; first + count * around.utf8.size() + last <= 100; ++count) {
                    const std::string text =
                        std::string(first, 'a') + Repeat(around.utf8, count) + std::string(last, 'z');
                    if (text.size() < 32) {
                        continue;
                    }
                    SCOPED_TRACE(std::string(around.name) + ": " + std::to_string(first) + " + " +
                                 std::to_string(count) + " + " + std::to_string(last));
                    qorva::utf::ResetVectorUnits();
                    ASSERT_EQ(Decode(text),
                              std::u16string(first, u'a') + Repeat(around.utf16, count) + std::u16string(last, u'z'));
                    EXPECT_EQ(qorva::utf::BytesThrough(qorva::utf::Detour::kOffBlocks), 0u);
                }
            }
        }
    }
}

// Where a block breaks the rules well into the block, the characters before
// the broken one still go through the block step (on the levels with a byte
// shuffle): one character at a time takes only the wrong bytes and the
// character next to them. After each, the blocks start again right behind
// it, 12 bytes before the next.
TEST_P(UtfLevels, IllFormedBytesTakeOnlyTheirNeighbours) {
    if (GetParam() == Level::kScalar || GetParam() == Level::kSse2) {
        GTEST_SKIP() << "no byte shuffle";
    }
    const std::size_t errors = 64;
    for (const Piece& around : kBackgrounds) {
        for (const std::string wrong : {"\xFF", "\xE2\x82", "\x80"}) {
            const std::string text = Repeat(Repeat(around.utf8, 12 / around.utf8.size()) + wrong, errors);
            SCOPED_TRACE(std::string(around.name) + " " + std::to_string(wrong.size()));
            qorva::utf::ResetVectorUnits();
            qorva::utf::MeasureUtf8(text.data(), text.size());
            EXPECT_LE(qorva::utf::BytesThrough(qorva::utf::Detour::kOffBlocks),
                      errors * (around.utf8.size() + wrong.size()));
        }
    }
}

// Size queries of texts of several hundred thousand units, against the
// unit-at-a-time count: past any counter a vector loop keeps in its lanes.
TEST_P(UtfLevels, SizesOfVeryLongText) {
    const std::pair<std::string, std::size_t> kinds[] = {
        {"\xC3\xA9", 650000}, {"\xE4\xB8\xAD", 650000}, {"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z", 130000}};
    for (const auto& kind : kinds) {
        const std::string text = Repeat(kind.first, kind.second);
        bool ill_formed = false;
        const std::size_t units = qorva::utf::scalar::Utf8ToUtf16(reinterpret_cast<const unsigned char*>(text.data()),
                                                                  text.size(), nullptr, ill_formed);
        ASSERT_GT(units, 600000u);
        EXPECT_EQ(qorva::utf::MeasureUtf8(text.data(), text.size()).units, units);
        EXPECT_EQ(qorva::utf::CountUtf16OfValidUtf8(text.data(), text.size()), units);
        std::u16string wide(units, u'\0');
        qorva::utf::Utf8ToUtf16(text.data(), text.size(), &wide[0], units);
        EXPECT_EQ(qorva::utf::Utf8LengthOfUtf16(wide.data(), wide.size()), text.size());
        EXPECT_EQ(qorva::utf::MeasureWideText(wide.c_str()).bytes, text.size());
    }
}

} // namespace
