// The converter on every instruction-set level this processor has, and on the
// modelled AVX-512 loops where it has no AVX-512: every character class at
// every offset of the vector blocks, texts cut at every length, long and
// random texts, into buffers of exactly the queried size (on the heap, so
// that ASan sees an overrun), against the expected units or the
// unit-at-a-time code; and the guard that the vector loops do the work.
#include "utf_levels.h"

#include "../../src/string/utf/level_table.h"
#include "../../src/string/utf/scalar.h"
#include "../../src/string/utf/utf.h"

#include <qorva.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QORVA_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QORVA_TEST_ASAN 1
#endif
#if defined(QORVA_TEST_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace {

namespace utf = qorva::utf;
using qorva_test::Decode;
using qorva_test::Encode;
using qorva_test::Repeat;
using qorva_test::ScalarDecode;
using qorva_test::ScalarEncode;
using qorva_test::UtfLevels;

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
    {"Zero", std::string(1, '\0'), std::u16string(1, u'\0')},
    {"CutThree", "\xE2\x82", u"\uFFFD"},
    {"CutFour", "\xF1\x80\x80", u"\uFFFD"},
    {"LoneContinuation", "\x80", u"\uFFFD"},
    {"OverlongTwo", "\xC0\x80", u"\uFFFD\uFFFD"},
    {"OverlongThree", "\xE0\x9F\xBF", u"\uFFFD\uFFFD\uFFFD"},
    {"Surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"AboveMax", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"NoLead", "\xF5\x80\xFF", u"\uFFFD\uFFFD\uFFFD"},
    // After the replacements the loop starts again; F4 must not count as a
    // lead left open when the input ends soon after.
    {"LeadsReplaced", "\xD7\xF4\xC6\xBE", u"\uFFFD\uFFFD\u01BE"},
    // The edges of the three-byte range, which a run of three-byte
    // characters must leave to the rules.
    {"FirstThreeByte", "\xE0\xA0\x80", u"\u0800"},
    {"LastBeforeSurrogates", "\xED\x9F\xBF", u"\uD7FF"},
    {"LastThreeByte", "\xEF\xBF\xBF", u"\uFFFF"},
};

// The text around each piece: one character repeated, so that the piece
// meets every block edge in runs of each length class, and a mix of all.
const Piece kBackgrounds[] = {
    {"InAscii", "a", u"a"},
    {"InTwoByte", "\xC3\xA9", u"\u00E9"},
    {"InThreeByte", "\xE4\xB8\xAD", u"\u4E2D"},
    {"InFourByte", "\xF0\x9F\x98\x80", u"\U0001F600"},
    {"InMixed", "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", u"a\u00E9\u4E2D\U0001F600"},
};

const std::string kMixed = "abc \xC3\xA9\xC3\xA8 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 \xD0\xBF\xD1\x80\xD0\xB8 "
                           "x\xE2\x82\xAC. \xF4\x8F\xBF\xBF\x7F\xDF\xBF\xEF\xBF\xBF";

