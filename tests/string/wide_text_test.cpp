// The wide (UTF-16) side of strings. The same table runs on Linux (the
// library's converter) and on Windows (the system's): valid text converts
// exactly on both; for ill-formed text the number of U+FFFD is the
// platform's choice, so Windows is checked for "replaced, neighbours kept".
#include <qorva.h>

#include "../support/alloc_counter.h"
#include "../support/test_strings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using Kestrane::Platform::QORVA::QORVAInfoString;
using Kestrane::Platform::QORVA::QORVAWideChar;
using qorva_test::OptText;
using qorva_test::Text;
using Wide = std::basic_string<QORVAWideChar>;

Wide W(std::initializer_list<unsigned> units) {
    Wide w;
    for (unsigned u : units) {
        w.push_back(static_cast<QORVAWideChar>(u));
    }
    return w;
}

#if defined(_WIN32)
constexpr bool kExactReplacement = false;
#else
constexpr bool kExactReplacement = true;
#endif

struct Utf8Case {
    const char* name;
    std::string utf8; // between "a" and "b" in the test
    Wide utf16;       // exact, where the conversion is fixed
    bool ill_formed;
};

const Utf8Case kUtf8Cases[] = {
    {"Ascii", "xyz", W({'x', 'y', 'z'}), false},
    {"LastOneByte", "\x7F", W({0x7F}), false},
    {"FirstTwoByte", "\xC2\x80", W({0x80}), false},
    {"EAcute", "\xC3\xA9", W({0xE9}), false},
    {"LastTwoByte", "\xDF\xBF", W({0x7FF}), false},
    {"FirstThreeByte", "\xE0\xA0\x80", W({0x800}), false},
    {"BeforeSurrogates", "\xED\x9F\xBF", W({0xD7FF}), false},
    {"AfterSurrogates", "\xEE\x80\x80", W({0xE000}), false},
    {"LastThreeByte", "\xEF\xBF\xBF", W({0xFFFF}), false},
    {"FirstFourByte", "\xF0\x90\x80\x80", W({0xD800, 0xDC00}), false},
    {"Emoji", "\xF0\x9F\x98\x80", W({0xD83D, 0xDE00}), false},
    {"LastScalar", "\xF4\x8F\xBF\xBF", W({0xDBFF, 0xDFFF}), false},
    {"LoneContinuation", "\x80", W({0xFFFD}), true},
    {"TwoContinuations", "\x80\xBF", W({0xFFFD, 0xFFFD}), true},
    {"TruncatedTwoByte", "\xC3", W({0xFFFD}), true},
    {"TruncatedThreeByte", "\xE2\x82", W({0xFFFD}), true},
    {"TruncatedFourByte", "\xF0\x9F\x98", W({0xFFFD}), true},
    {"OverlongC0", "\xC0\x80", W({0xFFFD, 0xFFFD}), true},
    {"OverlongC1", "\xC1\xBF", W({0xFFFD, 0xFFFD}), true},
    {"OverlongThreeByte", "\xE0\x80\x80", W({0xFFFD, 0xFFFD, 0xFFFD}), true},
    {"OverlongFourByte", "\xF0\x80\x80\x80", W({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}), true},
    {"EncodedHighSurrogate", "\xED\xA0\x80", W({0xFFFD, 0xFFFD, 0xFFFD}), true},
    {"EncodedLowSurrogate", "\xED\xBF\xBF", W({0xFFFD, 0xFFFD, 0xFFFD}), true},
    {"AboveMaxF490", "\xF4\x90\x80\x80", W({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}), true},
    {"TruncatedF4", "\xF4\x80\x80", W({0xFFFD}), true},
    {"F5", "\xF5\x80", W({0xFFFD, 0xFFFD}), true},
    {"FF", "\xFF", W({0xFFFD}), true},
    {"FE", "\xFE\xFE", W({0xFFFD, 0xFFFD}), true},
};

