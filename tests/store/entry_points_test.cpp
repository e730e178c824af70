// The plain entry points. Every test runs in a process of its own, so each
// starts with an unbuilt store.
#include <qorva.h>

#include "../support/alloc_counter.h"
#include "../support/test_records.h"

#include <gtest/gtest.h>

namespace {

using Kestrane::Platform::QORVA::QORVAInfoManager;
using Kestrane::Platform::QORVA::QORVAInfoString;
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

TEST(EntryPoints, FreshStoreGivesTheEmptyTextAndAnEmptyRecord) {
    for (const char* before : {static_cast<const char*>(nullptr), "previous"}) {
        QORVAInfoString text(before);
        GetQORVAProductInfoFunc(text);
        EXPECT_EQ(Text(text), OptText("")) << "a body of length 0, not a null string";
    }
    QORVAInfo info;
    GetQORVAInfoFunc(info);
    EXPECT_EQ(State(info), (RecordState{OptText(""), OptText(""), OptText(""), false, {}}));
}

TEST(EntryPoints, SetThenGetMergesFirstValueWins) {
    QORVAInfo first;
    first.text1.clear();
    Add(first, {{"alpha", "1"}, {"beta", "2"}});
    SetQORVAInfoFunc(first);
    QORVAInfo second;
    Add(second, {{"alpha", "changed"}});
    SetQORVAInfoFunc(second);

    QORVAInfoString text("old text");
    GetQORVAProductInfoFunc(text);
    EXPECT_EQ(Text(text), OptText("HostMeta{alpha::1,beta::2,}"));

    QORVAInfo read;
    Add(read, {{"beta", "mine"}});
    GetQORVAInfoFunc(read);
    EXPECT_EQ(State(read), (RecordState{OptText(""),
                                        OptText(""),
                                        OptText(""),
                                        true,
                                        {{OptText("alpha"), OptText("1")}, {OptText("beta"), OptText("mine")}}}));
}

TEST(EntryPoints, NullTextReachesTheStore) {
    QORVAInfo in;
    in.text1.clear();
    SetQORVAInfoFunc(in);
    QORVAInfo read;
    GetQORVAInfoFunc(read);
    EXPECT_EQ(Text(read.text1), nullopt);
}

TEST(EntryPoints, ActOnTheStoreOfInstance) {
    QORVAInfo in;
    Add(in, {{"k", "v"}});
    QORVAInfoManager::Instance().SetQORVAInfo(in);
    QORVAInfoString text;
    GetQORVAProductInfoFunc(text);
    EXPECT_EQ(Text(text), OptText("HostMeta{k::v,}"));
    QORVAInfo more;
    Add(more, {{"j", "w"}});
    SetQORVAInfoFunc(more);
    QORVAInfo read;
    QORVAInfoManager::Instance().GetQORVAInfo(read);
    EXPECT_EQ(Pairs(read), (PairList{{OptText("j"), OptText("w")}, {OptText("k"), OptText("v")}}));
}

RecordState StoredState() {
    QORVAInfo read;
    GetQORVAInfoFunc(read);
    return State(read);
}

// What a failure promises, whichever allocation it hits: std::bad_alloc
// reaches the caller (Run() fails on any other outcome), `text` keeps its
// text, nothing leaks (checked by the sweep after every attempt) and the
// store is as it was.
TEST(EntryPoints, AFailedProductInfoLeavesTheCallersStringAndTheStore) {
    QORVAInfo in;
    in.text1.SetString("a text for the store, long enough to live on the heap");
    Add(in, {{"alpha", "1"}, {"beta", "2"}, {"gamma", "a value long enough to live on the heap"}});
    SetQORVAInfoFunc(in);
    const RecordState stored = StoredState();
    const std::int64_t points = qorva_test::SweepAllocationFailures([&](FailureInjector& injector) {
        QORVAInfoString text("previous");
        if (injector.Run([&] { GetQORVAProductInfoFunc(text); })) {
            EXPECT_EQ(Text(text), OptText("previous"));
        } else {
            EXPECT_EQ(Text(text),
                      OptText("HostMeta{alpha::1,beta::2,gamma::a value long enough to live on the heap,}"));
        }
        EXPECT_EQ(StoredState(), stored);
    });
    EXPECT_GE(points, 1) << "a text with a body was made, so some allocation was swept";
}

// Every allocation of the first call fails in turn, the first build among
// them, until a call gets through: each failure leaves `text` as it was, and
// the store that is finally built is a fresh one. The allocations left are
// exactly those of a default record (the store's) and of the new text.
TEST(EntryPoints, AFailedFirstBuildIsRetried) {
    std::int64_t record_allocations = 0;
    {
        const std::int64_t before = qorva_test::LiveAllocations();
        const QORVAInfo fresh;
        record_allocations = qorva_test::LiveAllocations() - before;
    }
    QORVAInfoString text("previous");
    const std::int64_t baseline = qorva_test::LiveAllocations();
    std::int64_t failures = 0;
    for (std::int64_t k = 1; k < 100; ++k) {
        FailureInjector injector(k, qorva_test::FailMode::kKthAndLater);
        if (!injector.Run([&] { GetQORVAProductInfoFunc(text); })) {
            break;
        }
        ++failures;
        EXPECT_EQ(Text(text), OptText("previous"));
    }
    EXPECT_GE(failures, 1) << "from the first allocation on, every one fails: the first build too";
    EXPECT_EQ(Text(text), OptText(""));
    EXPECT_EQ(qorva_test::LiveAllocations() - baseline, record_allocations) << "failed attempts leave nothing";
    EXPECT_EQ(StoredState(), (RecordState{OptText(""), OptText(""), OptText(""), false, {}}));
}

} // namespace
