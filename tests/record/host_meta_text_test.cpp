#include <qorva.h>

#include "../support/alloc_counter.h"
#include "../support/test_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

using Kestrane::Platform::QORVA::QORVAInfoString;
using qorva_test::FailureInjector;
using qorva_test::OptText;
using qorva_test::Pairs;
using qorva_test::QORVAInfo;
using qorva_test::RecordState;
using qorva_test::State;
using qorva_test::Text;

// One literal example. The pairs are listed in the order they are inserted, which may differ from
// the key order in which text shows them.
struct MetaCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> pairs; // nullptr: a null string
    std::string text;
};

class HostMetaText : public ::testing::TestWithParam<MetaCase> {};

TEST_P(HostMetaText, RendersThePairsInKeyOrder) {
    const MetaCase& c = GetParam();
    QORVAInfo info;
    // No expected text contains these two words, so the comparison fails if text1 or text2 gets
    // into the result.
    info.text1.SetString("never");
    info.text2.SetString("shown");
    for (const auto& p : c.pairs) {
        info.AddProductInfoMetaPair(QORVAInfoString(p.first), QORVAInfoString(p.second));
    }
    const RecordState before = State(info);
    const QORVAInfoString text = info.GetProductInfoMetaPair();
    EXPECT_EQ(Text(text), OptText(c.text)) << "never a null string";
    // "HostMeta{" and "}" take 10 bytes, and each pair adds 3 for "::" and ",". So alpha and 1
    // give 10 + 5 + 1 + 3 = 19. Sizes are bytes, not characters: the Utf8 case gives 10 + 3 + 4 +
    // 3 = 20. Without pairs there is no frame either, hence 0.
    std::size_t expected_length = c.pairs.empty() ? 0 : 10;
    for (const auto& p : Pairs(info)) {
        expected_length += p.first.value_or("").size() + p.second.value_or("").size() + 3;
    }
    EXPECT_EQ(static_cast<std::size_t>(text.length()), expected_length);
    EXPECT_EQ(Text(info.GetProductInfoMetaPair()), OptText(c.text)) << "the same text every call";
    EXPECT_EQ(State(info), before) << "the record is only read";
}

// Keys sort by byte value, so "Alpha" (0x41) comes before "alpha" (0x61). Separators inside a key
// or value are written as they are, so the text can't always be split back into its pairs.
INSTANTIATE_TEST_SUITE_P(
    Examples, HostMetaText,
    ::testing::Values(
        MetaCase{"NoPairs", {}, ""}, MetaCase{"OnePair", {{"alpha", "1"}}, "HostMeta{alpha::1,}"},
        MetaCase{"TwoPairs", {{"beta", "2"}, {"alpha", "1"}}, "HostMeta{alpha::1,beta::2,}"},
        MetaCase{"ByteOrder", {{"beta", "1"}, {"alpha", "1"}, {"Alpha", "1"}}, "HostMeta{Alpha::1,alpha::1,beta::1,}"},
        MetaCase{"PrefixFirst", {{"ab", "2"}, {"a", "1"}}, "HostMeta{a::1,ab::2,}"},
        MetaCase{"NullKey", {{nullptr, "x"}}, "HostMeta{::x,}"},
        MetaCase{"NullValue", {{"alpha", nullptr}}, "HostMeta{alpha::,}"},
        MetaCase{"NoEscaping", {{"a::b", "c,d"}}, "HostMeta{a::b::c,d,}"},
        MetaCase{"Braces", {{"{", "}"}}, "HostMeta{{::},}"},
        MetaCase{"Utf8", {{"k\xC3\xA9", "\xF0\x9F\x98\x80"}}, "HostMeta{k\xC3\xA9::\xF0\x9F\x98\x80,}"}),
    qorva_test::CaseName());

TEST(HostMetaText, AnEmptyMapGivesTheEmptyText) {
    QORVAInfo info;
    // The only insertion fails after the map was made: the map stays, empty.
    QORVAInfoString key("k");
    // Both strings are built before the failure is armed and then moved in, so building them
    // doesn't use up the count to the second allocation.
    QORVAInfoString value("v");
    qorva_test::ArmFailure(2, qorva_test::FailMode::kOnlyKth);
    EXPECT_THROW(info.AddProductInfoMetaPair(std::move(key), std::move(value)), std::bad_alloc);
    qorva_test::Disarm();
    ASSERT_NE(info.metaPairs, nullptr);
    EXPECT_EQ(Text(info.GetProductInfoMetaPair()), OptText(""));
    const QORVAInfo copy(info); // a copy of it has an empty map too
    EXPECT_EQ(Text(QORVAInfo(copy).GetProductInfoMetaPair()), OptText(""));
}

