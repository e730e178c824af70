/*
 * Exercises a record's value semantics: adding pairs, copying, moving and assigning. The tests
 * build records with SetString, clear and AddProductInfoMetaPair, then compare snapshots from
 * State, Pairs or Text, in which a null string reads as nullopt and an empty one as OptText("").
 * Assignment gets the closest look because it treats the two halves of a record differently: texts
 * are replaced, while pairs are merged and the destination's value wins. One test arms the
 * process-wide allocation failure hook and has to disarm it before going on.
 */
#include <qorva.h>

#include "../support/alloc_counter.h"
#include "../support/test_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using Kestrane::Platform::QORVA::QORVAInfoString;
using qorva_test::Add;
using qorva_test::OptText;
using qorva_test::PairList;
using qorva_test::Pairs;
using qorva_test::QORVAInfo;
using qorva_test::RecordState;
using qorva_test::State;
using qorva_test::Text;
using std::nullopt;

// A copy allocates and so may throw. If this trait turned true, a real move would have appeared,
// and the tests below that read a record after std::move would no longer hold.
static_assert(!std::is_nothrow_move_constructible<QORVAInfo>::value, "moving a record copies it");

TEST(InfoRecord, DefaultHasThreeEmptyTextsAndNoMap) {
    const QORVAInfo info;
    // The fourth field is has_map. A new record has no map at all, rather than an empty one; the
    // first added pair makes it.
    EXPECT_EQ(State(info), (RecordState{OptText(""), OptText(""), OptText(""), false, {}}));
    EXPECT_NE(info.text1.c_str(), nullptr);
}

TEST(InfoRecord, AddKeepsTheFirstValueAndAlwaysReturnsTrue) {
    QORVAInfo info;
    EXPECT_TRUE(info.AddProductInfoMetaPair("A", "1"));
    EXPECT_TRUE(info.AddProductInfoMetaPair("A", "2"));
    // True does not mean that the pair went in: the second call finds "A", drops "2" and still
    // returns true.
    EXPECT_EQ(Pairs(info), (PairList{{OptText("A"), OptText("1")}}));
}

TEST(InfoRecord, NullKeyAndEmptyKeyAreOneKey) {
    QORVAInfo info;
    EXPECT_TRUE(info.AddProductInfoMetaPair(QORVAInfoString(), "X"));
    EXPECT_TRUE(info.AddProductInfoMetaPair("", "Y"));
    // The stored key keeps the form it was first added in. The null key came first, so the pair
    // reads back as nullopt, and the later "" matches it and loses its "Y".
    EXPECT_EQ(Pairs(info), (PairList{{nullopt, OptText("X")}}));
}

TEST(InfoRecord, NullAndEmptyValuesKeepTheirForm) {
    QORVAInfo info;
    info.AddProductInfoMetaPair("n", QORVAInfoString());
    info.AddProductInfoMetaPair("e", "");
    EXPECT_EQ(Pairs(info), (PairList{{OptText("e"), OptText("")}, {OptText("n"), nullopt}}));
    // A copy that rebuilt each value from its characters alone could turn the null value of "n"
    // into an empty one.
    const QORVAInfo copy(info);
    EXPECT_EQ(Pairs(copy), Pairs(info));
}

TEST(InfoRecord, InsertionOrderDoesNotMatterPairsWalkInByteOrder) {
    // "\x80" must come after "z", which holds only if bytes compare as unsigned; with a signed
    // char it would come first. Sorting std::string uses the same unsigned order, so the sorted
    // list is "", "Alpha", "a", "ab", "alpha", "beta", "z", "\x80".
    std::vector<std::string> keys = {"beta", "Alpha", "alpha", "a", "ab", "\x80", "z", ""};
    std::sort(keys.begin(), keys.end());
    // Built while the keys are still sorted, because the loop below reorders them.
    PairList expected;
    for (const auto& k : keys) {
        expected.emplace_back(OptText(k), OptText("v" + k));
    }
    // Starting from sorted order, next_permutation visits all 24 orders of the first four keys
    // before it returns false. The last four are added in ascending order each time.
    do {
        QORVAInfo info;
        for (const auto& k : keys) {
            info.AddProductInfoMetaPair(k.c_str(), ("v" + k).c_str());
        }
        ASSERT_EQ(Pairs(info), expected);
    } while (std::next_permutation(keys.begin(), keys.begin() + 4));
}

TEST(InfoRecord, CopySharesNothing) {
    QORVAInfo source;
    source.text1.SetString("t1");
    source.text2.clear();
    Add(source, {{"k", "v"}});
    QORVAInfo copy(source);
    EXPECT_EQ(State(copy), State(source));
    EXPECT_NE(copy.text1.c_str(), source.text1.c_str());
    EXPECT_NE(copy.metaPairs, source.metaPairs);
    // Each record gains one pair of its own, so both end with 2. A shared map would show 3 on both
    // sides.
    copy.AddProductInfoMetaPair("only-in-copy", "1");
    source.AddProductInfoMetaPair("only-in-source", "1");
    EXPECT_EQ(Pairs(copy).size(), 2u);
    EXPECT_EQ(Pairs(source).size(), 2u);
    // Destroying a further copy must not release a body or a map that the record it was made from
    // still uses.
    const RecordState copy_state = State(copy);
    { QORVAInfo doomed(copy); }
    EXPECT_EQ(State(copy), copy_state);
    // Braces are needed: with parentheses this line would declare a function.
    const QORVAInfo no_map_copy{QORVAInfo()};
    EXPECT_FALSE(State(no_map_copy).has_map);
}

