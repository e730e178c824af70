// The process-wide store. Every test runs in a process of its own (see
// tests/CMakeLists.txt), so each starts with an unbuilt store.
#include <qorva.h>

#include "../support/alloc_counter.h"
#include "../support/test_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <type_traits>

namespace {

using Kestrane::Platform::QORVA::QORVAInfoManager;
using qorva_test::Add;
using qorva_test::FailureInjector;
using qorva_test::OptText;
using qorva_test::PairList;
using qorva_test::Pairs;
using qorva_test::QORVAInfo;
using qorva_test::RecordState;
using qorva_test::State;
using qorva_test::Text;
using std::nullopt;

// A store that callers could copy, move or construct would let one caller fill a second store
// while readers of Instance() saw nothing of it, so these checks stop the build if that becomes
// possible.
static_assert(!std::is_copy_constructible<QORVAInfoManager>::value, "");
static_assert(!std::is_move_constructible<QORVAInfoManager>::value, "");
static_assert(!std::is_copy_assignable<QORVAInfoManager>::value, "");
static_assert(!std::is_move_assignable<QORVAInfoManager>::value, "");
static_assert(!std::is_default_constructible<QORVAInfoManager>::value, "the constructor is private");

TEST(InfoManager, EveryCallReturnsTheSameStore) {
    QORVAInfoManager& first = QORVAInfoManager::Instance();
    // Compares addresses, not contents: two separate stores that are both empty would otherwise
    // look the same.
    EXPECT_EQ(&QORVAInfoManager::Instance(), &first);
}

TEST(InfoManager, FreshStoreHasThreeEmptyTextsAndNoPairs) {
    QORVAInfo info;
    info.text1.SetString("a");
    info.text2.SetString("b");
    info.text3.SetString("c");
    Add(info, {{"K", "V"}});
    // The read replaces all three texts, here with empty ones that are not null, but it merges the
    // pairs. So "a", "b" and "c" are gone, while K survives although the store holds no pair.
    QORVAInfoManager::Instance().GetQORVAInfo(info);
    EXPECT_EQ(State(info), (RecordState{OptText(""), OptText(""), OptText(""), true, {{OptText("K"), OptText("V")}}}));
}

TEST(InfoManager, StoredKeysKeepTheFirstValueTextsFollowTheLatest) {
    QORVAInfoManager& store = QORVAInfoManager::Instance();
    QORVAInfo first;
    first.text1.SetString("x");
    first.text2.SetString("y");
    first.text3.SetString("z");
    Add(first, {{"A", "1"}});
    store.SetQORVAInfo(first);
    QORVAInfo second;
    // clear() leaves text2 null, which State reports as nullopt. text1 and text3 of this record
    // are never set and count as empty strings, so the second set turns "x" and "z" into "" and
    // "y" into null.
    second.text2.clear();
    Add(second, {{"A", "2"}, {"B", "3"}});
    // A is already stored with "1", so its "2" is dropped; B is new and goes in with "3".
    store.SetQORVAInfo(second);

    QORVAInfo read;
    store.GetQORVAInfo(read);
    EXPECT_EQ(
        State(read),
        (RecordState{
            OptText(""), nullopt, OptText(""), true, {{OptText("A"), OptText("1")}, {OptText("B"), OptText("3")}}}));
}

TEST(InfoManager, ReaderKeepsItsOwnValues) {
    QORVAInfoManager& store = QORVAInfoManager::Instance();
    QORVAInfo in;
    Add(in, {{"K", "stored"}, {"L", "stored"}});
    store.SetQORVAInfo(in);
    QORVAInfo read;
    Add(read, {{"K", "mine"}});
    // The merge rule of a set also holds for a read, with the roles swapped: the reader's K stays
    // "mine", and only the missing L is taken from the store.
    store.GetQORVAInfo(read);
    EXPECT_EQ(Pairs(read), (PairList{{OptText("K"), OptText("mine")}, {OptText("L"), OptText("stored")}}));
}

TEST(InfoManager, StoreSharesNothingWithCallers) {
    QORVAInfoManager& store = QORVAInfoManager::Instance();
    QORVAInfo read_before;
    {
        QORVAInfo in;
        in.text1.SetString("t");
        Add(in, {{"K", "V"}});
        store.SetQORVAInfo(in);
        // Changes the source after the set, and the block's end then destroys it. A store that
        // shared the record's text or pairs would show "changed" or "new", or read freed memory.
        in.text1.SetString("changed");
        in.AddProductInfoMetaPair("new", "1");
    }
    QORVAInfo out;
    store.GetQORVAInfo(out);
    // The same check from the reading side: changes to a record that was read must not reach the
    // next reader.
    out.text1.SetString("changed");
    out.AddProductInfoMetaPair("other", "1");
    QORVAInfo again;
    store.GetQORVAInfo(again);
    EXPECT_EQ(State(again),
              (RecordState{OptText("t"), OptText(""), OptText(""), true, {{OptText("K"), OptText("V")}}}));
}

TEST(InfoManager, FailedFirstBuildLeavesNoStoreAndIsRetried) {
    // The build makes three text bodies; fail each in turn.
    for (std::int64_t k = 1; k <= 3; ++k) {
        // Taken anew for each k, before the build starts. With k = 3 two bodies exist when the
        // third allocation fails, and both must be freed for the count to return to this value.
        const std::int64_t baseline = qorva_test::LiveAllocations();
        FailureInjector injector(k, qorva_test::FailMode::kOnlyKth);
        // A failure at k = 2 also proves that k = 1 left no store behind: a finished store would
        // have nothing to allocate, and Run would not report a failure.
        EXPECT_TRUE(injector.Run([] { QORVAInfoManager::Instance(); })) << k;
        EXPECT_EQ(qorva_test::LiveAllocations(), baseline) << k;
    }
    QORVAInfo read;
    // Starts text1 as null, so the empty string expected below can only have come from the store.
    read.text1.clear();
    QORVAInfoManager::Instance().GetQORVAInfo(read);
    EXPECT_EQ(State(read), (RecordState{OptText(""), OptText(""), OptText(""), false, {}}));
}

TEST(InfoManager, FailedSetKeepsTheStoreConsistent) {
    QORVAInfoManager& store = QORVAInfoManager::Instance();
    QORVAInfo seed;
    Add(seed, {{"b", "seed"}});
    store.SetQORVAInfo(seed);
    QORVAInfo source;
    source.text1.SetString("new text");
    Add(source, {{"a", "1"}, {"b", "2"}, {"c", "3"}});
    const RecordState source_state = State(source);
    // The store keeps what a failed assignment merged, so the live count
    // grows across attempts; the record's own sweep checks for leaks.
    for (std::int64_t k = 1;; ++k) {
        // The loop has no upper bound: k rises until it passes the last allocation a set makes.
        // That set succeeds and ends the loop.
        FailureInjector injector(k, qorva_test::FailMode::kOnlyKth);
        const bool failed = injector.Run([&] { store.SetQORVAInfo(source); });
        EXPECT_EQ(State(source), source_state);
        QORVAInfo read;
        store.GetQORVAInfo(read);
        const PairList pairs = Pairs(read);
        // "b" keeps the first value whatever happened; nothing is lost.
        EXPECT_NE(std::find(pairs.begin(), pairs.end(), std::make_pair(OptText("b"), OptText("seed"))), pairs.end());
        if (!failed) {
            break;
        }
    }
    // After the one successful set, a and c are present and the texts are those of the source, but
    // b still has "seed" rather than "2".
    QORVAInfo read;
    store.GetQORVAInfo(read);
    EXPECT_EQ(
        State(read),
        (RecordState{OptText("new text"),
                     OptText(""),
                     OptText(""),
                     true,
                     {{OptText("a"), OptText("1")}, {OptText("b"), OptText("seed")}, {OptText("c"), OptText("3")}}}));
}

} // namespace