TEST(HostMetaText, ResultStartsWithAnEmptyCacheAndConverts) {
    QORVAInfo info;
    info.AddProductInfoMetaPair("k", "v");
    const QORVAInfoString text = info.GetProductInfoMetaPair();
    const std::string expected = "HostMeta{k::v,}";
    ASSERT_NE(text.c_strw(), nullptr);
    EXPECT_EQ(Text(QORVAInfoString(text.c_strw())), OptText(expected));
}

// Records whose texts take the different ways through the writer: pair
// sizes like the first pair's or not (the result written in place, or grown
// and copied to its exact size), odd and even counts, and enough pairs to
// grow many times.
struct ShapeCase {
    const char* name;
    std::function<void(QORVAInfo&)> fill;
};

// GoogleTest calls this to print a parameter; without it, the raw bytes of the struct would be
// shown.
void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.name;
}

// Pads with dots to exactly width, so Numbered("k", 3, 8) is "k3......". A width shorter than the
// prefix and number would cut digits off and could make two keys equal.
std::string Numbered(const char* prefix, int i, std::size_t width) {
    std::string s = prefix + std::to_string(i);
    s.resize(width, '.');
    return s;
}

// Every pair takes 8 + 12 + 3 = 23 bytes, so 7 pairs give a text of 171 bytes with the frame.
void FillEqual(QORVAInfo& info, int count) {
    for (int i = 0; i < count; ++i) {
        info.AddProductInfoMetaPair(Numbered("k", i, 8).c_str(), Numbered("v", i, 12).c_str());
    }
}

const ShapeCase kShapes[] = {
    {"EqualSizesOddCount", [](QORVAInfo& info) { FillEqual(info, 7); }},
    {"EqualSizesEvenCount", [](QORVAInfo& info) { FillEqual(info, 8); }},
    {"FirstPairShortest",
     [](QORVAInfo& info) {
         qorva_test::Add(info, {{nullptr, nullptr}, {"b", "a longer value"}, {"c", nullptr}});
         for (int i = 0; i < 40; ++i) {
             info.AddProductInfoMetaPair(Numbered("d", i, 30).c_str(), std::string(100, 'x').c_str());
         }
     }},
    {"FirstPairLongest",
     [](QORVAInfo& info) {
         info.AddProductInfoMetaPair("a", std::string(500, 'a').c_str());
         qorva_test::Add(info, {{"b", "1"}, {"c", ""}, {"d", nullptr}});
     }},
    {"FirstPairLongestBeforeManyShort",
     [](QORVAInfo& info) {
         info.AddProductInfoMetaPair("a", std::string(10000, 'a').c_str());
         for (int i = 0; i < 2000; ++i) {
             info.AddProductInfoMetaPair(Numbered("k", i, 6).c_str(), "v");
         }
     }},
    {"ManyPairsOfManySizes",
     [](QORVAInfo& info) {
         for (std::size_t i = 0; i < 3001; ++i) {
             info.AddProductInfoMetaPair(Numbered("key", static_cast<int>(i * 7919 % 3001), 8 + i % 13).c_str(),
                                         std::string(i % 37, 'v').c_str());
         }
         EXPECT_EQ(Pairs(info).size(), 3001U);
     }},
};

// Pairs whose pieces differ in size by up to 70,000 bytes, in every order of
// four sizes: a piece far larger than twice the room the text has so far
// must still find room, wherever it comes in key order.
const char* KeepName(std::string name) {
    // ShapeCase keeps only a pointer to its name. A deque's push_back leaves existing elements
    // where they are, so earlier pointers stay valid; a growing vector could move short strings
    // and leave the pointers dangling.
    static std::deque<std::string> names;
    names.push_back(std::move(name));
    return names.back().c_str();
}

std::vector<ShapeCase> FarApartSizes() {
    std::vector<ShapeCase> cases;
    // Must start sorted: next_permutation stops after the last order, so only from here does the
    // loop reach all 24.
    std::vector<std::size_t> sizes = {0, 3, 5000, 70000};
    do {
        std::string name = "Sizes";
        for (const std::size_t size : sizes) {
            name += "_" + std::to_string(size);
        }
        // Captures sizes by copy, since next_permutation rearranges the vector before the shape is
        // filled.
        cases.push_back(ShapeCase{KeepName(name), [sizes](QORVAInfo& info) {
                                      for (std::size_t i = 0; i < sizes.size(); ++i) {
                                          // Keys run from "a" to "d", so key order is the order of
                                          // sizes in this permutation.
                                          const std::string key(1, static_cast<char>('a' + i));
                                          info.AddProductInfoMetaPair(key.c_str(), std::string(sizes[i], 'v').c_str());
                                      }
                                  }});
    } while (std::next_permutation(sizes.begin(), sizes.end()));
    return cases;
}