class WideFromNarrow : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(WideFromNarrow, ConvertsTheNarrowText) {
    const Utf8Case& c = GetParam();
    const QORVAInfoString s(("a" + c.utf8 + "b").c_str());
    ASSERT_NE(s.c_strw(), nullptr);
    const Wide got(s.c_strw());
    EXPECT_EQ(Text(s), OptText("a" + c.utf8 + "b")) << "the narrow text keeps its bytes";
    if (!c.ill_formed || kExactReplacement) {
        EXPECT_EQ(got, W({'a'}) + c.utf16 + W({'b'}));
    } else {
        ASSERT_GE(got.size(), 3u);
        EXPECT_EQ(got.front(), 'a');
        EXPECT_EQ(got.back(), 'b');
        EXPECT_EQ(got.substr(1, got.size() - 2).find_first_not_of(static_cast<QORVAWideChar>(0xFFFD)), Wide::npos);
    }
    if (!c.ill_formed) {
        // Valid text goes through the wide side and back unchanged.
        QORVAInfoString back(s.c_strw());
        EXPECT_EQ(Text(back), Text(s));
        QORVAInfoString copy(s);
        copy.SetStringW(copy.c_strw());
        EXPECT_EQ(Text(copy), Text(s));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WideFromNarrow, ::testing::ValuesIn(kUtf8Cases), qorva_test::CaseName());

struct Utf16Case {
    const char* name;
    Wide utf16;
    std::string utf8;
};

const Utf16Case kUtf16Cases[] = {
    {"Abc", W({'a', 'b', 'c'}), "abc"},
    {"EAcute", W({0xE9}), "\xC3\xA9"},
    {"Last2Byte", W({0x7FF}), "\xDF\xBF"},
    {"LastBmp", W({0xFFFF}), "\xEF\xBF\xBF"},
    {"SurrogatePair", W({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80"},
    {"LastScalar", W({0xDBFF, 0xDFFF}), "\xF4\x8F\xBF\xBF"},
    {"LoneHigh", W({'x', 0xD800, 'y'}), "x\xEF\xBF\xBDy"},
    {"LoneLow", W({'x', 0xDC00, 'y'}), "x\xEF\xBF\xBDy"},
    {"HighAtEnd", W({'x', 0xDBFF}), "x\xEF\xBF\xBD"},
    {"TwoHighsThenLow", W({0xD800, 0xD800, 0xDC00}), "\xEF\xBF\xBD\xF0\x90\x80\x80"},
    {"LowThenHigh", W({0xDC00, 0xD800}), "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"EmbeddedZero", W({'a', 0, 'b'}), "a"},
};

class NarrowFromWide : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(NarrowFromWide, ConstructorAndSetStringWConvert) {
    const Utf16Case& c = GetParam();
    const QORVAInfoString constructed(c.utf16.c_str());
    EXPECT_EQ(Text(constructed), OptText(c.utf8));
    EXPECT_EQ(constructed.length(), static_cast<int>(c.utf8.size()));
    for (const char* before : {static_cast<const char*>(nullptr), "", "previous text that is rather long"}) {
        QORVAInfoString s(before);
        s.SetStringW(c.utf16.c_str());
        EXPECT_EQ(Text(s), OptText(c.utf8));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, NarrowFromWide, ::testing::ValuesIn(kUtf16Cases), qorva_test::CaseName());

TEST(WideText, NullAndEmpty) {
    const QORVAWideChar zero[] = {0};
    QORVAInfoString null(static_cast<const QORVAWideChar*>(nullptr));
    EXPECT_EQ(null.c_str(), nullptr);
    EXPECT_EQ(null.c_strw(), nullptr);
    EXPECT_EQ(static_cast<const QORVAWideChar*>(null), nullptr);
    EXPECT_TRUE(null.empty());
    QORVAInfoString text("x");
    text.SetStringW(nullptr);
    EXPECT_EQ(text.c_str(), nullptr);

    const QORVAInfoString empty(zero);
    EXPECT_EQ(Text(empty), OptText(""));
    ASSERT_NE(empty.c_strw(), nullptr);
    EXPECT_EQ(empty.c_strw()[0], 0);
    QORVAInfoString set("x");
    set.SetStringW(zero);
    EXPECT_EQ(Text(set), OptText(""));
}

TEST(WideText, ReadsAreCachedUntilTheNextWrite) {
    QORVAInfoString s("x");
    const QORVAWideChar* first = s.c_strw();
    EXPECT_EQ(Wide(first), W({'x'}));
    {
        qorva_test::NoAllocationScope no_alloc;
        EXPECT_EQ(s.c_strw(), first) << "a second read converts nothing";
        EXPECT_EQ(static_cast<const QORVAWideChar*>(s), first);
    }
    s.SetString("y");
    EXPECT_EQ(Wide(s.c_strw()), W({'y'}));
    s.SetStringW(W({'z', 0xE9}).c_str());
    EXPECT_EQ(Wide(s.c_strw()), W({'z', 0xE9}));
    s.append(QORVAInfoString("!"));
    EXPECT_EQ(Wide(s.c_strw()), W({'z', 0xE9, '!'}));
    // Appends that fit the body's room (left by a longer text) as well as
    // those that grow it.
    s.SetString("a text that leaves the body room");
    s.SetString("ab");
    EXPECT_EQ(Wide(s.c_strw()), W({'a', 'b'}));
    s.append(QORVAInfoString("c"));
    EXPECT_EQ(Wide(s.c_strw()), W({'a', 'b', 'c'}));
    s += QORVAInfoString("d");
    EXPECT_EQ(Wide(s.c_strw()), W({'a', 'b', 'c', 'd'}));
    s = QORVAInfoString("copy");
    EXPECT_EQ(Wide(s.c_strw()), W({'c', 'o', 'p', 'y'}));
    QORVAInfoString other("other");
    s = other;
    EXPECT_EQ(Wide(s.c_strw()), W({'o', 't', 'h', 'e', 'r'}));
}

TEST(WideText, ConvertsOncePerText) {
    // A mark written into the cache stays until the text changes: later
    // reads hand out the cache as it is, without converting again.
    QORVAInfoString s("mark");
    QORVAWideChar* cache = const_cast<QORVAWideChar*>(s.c_strw());
    cache[0] = 'M';
    EXPECT_EQ(Wide(s.c_strw()), W({'M', 'a', 'r', 'k'}));
    EXPECT_EQ(Wide(static_cast<const QORVAWideChar*>(s)), W({'M', 'a', 'r', 'k'}));
    s.SetString("mark");
    EXPECT_EQ(Wide(s.c_strw()), W({'m', 'a', 'r', 'k'})) << "a write empties the cache";
}

TEST(WideText, CopiesStartEmptyMovesCarryTheCache) {
    QORVAInfoString s("\xC3\xA9t\xC3\xA9");
    QORVAWideChar* cache = const_cast<QORVAWideChar*>(s.c_strw());
    cache[1] = 'T'; // a mark that only the cache holds
    const Wide converted = W({0xE9, 't', 0xE9});
    const std::int64_t before_copy = qorva_test::TotalAllocations();
    QORVAInfoString copy(s);
    EXPECT_EQ(qorva_test::TotalAllocations() - before_copy, 1) << "the body only, no cache";
    EXPECT_EQ(Wide(copy.c_strw()), converted) << "converted from the text, not copied";
    QORVAInfoString assigned("a text with room for the other");
    (void)assigned.c_strw();
    assigned = s;
    EXPECT_EQ(Wide(assigned.c_strw()), converted);
    QORVAInfoString moved(std::move(s));
    qorva_test::NoAllocationScope no_alloc;
    EXPECT_EQ(moved.c_strw(), cache) << "the move target reads without converting";
    EXPECT_EQ(Wide(moved.c_strw()), W({0xE9, 'T', 0xE9}));
}

TEST(WideText, SetStringWFromOwnCache) {
    const std::string tail = " and a text long enough for the heap";
    QORVAInfoString s(("\xF0\x9F\x98\x80" + tail).c_str());
    s.SetStringW(s.c_strw());
    EXPECT_EQ(Text(s), OptText("\xF0\x9F\x98\x80" + tail));
    s.SetStringW(s.c_strw() + 2); // past the surrogate pair
    EXPECT_EQ(Text(s), OptText(tail));
    s.SetStringW(s.c_strw() + 1);
    EXPECT_EQ(Text(s), OptText(tail.substr(1)));
}

TEST(WideText, EmptyTextNeverConverts) {
    QORVAInfoString s("");
    qorva_test::NoAllocationScope no_alloc;
    ASSERT_NE(s.c_strw(), nullptr);
    EXPECT_EQ(s.c_strw()[0], 0);
}

// Cut texts: whole characters, then the first bytes (or units) of one more,
// then what follows. Every conversion runs into storage that still holds
// U+4141 units (and their UTF-8 bytes) from an earlier, longer text, so a
// unit or byte from outside the conversion shows up as such.
struct Char {
    std::string utf8;
    Wide utf16;
};

const Char kCutText[] = {
    {"a", W({'a'})},
    {"\xC3\xA9", W({0xE9})},
    {"\xE2\x82\xAC", W({0x20AC})},
    {"\xF0\x9F\x98\x80", W({0xD83D, 0xDE00})},
    {"\xC3\xA9", W({0xE9})},
    {"\xF4\x8F\xBF\xBF", W({0xDBFF, 0xDFFF})},
    {"\xEF\xBF\xBF", W({0xFFFF})},
    {"z", W({'z'})},
};
const Char kFollowers[] = {{"", W({})}, {"b", W({'b'})}, {"\xC3\xA9", W({0xE9})}, {"\xE2\x82\xAC", W({0x20AC})}};

template <class Text> Text Repeat(const Text& s, int n) {
    Text out;
    for (int i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

const std::string kStaleNarrow = Repeat(std::string("\xE4\x85\x81"), 60); // U+4141

// A string whose body and wide cache have room for every cut text, both
// full of U+4141.
QORVAInfoString WithStaleStorage() {
    QORVAInfoString s(kStaleNarrow.c_str());
    EXPECT_EQ(Wide(s.c_strw()), Wide(60, static_cast<QORVAWideChar>(0x4141)));
    return s;
}

TEST(WideTextCuts, NarrowTextsCutAtEveryByteConvertOnlyTheirBytes) {
    std::string whole_utf8;
    Wide whole_utf16;
    for (const Char& c : kCutText) {
        for (std::size_t cut = 0; cut < c.utf8.size(); ++cut) {
            const std::string partial = c.utf8.substr(0, cut); // empty, or a sequence cut short
            for (const Char& follower : kFollowers) {
                const std::string text = whole_utf8 + partial + follower.utf8;
                SCOPED_TRACE(::testing::PrintToString(text));
                QORVAInfoString s = WithStaleStorage();
                s.SetString(text.c_str());
                const Wide got(s.c_strw());
                ASSERT_EQ(got.substr(0, whole_utf16.size()), whole_utf16) << "the whole characters convert exactly";
                std::size_t replaced = 0;
                while (whole_utf16.size() + replaced < got.size() && got[whole_utf16.size() + replaced] == 0xFFFD) {
                    ++replaced;
                }
                const Wide rest = got.substr(whole_utf16.size() + replaced);
                if (partial.empty()) {
                    EXPECT_EQ(replaced, 0u);
                    EXPECT_EQ(rest, follower.utf16);
                } else {
                    // One U+FFFD for a sequence cut short (the system converter
                    // may write more, one per byte at most).
                    EXPECT_GE(replaced, 1u);
                    EXPECT_LE(replaced, kExactReplacement ? 1u : partial.size());
#if defined(_WIN32)
                    // The system converter may also drop what follows a
                    // sequence that runs into the end of the input; it never
                    // adds anything.
                    if (!rest.empty()) {
                        EXPECT_EQ(rest, follower.utf16);
                    }
#else
                    EXPECT_EQ(rest, follower.utf16);
#endif
                }
                EXPECT_EQ(Text(s), OptText(text)) << "the narrow text keeps its bytes";

                // Back through the wide side: exactly the UTF-8 of what the
                // wide read gave, written over stale bytes.
                std::string expected = whole_utf8;
                for (std::size_t i = 0; i < replaced; ++i) {
                    expected += "\xEF\xBF\xBD";
                }
                expected += rest.empty() ? std::string() : follower.utf8;
                s.SetStringW(s.c_strw());
                EXPECT_EQ(Text(s), OptText(expected));
                EXPECT_EQ(s.length(), static_cast<int>(expected.size()));
            }
        }
        whole_utf8 += c.utf8;
        whole_utf16 += c.utf16;
    }
}

TEST(WideTextCuts, WideTextsCutAtEveryUnitConvertOnlyTheirUnits) {
    std::string whole_utf8;
    Wide whole_utf16;
    for (const Char& c : kCutText) {
        // A surrogate pair cut after its first unit leaves a lone high
        // surrogate: one U+FFFD, on every platform.
        for (std::size_t cut = 0; cut < c.utf16.size(); ++cut) {
            const std::string partial = cut == 0 ? "" : "\xEF\xBF\xBD";
            for (const Char& follower : kFollowers) {
                const Wide text = whole_utf16 + c.utf16.substr(0, cut) + follower.utf16;
                const std::string expected = whole_utf8 + partial + follower.utf8;
                SCOPED_TRACE(::testing::PrintToString(expected));
                QORVAInfoString s = WithStaleStorage();
                s.SetStringW(text.c_str());
                EXPECT_EQ(Text(s), OptText(expected));
                EXPECT_EQ(s.length(), static_cast<int>(expected.size()));
                const QORVAInfoString constructed(text.c_str());
                EXPECT_EQ(Text(constructed), OptText(expected));
            }
        }
        whole_utf8 += c.utf8;
        whole_utf16 += c.utf16;
    }
}

TEST(WideTextCuts, LoneSurrogatesInTheMiddleAndAtTheEnd) {
    for (const unsigned lone : {0xD800u, 0xDBFFu, 0xDC00u, 0xDFFFu}) {
        for (const Char& follower : kFollowers) {
            const Wide text = W({'a', lone}) + follower.utf16;
            const std::string expected = "a\xEF\xBF\xBD" + follower.utf8;
            QORVAInfoString s = WithStaleStorage();
            s.SetStringW(text.c_str());
            EXPECT_EQ(Text(s), OptText(expected)) << std::hex << lone;
            EXPECT_EQ(Wide(s.c_strw()), W({'a', 0xFFFD}) + follower.utf16);
        }
    }
}

// Texts at the lengths where the conversion changes route: up to 256 bytes
// of UTF-8 or 128 units of UTF-16 it goes through a buffer that any text of
// that length fits (a unit a byte, 3 bytes a unit), then is copied; longer
// ones are measured first. Each route must give the same result, and the
// fullest short buffers must lose nothing.
struct LengthCase {
    std::string name;
    std::string utf8;
    Wide utf16;
    bool to_wide;   // the narrow text converts to exactly utf16
    bool to_narrow; // the wide text converts to exactly utf8
};

std::vector<LengthCase> LengthCases() {
    const std::string piece8 = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
                               "a"; // 10 bytes
    const Wide piece16 = W({0xE9, 0x20AC, 0xD83D, 0xDE00, 'a'});
    const std::string cjk8 = "\xE4\xB8\xAD";
    const Wide cjk16 = W({0x4E2D});
    const std::string fffd = "\xEF\xBF\xBD";
    return {
        {"AsciiFillsTheShortBuffer", std::string(256, 'a'), Wide(256, 'a'), true, true},
        {"AsciiJustPastIt", std::string(257, 'a'), Wide(257, 'a'), true, true},
        {"MixedJustPastIt", Repeat(piece8, 25) + "abcdefg",
         Repeat(piece16, 25) + W({'a', 'b', 'c', 'd', 'e', 'f', 'g'}), true, true},
        {"LongMixed", Repeat(piece8, 300), Repeat(piece16, 300), true, true},
        {"IllFormedFillsTheShortBuffer", std::string(256, '\x80'), Wide(256, 0xFFFD), kExactReplacement, false},
        {"LongIllFormedWiderThanItsCount", Repeat(std::string("a\x80"), 300), Repeat(W({'a', 0xFFFD}), 300),
         kExactReplacement, false},
        {"CjkFillsTheShortBuffer", Repeat(cjk8, 128), Repeat(cjk16, 128), true, true},
        {"CjkJustPastIt", Repeat(cjk8, 129), Repeat(cjk16, 129), true, true},
        {"LoneSurrogatesFillTheShortBuffer", Repeat(fffd, 128), Wide(128, 0xD800), false, true},
        {"LongLoneSurrogates", Repeat(fffd, 500), Wide(500, 0xDC00), false, true},
    };
}

class TextLengths : public ::testing::TestWithParam<LengthCase> {};

TEST_P(TextLengths, EveryRouteConvertsTheWholeText) {
    const LengthCase& c = GetParam();
    if (c.to_wide) {
        const QORVAInfoString s(c.utf8.c_str());
        EXPECT_EQ(Wide(s.c_strw()), c.utf16);
    }
    if (c.to_narrow) {
        QORVAInfoString s("before");
        s.SetStringW(c.utf16.c_str());
        EXPECT_EQ(Text(s), OptText(c.utf8));
        EXPECT_EQ(Text(QORVAInfoString(c.utf16.c_str())), OptText(c.utf8));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TextLengths, ::testing::ValuesIn(LengthCases()), qorva_test::CaseName());

// Wide text at an odd address, as from a packed or byte buffer, at the
// lengths around the short-text route (128 units): copied to aligned
// storage first, whose room must hold the text and its 0 unit. In an
// exact-size heap buffer, so that ASan sees a read past the 0 unit.
struct OddCase {
    std::string name;
    Wide utf16;
    std::string utf8;
};

std::vector<OddCase> OddCases() {
    const Wide pair = W({0xD83D, 0xDE00});
    std::vector<OddCase> cases;
    for (const int n : {127, 128, 129}) {
        const std::string count = std::to_string(n);
        const auto units = static_cast<std::size_t>(n);
        cases.push_back({"Ascii" + count, Wide(units, 'a'), std::string(units, 'a')});
        cases.push_back({"Cjk" + count, Wide(units, 0x4E2D), Repeat(std::string("\xE4\xB8\xAD"), n)});
        cases.push_back(
            {"PairLast" + count, Wide(units - 2, 'a') + pair, std::string(units - 2, 'a') + "\xF0\x9F\x98\x80"});
    }
    return cases;
}

class OddAddress : public ::testing::TestWithParam<OddCase> {};

TEST_P(OddAddress, ConstructorAndSetStringWConvert) {
    const OddCase& c = GetParam();
    const std::size_t bytes = (c.utf16.size() + 1) * sizeof(QORVAWideChar);
    std::vector<unsigned char> buffer(1 + bytes);
    std::memcpy(buffer.data() + 1, c.utf16.c_str(), bytes);
    const auto* odd = reinterpret_cast<const QORVAWideChar*>(buffer.data() + 1);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(odd) % 2, 1u);
    const QORVAInfoString made(odd);
    EXPECT_EQ(Text(made), OptText(c.utf8)) << "the wide constructor";
    QORVAInfoString set("before");
    set.SetStringW(odd);
    EXPECT_EQ(Text(set), OptText(c.utf8)) << "SetStringW";
    EXPECT_EQ(Wide(set.c_strw()), c.utf16) << "c_strw";
}

INSTANTIATE_TEST_SUITE_P(Table, OddAddress, ::testing::ValuesIn(OddCases()), qorva_test::CaseName());

// Texts of more than 128 units of ASCII with one unit at an edge of UTF-8's
// lengths in every 64 bytes, at each place of them: the scans that take
// blocks of ASCII at once (of up to 64 bytes) must see each.
struct Edge {
    const char* name;
    Wide utf16;
    std::string utf8;
};

TEST(WideText, EdgeUnitsInEveryBlockOfLongText) {
    const Edge edges[] = {
        {"LastOneByte", W({0x7F}), "\x7F"},
        {"FirstTwoByte", W({0x80}), "\xC2\x80"},
        {"LastTwoByte", W({0x7FF}), "\xDF\xBF"},
        {"FirstThreeByte", W({0x800}), "\xE0\xA0\x80"},
        {"LastThreeByte", W({0xFFFF}), "\xEF\xBF\xBF"},
        {"FirstPair", W({0xD800, 0xDC00}), "\xF0\x90\x80\x80"},
        {"LastPair", W({0xDBFF, 0xDFFF}), "\xF4\x8F\xBF\xBF"},
    };
    constexpr std::size_t kStretch = 32; // units of 64 bytes
    for (const Edge& edge : edges) {
        for (std::size_t at = 0; at < kStretch; ++at) {
            SCOPED_TRACE(std::string(edge.name) + " at " + std::to_string(at) + " of every 64 bytes");
            Wide units;
            std::string bytes;
            while (units.size() < 10 * kStretch) {
                if (units.size() % kStretch == at) {
                    units += edge.utf16; // a pair at the last place runs into the next 64 bytes
                    bytes += edge.utf8;
                } else {
                    units += 'a';
                    bytes += 'a';
                }
            }
            EXPECT_EQ(Text(QORVAInfoString(units.c_str())), OptText(bytes)) << "the wide constructor";
            QORVAInfoString set("before");
            set.SetStringW(units.c_str());
            EXPECT_EQ(Text(set), OptText(bytes)) << "SetStringW";
            EXPECT_EQ(Wide(QORVAInfoString(bytes.c_str()).c_strw()), units) << "c_strw";
            if (HasFailure()) {
                return;
            }
        }
    }
}

// Short texts (a buffer on the stack, then the body) and long ones (measured,
// then converted into the body).
TEST(WideTextFailure, ConstructorAndSetStringWKeepTheString) {
    const Wide pair = W({0xD83D, 0xDE00});
    for (const Wide& text :
         {Wide(80, static_cast<QORVAWideChar>(0xE9)) + pair, Wide(300, static_cast<QORVAWideChar>(0xE9)) + pair}) {
        for (const OptText& before : {OptText(), OptText(""), OptText(std::string(90, 'p'))}) {
            qorva_test::SweepAllocationFailures([&](qorva_test::FailureInjector& injector) {
                QORVAInfoString s = qorva_test::Make(before);
                if (before) {
                    (void)s.c_strw(); // a filled cache must survive a failure too
                }
                const Wide cache_before = s.c_strw() ? Wide(s.c_strw()) : Wide();
                if (injector.Run([&] { s.SetStringW(text.c_str()); })) {
                    EXPECT_EQ(Text(s), before);
                    if (before) {
                        EXPECT_EQ(Wide(s.c_strw()), cache_before);
                    }
                } else {
                    EXPECT_EQ(Wide(s.c_strw()), text);
                }
            });
        }
        qorva_test::SweepAllocationFailures(
            [&](qorva_test::FailureInjector& injector) { injector.Run([&] { QORVAInfoString s(text.c_str()); }); });
    }
}

// A short text, a long one, and a long one whose cheap count falls short of
// its units (lone continuation bytes), which makes the cache twice.
TEST(WideTextFailure, AFailedReadLeavesTheTextAndAnEmptyCache) {
    for (const std::string& text : {std::string(70, 'a') + "\xC3\xA9", std::string(300, 'a') + "\xC3\xA9",
                                    std::string(300, 'a') + "\x80\x80\xC3\xA9"}) {
        const Wide want(QORVAInfoString(text.c_str()).c_strw());
        const std::int64_t points = qorva_test::SweepAllocationFailures([&](qorva_test::FailureInjector& injector) {
            const QORVAInfoString s(text.c_str());
            const QORVAWideChar* got = nullptr;
            if (injector.Run([&] { got = s.c_strw(); })) {
                EXPECT_EQ(Text(s), OptText(text));
            } else {
                EXPECT_EQ(Wide(got), want);
            }
            // The next read tries again and succeeds.
            EXPECT_EQ(Wide(s.c_strw()), want);
        });
#if defined(_WIN32)
        EXPECT_EQ(points, 1) << text.size();
#else
        EXPECT_EQ(points, text.find('\x80') == std::string::npos ? 1 : 2) << text.size();
#endif
    }
}

} // namespace