TEST(InfoRecord, MovingCopiesOrMergesAndLeavesTheSource) {
    QORVAInfo source;
    Add(source, {{"A", "2"}});
    QORVAInfo constructed(std::move(source));
    // Reading the source after the move is deliberate, as the constructor leaves it whole.
    EXPECT_EQ(Pairs(source), Pairs(constructed));
    QORVAInfo target;
    Add(target, {{"A", "1"}});
    target = std::move(source);
    // Move assignment follows the same merge rule as copy assignment: the target's "1" stays, and
    // the source keeps its "2".
    EXPECT_EQ(Pairs(target), (PairList{{OptText("A"), OptText("1")}}));
    EXPECT_EQ(Pairs(source), (PairList{{OptText("A"), OptText("2")}}));
}

// One merge case. Pairs are added in the order listed, and a nullptr makes a null string; merged
// is in key order, since that is how Pairs returns them.
struct AssignCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> destination;
    std::vector<std::pair<const char*, const char*>> source;
    PairList merged;
};

class InfoRecordAssign : public ::testing::TestWithParam<AssignCase> {};

TEST_P(InfoRecordAssign, ReplacesTextsAndMergesFirstValueWins) {
    const AssignCase& c = GetParam();
    QORVAInfo destination;
    destination.text1.SetString("d1");
    destination.text2.SetString("d2");
    destination.text3.SetString("d3");
    for (const auto& p : c.destination) {
        destination.AddProductInfoMetaPair(p.first, p.second);
    }
    QORVAInfo source;
    // The three source texts are a plain, a null and an empty one, so each form has to overwrite a
    // text that had content.
    source.text1.SetString("s1");
    source.text2.clear();
    source.text3.SetString("");
    for (const auto& p : c.source) {
        source.AddProductInfoMetaPair(p.first, p.second);
    }
    const RecordState source_before = State(source);

    QORVAInfo& result = (destination = source);
    EXPECT_EQ(&result, &destination);
    EXPECT_EQ(Text(destination.text1), OptText("s1"));
    EXPECT_EQ(Text(destination.text2), nullopt);
    EXPECT_EQ(Text(destination.text3), OptText(""));
    EXPECT_EQ(Pairs(destination), c.merged);
    EXPECT_EQ(State(source), source_before);

    destination = source; // assigning again changes nothing
    EXPECT_EQ(Pairs(destination), c.merged);
}

// In Interleaved, "b" and "d" are on both sides and keep the destination's "d", "f" survives
// untouched, and "a", "c", "e" and "g" come from the source. In the last case "k00" goes in front
// of the ten destination keys and "k11" behind them, so the merge must cross all ten between two
// source keys.
INSTANTIATE_TEST_SUITE_P(
    Cases, InfoRecordAssign,
    ::testing::Values(AssignCase{"BothEmpty", {}, {}, {}},
                      AssignCase{"IntoEmpty",
                                 {},
                                 {{"b", "2"}, {"a", "1"}},
                                 {{OptText("a"), OptText("1")}, {OptText("b"), OptText("2")}}},
                      AssignCase{"FromEmptyKeepsPairs", {{"a", "1"}}, {}, {{OptText("a"), OptText("1")}}},
                      AssignCase{"DestinationWins",
                                 {{"A", "1"}},
                                 {{"A", "2"}, {"B", "3"}},
                                 {{OptText("A"), OptText("1")}, {OptText("B"), OptText("3")}}},
                      AssignCase{"NullKeyMatchesEmptyKey",
                                 {{nullptr, "d"}},
                                 {{"", "s"}, {"x", "y"}},
                                 {{nullopt, OptText("d")}, {OptText("x"), OptText("y")}}},
                      AssignCase{"Interleaved",
                                 {{"b", "d"}, {"d", "d"}, {"f", "d"}},
                                 {{"a", "s"}, {"b", "s"}, {"c", "s"}, {"d", "s"}, {"e", "s"}, {"g", "s"}},
                                 {{OptText("a"), OptText("s")},
                                  {OptText("b"), OptText("d")},
                                  {OptText("c"), OptText("s")},
                                  {OptText("d"), OptText("d")},
                                  {OptText("e"), OptText("s")},
                                  {OptText("f"), OptText("d")},
                                  {OptText("g"), OptText("s")}}},
                      // More destination keys between two source keys than
                      // the merge steps over before it searches.
                      AssignCase{"GapLongerThanTheCursorSteps",
                                 {{"k01", "d"},
                                  {"k02", "d"},
                                  {"k03", "d"},
                                  {"k04", "d"},
                                  {"k05", "d"},
                                  {"k06", "d"},
                                  {"k07", "d"},
                                  {"k08", "d"},
                                  {"k09", "d"},
                                  {"k10", "d"}},
                                 {{"k00", "s"}, {"k11", "s"}},
                                 {{OptText("k00"), OptText("s")},
                                  {OptText("k01"), OptText("d")},
                                  {OptText("k02"), OptText("d")},
                                  {OptText("k03"), OptText("d")},
                                  {OptText("k04"), OptText("d")},
                                  {OptText("k05"), OptText("d")},
                                  {OptText("k06"), OptText("d")},
                                  {OptText("k07"), OptText("d")},
                                  {OptText("k08"), OptText("d")},
                                  {OptText("k09"), OptText("d")},
                                  {OptText("k10"), OptText("d")},
                                  {OptText("k11"), OptText("s")}}}),
    qorva_test::CaseName());