// The text as the pairs in key order say it should be.
std::string Expected(const QORVAInfo& info) {
    const qorva_test::PairList pairs = Pairs(info);
    // Without pairs the text is empty, not "HostMeta{}".
    if (pairs.empty()) {
        return "";
    }
    std::string text = "HostMeta{";
    for (const auto& p : pairs) {
        text += p.first.value_or("") + "::" + p.second.value_or("") + ",";
    }
    return text + "}";
}

class HostMetaTextShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(HostMetaTextShapes, RendersEveryPairIntoATextOfExactlyItsSize) {
    QORVAInfo info;
    GetParam().fill(info);
    const RecordState before = State(info);
    QORVAInfoString text = info.GetProductInfoMetaPair();
    EXPECT_EQ(Text(text), OptText(Expected(info)));
    EXPECT_EQ(State(info), before);
    // No spare room: one more byte needs a new body.
    const QORVAInfoString one("x");
    // The count is read after "x" is built, so only the append can add to it.
    const std::int64_t allocations = qorva_test::TotalAllocations();
    text.append(one);
    EXPECT_EQ(qorva_test::TotalAllocations() - allocations, 1);
}

// No request for memory is more than a small multiple of the text, whatever
// the pairs' sizes, for the record as filled, a copy of it, and a record it
// was merged into; the text comes out the same from each, in one request.
TEST_P(HostMetaTextShapes, AsksForMemoryInProportionToTheText) {
    QORVAInfo filled;
    GetParam().fill(filled);
    QORVAInfo copied(filled);
    QORVAInfo merged;
    qorva_test::Add(merged, {{"0", "a pair before the others"}});
    merged = filled;
    const struct {
        const char* name;
        QORVAInfo* record;
    } records[] = {{"filled", &filled}, {"copied", &copied}, {"merged", &merged}};
    for (const auto& r : records) {
        qorva_test::ResetLargestRequest();
        const std::int64_t allocations = qorva_test::TotalAllocations();
        const QORVAInfoString text = r.record->GetProductInfoMetaPair();
        const std::int64_t made = qorva_test::TotalAllocations() - allocations;
        const std::size_t largest = qorva_test::LargestRequest();
        EXPECT_EQ(Text(text), OptText(Expected(*r.record))) << r.name;
        const auto size = static_cast<std::size_t>(text.length());
        EXPECT_LE(largest, 2 * size + 64) << r.name << ": the largest request for a text of " << size << " bytes";
        // The pairs' sizes are known ahead: the text is made at its size.
        EXPECT_EQ(made, 1) << r.name << ": requests for a text of " << size << " bytes";
    }
}

// Wherever an allocation fails: std::bad_alloc reaches the caller, the
// caller's string keeps its text, nothing leaks and the record is untouched.
TEST_P(HostMetaTextShapes, AFailureLeavesTheResultAndTheRecord) {
    QORVAInfo info;
    info.text1.SetString("t");
    GetParam().fill(info);
    const RecordState before = State(info);
    const std::string expected = Expected(info);
    const std::int64_t points = qorva_test::SweepAllocationFailures([&](FailureInjector& injector) {
        QORVAInfoString result("previous");
        // Run returning true is the failed case: the exception came before the assignment, so the
        // old text must remain.
        if (injector.Run([&] { result = info.GetProductInfoMetaPair(); })) {
            EXPECT_EQ(Text(result), OptText("previous"));
        } else {
            EXPECT_EQ(Text(result), OptText(expected));
        }
        EXPECT_EQ(State(info), before);
    });
    // Guards against a sweep that passes without having met an allocation.
    EXPECT_GE(points, 1);
}

INSTANTIATE_TEST_SUITE_P(Shapes, HostMetaTextShapes, ::testing::ValuesIn(kShapes), qorva_test::CaseName());
// Adds the 24 size orders to the five shapes above; each goes through both tests.
INSTANTIATE_TEST_SUITE_P(FarApart, HostMetaTextShapes, ::testing::ValuesIn(FarApartSizes()), qorva_test::CaseName());

} // namespace
