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

TEST(EntryPoints, AFailedProductInfoLeavesTheCallersString) {
    QORVAInfo in;
    in.text1.SetString("a text for the store, long enough to live on the heap");
    Add(in, {{"alpha", "1"}, {"beta", "2"}, {"gamma", "a value long enough to live on the heap"}});
    SetQORVAInfoFunc(in);
    const std::int64_t points = qorva_test::SweepAllocationFailures([&](FailureInjector& injector) {
        QORVAInfoString text("previous");
        if (injector.Run([&] { GetQORVAProductInfoFunc(text); })) {
            EXPECT_EQ(Text(text), OptText("previous"));
        } else {
            EXPECT_EQ(Text(text),
                      OptText("HostMeta{alpha::1,beta::2,gamma::a value long enough to live on the heap,}"));
        }
    });
    EXPECT_GT(points, 10);
}

TEST(EntryPoints, AFailedFirstBuildIsRetried) {
    QORVAInfoString text("previous");
    // The local record comes first (three bodies), then the store (three).
    for (std::int64_t k = 4; k <= 6; ++k) {
        FailureInjector injector(k, qorva_test::FailMode::kOnlyKth);
        EXPECT_TRUE(injector.Run([&] { GetQORVAProductInfoFunc(text); }));
        EXPECT_EQ(Text(text), OptText("previous"));
    }
    GetQORVAProductInfoFunc(text);
    EXPECT_EQ(Text(text), OptText(""));
}

} // namespace