TEST_P(UtfLevels, EveryPieceAtEveryOffset) {
    for (const Piece& around : kBackgrounds) {
        // Enough characters to put the piece at each byte offset of a block
        // and past the end of the next.
        const std::size_t most = (2 * Block() + 8) / around.utf8.size() + 1;
        for (const Piece& piece : kPieces) {
            for (std::size_t before = 0; before <= most; ++before) {
                for (const std::size_t after : {0u, 1u, 5u, 15u, 16u, 17u, 33u, 63u, 64u, 65u, 130u}) {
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

// The units at the edges of UTF-8's lengths, with their bytes.
const Piece kEdges[] = {
    {"LastOneByte", "\x7F", u"\x7F"},
    {"FirstTwoByte", "\xC2\x80", u"\x80"},
    {"LastTwoByte", "\xDF\xBF", u"\u07FF"},
    {"FirstThreeByte", "\xE0\xA0\x80", u"\u0800"},
    {"LastThreeByte", "\xEF\xBF\xBF", u"\uFFFF"},
    {"FirstPair", "\xF0\x90\x80\x80", u"\U00010000"},
    {"LastPair", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
};
constexpr std::size_t kBmpEdges = 5; // the first ones, a unit each

// Each edge unit at every lane of the first words of four units, among
// units of each length class; and every word of four edge units: the code
// that encodes a word at a time counts each unit's bytes from its value.
TEST_P(UtfLevels, EdgeUnitsAtEveryLaneOfAWord) {
    for (const Piece& around : kBackgrounds) {
        for (const Piece& edge : kEdges) {
            for (std::size_t before = 0; before < 12; ++before) {
                const std::u16string in = Repeat(around.utf16, before) + edge.utf16 + Repeat(around.utf16, 12);
                ASSERT_EQ(Encode(in), Repeat(around.utf8, before) + edge.utf8 + Repeat(around.utf8, 12))
                    << edge.name << " " << around.name << ": after " << before;
            }
        }
    }
    for (std::size_t a = 0; a < kBmpEdges; ++a) {
        for (std::size_t b = 0; b < kBmpEdges; ++b) {
            for (std::size_t c = 0; c < kBmpEdges; ++c) {
                for (std::size_t d = 0; d < kBmpEdges; ++d) {
                    const Piece* word[] = {&kEdges[a], &kEdges[b], &kEdges[c], &kEdges[d]};
                    std::u16string units;
                    std::string bytes;
                    for (const Piece* edge : word) {
                        units += edge->utf16;
                        bytes += edge->utf8;
                    }
                    for (std::size_t before = 0; before < 4; ++before) {
                        ASSERT_EQ(Encode(std::u16string(before, u'x') + units + u"xxxxxxxx"),
                                  std::string(before, 'x') + bytes + "xxxxxxxx")
                            << word[0]->name << " " << word[1]->name << " " << word[2]->name << " " << word[3]->name
                            << ", after " << before;
                    }
                }
            }
        }
    }
}

// Texts of more than 128 units (past the short-text route of the strings)
// of ASCII with one edge unit in every 64 bytes, at each place of them, so
// that every block of every level holds one: the scans that take a block of
// ASCII at once must see it. Through the converter's entries and the
// string's wide entries.
TEST_P(UtfLevels, EdgeUnitsInEveryBlockOfLongText) {
    using Kestrane::Platform::QORVA::QORVAInfoString;
    using Kestrane::Platform::QORVA::QORVAWideChar;
    constexpr std::size_t kStretch = 32; // units of 64 bytes
    for (const Piece& edge : kEdges) {
        for (std::size_t at = 0; at < kStretch; ++at) {
            SCOPED_TRACE(std::string(edge.name) + " at " + std::to_string(at) + " of every 64 bytes");
            std::u16string units;
            std::string bytes;
            while (units.size() < 10 * kStretch) {
                if (units.size() % kStretch == at) {
                    units += edge.utf16; // a pair at the last place runs into the next 64 bytes
                    bytes += edge.utf8;
                } else {
                    units += u'a';
                    bytes += 'a';
                }
            }
            EXPECT_EQ(Encode(units), bytes);
            EXPECT_EQ(utf::MeasureWideText(units.c_str()).bytes, bytes.size());
            // The string's wide entries take QORVAWideChar (wchar_t on
            // Windows, where they convert with the system's converter).
            const std::basic_string<QORVAWideChar> wide(units.begin(), units.end());
            const QORVAInfoString made(wide.c_str());
            EXPECT_STREQ(made.c_str(), bytes.c_str()) << "the wide constructor";
            QORVAInfoString set("before");
            set.SetStringW(wide.c_str());
            EXPECT_STREQ(set.c_str(), bytes.c_str()) << "SetStringW";
            EXPECT_EQ(std::basic_string<QORVAWideChar>(set.c_strw()), wide) << "c_strw";
            if (HasFailure()) {
                return;
            }
        }
    }
}

// Every prefix and suffix of a mixed text: characters cut at each byte, and
// pairs cut between their halves; the empty text among them.
TEST_P(UtfLevels, EveryLength) {
    const std::string text = Repeat(kMixed, 5);
    const std::u16string units = ScalarDecode(text);
    for (std::size_t n = 0; n <= 200; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(Decode(text.substr(0, n)), ScalarDecode(text.substr(0, n)));
        ASSERT_EQ(Decode(text.substr(n)), ScalarDecode(text.substr(n)));
        const std::u16string head = units.substr(0, n);
        const std::u16string tail = units.substr(n < units.size() ? n : units.size());
        ASSERT_EQ(Encode(head), ScalarEncode(head));
        ASSERT_EQ(Encode(tail), ScalarEncode(tail));
    }
}

// Each lone surrogate alone, and after or before a unit of one byte (which
// puts it out of step with the pairs around it).
const std::pair<std::u16string, std::string> kLone[] = {
    {u"\xD800", "\xEF\xBF\xBD"}, {u"\xDBFF", "\xEF\xBF\xBD"},   {u"\xDC00", "\xEF\xBF\xBD"},
    {u"\xDFFF", "\xEF\xBF\xBD"}, {u"x\xDC00", "x\xEF\xBF\xBD"}, {u"\xD800x", "\xEF\xBF\xBDx"},
};

TEST_P(UtfLevels, LoneSurrogatesAtEveryOffset) {
    for (std::size_t before = 0; before <= Block() + 8; ++before) {
        for (const Piece& around : kBackgrounds) {
            for (const auto& lone : kLone) {
                for (const std::size_t after : {0u, 1u, 20u}) {
                    const std::u16string in = Repeat(around.utf16, before) + lone.first + Repeat(around.utf16, after);
                    ASSERT_EQ(Encode(in), Repeat(around.utf8, before) + lone.second + Repeat(around.utf8, after))
                        << around.name << " " << before << " " << after;
                }
            }
        }
    }
}

// Pairs and lone surrogates at every offset among units of one length
// class, in texts that end where a block ends too: the loop finds the unit
// after a block's last in the next block, or in none after the input's last.
TEST_P(UtfLevels, SurrogatesAtEveryOffset) {
    const std::u16string pieces[] = {u"\U0001F600",        u"\xD800", u"\xDBFF", u"\xDC00", u"\xDFFF", u"\xDC00\xD800",
                                     u"\xD800\xD800\xDC00"};
    const std::size_t units = Block() / 2;
    for (const char16_t around : {u'a', u'\u00E9', u'\u4E2D'}) {
        for (const std::u16string& piece : pieces) {
            for (std::size_t before = 0; before <= 2 * units + 6; ++before) {
                const std::size_t to_end = (units - (before + piece.size()) % units) % units; // of the block
                for (const std::size_t after :
                     {std::size_t{0}, std::size_t{1}, std::size_t{33}, to_end, to_end + units}) {
                    const std::u16string in = std::u16string(before, around) + piece + std::u16string(after, around);
                    ASSERT_EQ(Encode(in), ScalarEncode(in))
                        << static_cast<unsigned>(around) << ": after " << before << ", then " << after;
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

// The texts of each length class, and one that mixes them, of about 64 KiB.
std::vector<std::pair<const char*, std::string>> LongTexts() {
    return {{"Ascii", Repeat("text", 16384)},
            {"TwoByte", Repeat("\xC3\xA9", 32768)},
            {"ThreeByte", Repeat("\xE4\xB8\xAD", 21845)},
            {"FourByte", Repeat("\xF0\x9F\x98\x80", 16384)},
            {"Mixed", Repeat(kMixed, 65536 / kMixed.size())}};
}

// Long texts of each class, and of random characters, bytes and units (a
// fixed sequence), which the loops take block after block.
TEST_P(UtfLevels, LongAndRandomTexts) {
    std::uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    std::string random_utf8;
    std::u16string random_utf16;
    while (random_utf8.size() < 20000) {
        const std::uint32_t r = next();
        if (r % 16 == 0) {
            random_utf8 += static_cast<char>(next() & 0xFF); // any byte, often ill-formed
        } else {
            random_utf8 += kPieces[r % 4].utf8;
        }
        random_utf16 += static_cast<char16_t>(r % 3 == 0 ? 0xD800 + next() % 0x800 : next() % 0x10000);
    }
    auto texts = LongTexts();
    texts.emplace_back("Random", random_utf8);
    for (const auto& text : texts) {
        SCOPED_TRACE(text.first);
        const std::u16string units = Decode(text.second);
        ASSERT_EQ(units, ScalarDecode(text.second));
        ASSERT_EQ(Encode(units), ScalarEncode(units));
    }
    SCOPED_TRACE("random units");
    ASSERT_EQ(Encode(random_utf16), ScalarEncode(random_utf16));
}

// Each of the level's vector loops takes long well-formed text of every
// class: all but the last few blocks go through it, not through the unit at
// a time code that would give the same results. The count comes from where
// each conversion returns.
TEST_P(UtfLevels, VectorLoopsTakeLongText) {
    if (!HasVectorLoops()) {
        GTEST_SKIP() << "no vector loops";
    }
    const std::size_t slack = 4 * Block();
    const auto vector_share = [](const std::function<void()>& run) {
        utf::ResetVectorUnits();
        run();
        return utf::VectorUnits();
    };
    for (const auto& text : LongTexts()) {
        SCOPED_TRACE(text.first);
        const char* in = text.second.data();
        const std::size_t n = text.second.size();
        const std::u16string wide = ScalarDecode(text.second);
        std::unique_ptr<char16_t[]> units(new char16_t[wide.size()]);
        EXPECT_GE(vector_share([&] { utf::MeasureUtf8(in, n); }) + slack, n) << "size query";
        EXPECT_GE(vector_share([&] { utf::CountUtf16OfValidUtf8(in, n); }) + slack, n) << "count";
        EXPECT_GE(vector_share([&] { utf::Utf8ToUtf16(in, n, units.get(), wide.size()); }) + slack, n) << "conversion";
        std::unique_ptr<char[]> bytes(new char[n + 1]);
        // With a byte to spare: a room of one byte a unit is narrowed.
        EXPECT_GE(vector_share([&] { utf::Utf16ToUtf8(wide.data(), wide.size(), bytes.get(), n + 1); }) + slack,
                  wide.size())
            << "UTF-16 conversion";
        EXPECT_GE(vector_share([&] { utf::MeasureWideText(wide.c_str()); }) + slack, wide.size())
            << "wide text measure";
        std::unique_ptr<char[]> room(new char[3 * wide.size()]);
        EXPECT_GE(vector_share([&] { utf::ShortWideToUtf8(wide.c_str(), wide.size(), room.get()); }) + slack,
                  wide.size())
            << "short wide text";
    }
    // The ASCII text in a room of one byte a unit: narrowed.
    const std::u16string ascii(4096, u'x');
    std::unique_ptr<char[]> bytes(new char[ascii.size()]);
    EXPECT_GE(vector_share([&] { utf::Utf16ToUtf8(ascii.data(), ascii.size(), bytes.get(), ascii.size()); }) + slack,
              ascii.size())
        << "narrowing";
}

// A room of one byte a unit is narrowed without a look at the units: text
// that is not ASCII comes out wrong, but nothing is written past the room
// (the bytes after it, on every length up to a few blocks, stay as they
// were).
TEST_P(UtfLevels, NarrowingStaysInTheRoom) {
    for (const Piece& background : kBackgrounds) {
        SCOPED_TRACE(background.name);
        for (std::size_t n = 1; n <= 3 * Block() + 1; ++n) {
            std::u16string text;
            while (text.size() < n) {
                text += background.utf16;
            }
            text.resize(n);
            constexpr std::size_t kGuard = 64;
            std::vector<char> out(n + kGuard, 'Z');
            utf::Utf16ToUtf8(text.data(), n, out.data(), n);
            EXPECT_EQ(std::string(out.begin() + static_cast<std::ptrdiff_t>(n), out.end()), std::string(kGuard, 'Z'))
                << "length " << n;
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
        const std::u16string wide = ScalarDecode(text);
        ASSERT_GT(wide.size(), 600000u);
        EXPECT_EQ(utf::MeasureUtf8(text.data(), text.size()).units, wide.size());
        EXPECT_EQ(utf::CountUtf16OfValidUtf8(text.data(), text.size()), wide.size());
        EXPECT_EQ(utf::Utf8LengthOfUtf16(wide.data(), wide.size()), text.size());
        EXPECT_EQ(utf::MeasureWideText(wide.c_str()).bytes, text.size());
    }
}

#if defined(QORVA_TEST_ASAN)
// The first poisoned byte of the stack up to 16 KiB below the caller's
// frame, where the frames of the calls it made lay; null where none is. A
// frame that returns leaves none behind. Unchecked itself, and without a
// frame that the sanitizer would poison.
__attribute__((noinline, no_sanitize("address"))) const void* PoisonedStackBelowCaller() {
    constexpr std::size_t kBelow = 16384;
    char* const frame = static_cast<char*>(__builtin_frame_address(0));
    return __asan_region_is_poisoned(frame - kBelow, kBelow);
}
#endif

// The wide scans read aligned blocks past the terminator, which the
// sanitizers are told to let pass: that leaves no poisoned stack behind,
// where a later call's frame would meet a false report.
TEST_P(UtfLevels, WideScansLeaveNoPoisonedStack) {
#if !defined(QORVA_TEST_ASAN)
    GTEST_SKIP() << "not an AddressSanitizer build";
#else
    ASSERT_EQ(PoisonedStackBelowCaller(), nullptr) << "before the scans";
    const std::u16string texts[] = {u"", u"short", Repeat(u"a\u00E9\u4E2D\U0001F600", 3),
                                    Repeat(u"a\u00E9\u4E2D\U0001F600", 60), Repeat(u"x", 300)};
    for (const std::u16string& text : texts) {
        SCOPED_TRACE(text.size());
        const std::unique_ptr<char[]> out(new char[3 * text.size() + 3]);
        utf::MeasureWideText(text.c_str());
        EXPECT_EQ(PoisonedStackBelowCaller(), nullptr) << "after the measure";
        utf::ShortWideToUtf8(text.c_str(), text.size() + 1, out.get());
        EXPECT_EQ(PoisonedStackBelowCaller(), nullptr) << "after the short text's conversion";
    }
#endif
}

// The instruction sets of a level's list, one by one.
std::vector<std::string> Names(const char* list) {
    std::vector<std::string> names;
    for (std::string rest = list; !rest.empty();) {
        const std::size_t comma = rest.find(',');
        names.push_back(rest.substr(0, comma));
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
    }
    return names;
}

// The one instruction set a stand-in processor lacks ("" for none).
std::string g_lacking;
bool StandInHas(const char* name) {
    return g_lacking != name;
}

// A level runs only on a processor with every instruction set its loops
// are compiled for: with any one of them missing, its check says no; with
// all of them, yes. And the check knows each name the lists use (else it
// would never run the level).
TEST(UtfLevelChecks, EachLevelAsksForEveryInstructionSetItIsCompiledFor) {
    for (const utf::Level level : utf::kLevels) {
        SCOPED_TRACE(utf::LevelName(level));
        const char* target = utf::LevelTarget(level);
        if (target == nullptr) {
            EXPECT_NE(level, utf::Level::kScalar);
            g_lacking.clear();
            EXPECT_FALSE(utf::LevelRuns(level, StandInHas)) << "a level this build lacks";
            continue;
        }
        g_lacking.clear();
        EXPECT_TRUE(utf::LevelRuns(level, StandInHas)) << "with every instruction set of " << target;
        for (const std::string& name : Names(target)) {
            EXPECT_TRUE(utf::InstructionSetKnown(name.c_str())) << name;
            g_lacking = name;
            EXPECT_FALSE(utf::LevelRuns(level, StandInHas)) << "without " << name << " of " << target;
        }
    }
    g_lacking.clear();
    EXPECT_FALSE(utf::InstructionSetKnown("avx512vl"));
    EXPECT_FALSE(utf::ProcessorHas("no such set"));
}

// Each level's row holds that level's name and loops: loops compiled for the
// instruction set the level is named after, which take its block. A row out
// of place would run another level's loops under its name.
TEST(UtfLevelChecks, EachLevelHasItsOwnRow) {
    struct Row {
        utf::Level level;
        const char* name;
        const char* set; // in the loops' target list
        std::size_t block;
    };
    const Row rows[] = {{utf::Level::kScalar, "scalar", "", 0},
                        {utf::Level::kSsse3, "ssse3", "ssse3", 16},
                        {utf::Level::kAvx2, "avx2", "avx2", 32},
                        {utf::Level::kAvx512, "avx512", "avx512vbmi2", 64}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(utf::LevelName(row.level), row.name);
        if (const char* target = utf::LevelTarget(row.level)) {
            EXPECT_NE(std::string(target).find(row.set), std::string::npos) << target;
        }
        if (utf::UseLevel(row.level)) {
            EXPECT_EQ(utf::CurrentLoops().block, row.block);
        }
    }
    utf::UseLevel(utf::DefaultLevel());
}

} // namespace
