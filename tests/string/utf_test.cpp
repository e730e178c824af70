// The converter on every instruction-set level this processor has: every
// character class at every offset of the vector blocks, into buffers of
// exactly the queried size (on the heap, so that ASan sees an overrun); long
// texts that the vector loops themselves must take; and size queries of
// texts long enough to pass any counter a loop keeps.
#include "../../src/string/utf/scalar.h"
#include "../../src/string/utf/utf.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Room to spare: with exactly the room, a vector loop that wrote too much
// would stop for want of room and leave the rest to the unit-at-a-time code,
// which would hide the fault.
constexpr std::size_t kSpare = 100;

// Every conversion of UTF-8, which must agree: the exact size query and the
// conversion into that room (and into more); the cheap count and the
// conversion into that room, which must say where it is short.
std::u16string Decode(const std::string& in) {
    const qorva::utf::Utf8Measure measure = qorva::utf::MeasureUtf8(in.data(), in.size());
    const std::size_t n = measure.units;
    std::unique_ptr<char16_t[]> out(new char16_t[n]);
    EXPECT_EQ(qorva::utf::Utf8ToUtf16(in.data(), in.size(), out.get(), n), n);
    std::u16string decoded(out.get(), n);
    std::unique_ptr<char16_t[]> roomy(new char16_t[n + kSpare]);
    EXPECT_EQ(qorva::utf::Utf8ToUtf16(in.data(), in.size(), roomy.get(), n + kSpare), n);
    EXPECT_EQ(std::u16string(roomy.get(), n), decoded);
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

// The size query and the conversion (into that room and into more), and the
// one-pass measure of the same units ended by a 0 unit (up to the first 0
// unit of the input).
std::string Encode(const std::u16string& in) {
    const std::size_t n = qorva::utf::Utf8LengthOfUtf16(in.data(), in.size());
    std::unique_ptr<char[]> out(new char[n]);
    EXPECT_EQ(qorva::utf::Utf16ToUtf8(in.data(), in.size(), out.get(), n), n);
    std::unique_ptr<char[]> roomy(new char[n + kSpare]);
    EXPECT_EQ(qorva::utf::Utf16ToUtf8(in.data(), in.size(), roomy.get(), n + kSpare), n);
    EXPECT_EQ(std::string(roomy.get(), n), std::string(out.get(), n));
    const std::u16string text = in.substr(0, in.find(u'\0'));
    const qorva::utf::WideMeasure measure = qorva::utf::MeasureWideText(text.c_str());
    EXPECT_EQ(measure.units, text.size());
    EXPECT_EQ(measure.bytes, text.size() == in.size() ? n : qorva::utf::Utf8LengthOfUtf16(text.data(), text.size()));
    const bool all_ascii = std::all_of(text.begin(), text.end(), [](char16_t u) { return u < 0x80; });
    for (const std::size_t limit : {std::size_t{0}, text.size() / 2, text.size(), text.size() + 1}) {
        bool ascii = !all_ascii;
        const std::size_t length = qorva::utf::WideLengthUpTo(text.c_str(), limit, ascii);
        if (text.size() <= limit) {
            EXPECT_EQ(length, text.size()) << "limit " << limit;
            EXPECT_EQ(ascii, all_ascii) << "limit " << limit;
        } else {
            EXPECT_GT(length, limit) << "limit " << limit;
        }
    }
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
                         testing::Values(Level::kScalar, Level::kSse2, Level::kSsse3, Level::kAvx, Level::kAvx2,
                                         Level::kAvx512),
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

// Each lone surrogate alone, and after or before a unit of one byte (which
// puts it out of step with the pairs around it).
const std::pair<std::u16string, std::string> kLone[] = {
    {u"\xD800", "\xEF\xBF\xBD"}, {u"\xDBFF", "\xEF\xBF\xBD"},   {u"\xDC00", "\xEF\xBF\xBD"},
    {u"\xDFFF", "\xEF\xBF\xBD"}, {u"x\xDC00", "x\xEF\xBF\xBD"}, {u"\xD800x", "\xEF\xBF\xBDx"},
};

TEST_P(UtfLevels, LoneSurrogatesAtEveryOffset) {
    for (std::size_t before = 0; before <= 40; ++before) {
        for (const Piece& around : kBackgrounds) {
            for (const auto& lone : kLone) {
                for (std::size_t after : {0u, 1u, 20u}) {
                    const std::u16string in = Repeat(around.utf16, before) + lone.first + Repeat(around.utf16, after);
                    ASSERT_EQ(Encode(in), Repeat(around.utf8, before) + lone.second + Repeat(around.utf8, after))
                        << around.name << " " << before << " " << after;
                }
            }
        }
    }
}

// Pairs and lone surrogates at every offset of texts that end where a block
// of every level ends (at 32 or 64 units): there a loop finds the unit after
// each in the same block.
TEST_P(UtfLevels, SurrogatesInBlocksThatEndTheText) {
    for (const char16_t around : {u'a', u'\u00E9', u'\u4E2D'}) {
        for (const std::u16string& piece : {std::u16string(u"\U0001F600"), std::u16string(u"\xD800"),
                                            std::u16string(u"\xDC00"), std::u16string(u"\xDC00\xD800")}) {
            for (const std::size_t length : {32u, 64u}) {
                for (std::size_t before = 0; before + piece.size() <= length; ++before) {
                    const std::u16string in =
                        std::u16string(before, around) + piece + std::u16string(length - before - piece.size(), around);
                    std::string want(3 * length, '\0');
                    want.resize(qorva::utf::scalar::Utf16ToUtf8(in.data(), in.size(), &want[0]));
                    ASSERT_EQ(Encode(in), want) << static_cast<unsigned>(around) << " " << before << " " << length;
                }
            }
        }
    }
}

// A lone high and a lone low surrogate apart by every gap, so that the
// high one ends a block and the low one starts a later block after runs of
// each length class: a measure that carried the high one over the blocks in
// between would pair them.
TEST_P(UtfLevels, LoneHighThenLoneLowApart) {
    for (const Piece& around : kBackgrounds) {
        for (std::size_t before = 0; before <= 40; ++before) {
            for (std::size_t gap = 1; gap <= 40; ++gap) {
                const std::u16string in =
                    Repeat(around.utf16, before) + u'\xD800' + Repeat(around.utf16, gap) + u'\xDC00' + u"xyz";
                ASSERT_EQ(Encode(in), Repeat(around.utf8, before) + "\xEF\xBF\xBD" + Repeat(around.utf8, gap) +
                                          "\xEF\xBF\xBD" + "xyz")
                    << around.name << " " << before << " " << gap;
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
    bool pairs = false; // in UTF-16, blocks of whole pairs only
};

std::vector<LongText> LongTexts() {
    const std::string mixed = "abc \xC3\xA9\xC3\xA8 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 "
                              "\xD0\xBF\xD1\x80\xD0\xB8 x\xE2\x82\xAC.";
    return {{"Ascii", Repeat("text", 16384)},
            {"TwoByte", Repeat("\xC3\xA9", 32768)},
            {"ThreeByte", Repeat("\xE4\xB8\xAD", 21845)},
            {"FourByte", Repeat("\xF0\x9F\x98\x80", 16384), true},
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
        if (text.pairs) {
            qorva::utf::ResetVectorUnits();
            qorva::utf::Utf16ToUtf8(wide.data(), wide.size(), bytes.get(), n);
            EXPECT_GE(qorva::utf::PathUnits(qorva::utf::Path::kPairs) + slack, wide.size()) << "blocks of pairs";
        }
        EXPECT_GE(vector_share([&] { qorva::utf::MeasureWideText(wide.c_str()); }) + slack, wide.size())
            << "wide text measure";
        bool ascii = false;
        EXPECT_GE(vector_share([&] { qorva::utf::WideLengthUpTo(wide.c_str(), wide.size(), ascii); }) + slack,
                  wide.size())
            << "wide text length";
    }
}

// The conversion to UTF-8 takes the last units of input of a block or more
// as the block that ends with the input, in its vector loop and never
// through a padded copy; only input shorter than a block (8 units at the
// least on any level) is copied.
TEST_P(UtfLevels, LastUnitsComeFromTheInput) {
    if (GetParam() == Level::kScalar) {
        GTEST_SKIP() << "no vector loops";
    }
    struct Case {
        const char* name;
        std::u16string text;
        bool copied;
    };
    const Case cases[] = {
        {"ShortAscii", u"abcdefg", true},
        {"ShortPair", u"\U0001F600ab", true},
        {"AsciiPastABlock", Repeat(u"x", 33), false},
        {"TwoBytePastABlock", Repeat(u"\u00E9", 47), false},
        {"ThreeBytePastABlock", Repeat(u"\u4E2D", 70), false},
        {"PairEndingTheInput", Repeat(u"a", 40) + u"\U0001F600", false},
        {"MixedPastABlock", Repeat(u"a\u00E9\u4E2D\U0001F600", 9), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t n = qorva::utf::Utf8LengthOfUtf16(c.text.data(), c.text.size());
        std::unique_ptr<char[]> out(new char[n]);
        qorva::utf::ResetVectorUnits();
        EXPECT_EQ(qorva::utf::Utf16ToUtf8(c.text.data(), c.text.size(), out.get(), n), n);
        EXPECT_EQ(qorva::utf::VectorUnits(), c.text.size()) << "all in the vector loop";
        EXPECT_EQ(qorva::utf::PathUnits(qorva::utf::Path::kPadded), c.copied ? c.text.size() : 0u);
    }
}

// Where the room is one byte a unit, which only ASCII fits, the units of a
// block or more are narrowed without a look at their values; with more room,
// or less input, they are converted.
TEST_P(UtfLevels, AsciiInExactRoomIsNarrowed) {
    if (GetParam() == Level::kScalar) {
        GTEST_SKIP() << "no vector loops";
    }
    struct Case {
        const char* name;
        std::string text;
        std::size_t spare; // bytes of room past the size
        bool narrowed;
    };
    const Case cases[] = {
        {"PastABlock", std::string(33, 'x'), 0, true}, {"ManyBlocks", Repeat("ab", 500), 0, true},
        {"Blocks", std::string(64, 'q'), 0, true},     {"RoomToSpare", std::string(33, 'x'), 1, false},
        {"ShorterThanABlock", "abcdefg", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string wide(c.text.begin(), c.text.end());
        const std::size_t room = c.text.size() + c.spare;
        std::unique_ptr<char[]> out(new char[room]);
        qorva::utf::ResetVectorUnits();
        ASSERT_EQ(qorva::utf::Utf16ToUtf8(wide.data(), wide.size(), out.get(), room), c.text.size());
        EXPECT_EQ(std::string(out.get(), c.text.size()), c.text);
        EXPECT_EQ(qorva::utf::PathUnits(qorva::utf::Path::kNarrowed), c.narrowed ? wide.size() : 0u);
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

// Runs of three-byte characters (as in Chinese or Japanese text) go through
// their fixed step on the levels with a byte shuffle, in the conversion and
// in the exact size query, also where other characters break them up: a
// block of mostly long characters leads back into the step.
TEST_P(UtfLevels, ThreeByteTextTakesItsOwnStep) {
    if (GetParam() == Level::kScalar || GetParam() == Level::kSse2) {
        GTEST_SKIP() << "no byte shuffle";
    }
    struct Case {
        const char* name;
        std::string text;
        std::size_t percent; // of the bytes, at the least
    };
    const Case cases[] = {
        {"Run", Repeat("\xE4\xB8\xAD", 21845), 95},
        {"BrokenByAscii", Repeat(Repeat("\xE4\xB8\xAD", 100) + "a", 200), 50},
        {"BrokenByTwoByte", Repeat(Repeat("\xE6\x96\x87", 100) + "\xC3\xA9", 200), 50},
        {"BrokenByFourByte", Repeat(Repeat("\xE6\x96\x87", 100) + "\xF0\x9F\x98\x80", 200), 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string wide = Decode(c.text);
        std::unique_ptr<char16_t[]> out(new char16_t[wide.size()]);
        const auto through_step = [](const std::function<void()>& run) {
            qorva::utf::ResetVectorUnits();
            run();
            return qorva::utf::BytesThrough(qorva::utf::Detour::kThreeByteSteps);
        };
        const std::size_t least = c.text.size() * c.percent / 100;
        std::size_t got = 0;
        EXPECT_GE(
            through_step([&] { got = qorva::utf::Utf8ToUtf16(c.text.data(), c.text.size(), out.get(), wide.size()); }),
            least)
            << "conversion";
        ASSERT_EQ(got, wide.size());
        EXPECT_EQ(std::u16string(out.get(), wide.size()), wide);
        EXPECT_GE(through_step([&] { qorva::utf::MeasureUtf8(c.text.data(), c.text.size()); }), least) << "size query";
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