TEST(InfoRecordAssign, MergeAcrossLongGapsMatchesAStdMapMerge) {
    // The merge steps forward a few places and then searches: cover gaps of
    // every size on both sides against a plain model.
    QORVAInfo destination;
    QORVAInfo source;
    std::map<std::string, std::string> model;
    for (int i = 0; i < 400; ++i) {
        char key[16];
        // Zero padding makes byte order equal numeric order, so the runs and gaps below are runs
        // and gaps in the map too.
        std::snprintf(key, sizeof key, "k%05d", i);
        // Destination keys come in runs of 20 with gaps of 17.
        if (i % 37 < 20) {
            destination.AddProductInfoMetaPair(key, "d");
            model.emplace(key, "d");
        }
        // Source keys come in runs of 3 with gaps of 8, plus one solid run from 201 to 259 that
        // spans several destination runs and gaps.
        if (i % 11 < 3 || (i > 200 && i < 260)) {
            source.AddProductInfoMetaPair(key, "s");
        }
    }
    // The destination's keys are already in the model and emplace does not overwrite, so this
    // gives the same first-value-wins result. No key or value here is null, so both can be
    // dereferenced.
    for (const auto& p : Pairs(source)) {
        model.emplace(*p.first, *p.second);
    }
    destination = source;
    PairList expected;
    for (const auto& p : model) {
        expected.emplace_back(OptText(p.first), OptText(p.second));
    }
    EXPECT_EQ(Pairs(destination), expected);
}

TEST(InfoRecordAssign, DefaultSourceEmptiesTextsAndKeepsPairs) {
    QORVAInfo destination;
    destination.text1.SetString("x");
    destination.text2.clear();
    Add(destination, {{"k", "v"}});
    // The default source's texts are empty, not null, so the null text2 becomes "" as well.
    destination = QORVAInfo();
    EXPECT_EQ(State(destination),
              (RecordState{OptText(""), OptText(""), OptText(""), true, {{OptText("k"), OptText("v")}}}));
}

// A source without pairs adds none, so a destination without a map stays
// without one, whether the source has no map or an empty one (left by an
// insertion that failed after making it); one with a map keeps its pairs.
TEST(InfoRecordAssign, NoPairsMakeNoMap) {
    for (const bool source_has_map : {false, true}) {
        for (const bool destination_has_map : {false, true}) {
            SCOPED_TRACE(std::string(source_has_map ? "empty map" : "no map") + " into " +
                         (destination_has_map ? "a map" : "no map"));
            QORVAInfo source;
            if (source_has_map) {
                // Made before arming, and moved in below, so that the call's first allocation is
                // the map and its second the room for the node. Failing just the second leaves an
                // empty map behind.
                QORVAInfoString key("k");
                QORVAInfoString value("v");
                qorva_test::ArmFailure(2, qorva_test::FailMode::kOnlyKth);
                EXPECT_THROW(source.AddProductInfoMetaPair(std::move(key), std::move(value)), std::bad_alloc);
                qorva_test::Disarm();
                ASSERT_NE(source.metaPairs, nullptr);
            }
            QORVAInfo destination;
            if (destination_has_map) {
                Add(destination, {{"d", "1"}});
            }
            const RecordState before = State(destination);
            destination = source;
            EXPECT_EQ(State(destination), before);
            EXPECT_EQ(destination.metaPairs != nullptr, destination_has_map);
        }
    }
}

TEST(InfoRecordAssign, SelfAssignmentChangesNothing) {
    QORVAInfo info;
    info.text1.SetString("a");
    info.text2.clear();
    Add(info, {{"k", "v"}, {nullptr, "n"}});
    const RecordState before = State(info);
    // Some compilers warn about a plain info = info; a reference reaches the same operator.
    QORVAInfo& alias = info;
    info = alias;
    // An assignment that dropped its own text or map before reading the source would lose "a" or
    // the pairs here.
    EXPECT_EQ(State(info), before);
}

} // namespace
