#include <qorva.h>

#include "../support/alloc_counter.h"
#include "../support/test_records.h"

#include <gtest/gtest.h>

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

struct MetaCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> pairs; // nullptr: a null string
    std::string text;
};

class HostMetaText : public ::testing::TestWithParam<MetaCase> {};

TEST_P(HostMetaText, RendersThePairsInKeyOrder) {
    const MetaCase& c = GetParam();
    QORVAInfo info;
    info.text1.SetString("never");
    info.text2.SetString("shown");
    for (const auto& p : c.pairs) {
        info.AddProductInfoMetaPair(QORVAInfoString(p.first), QORVAInfoString(p.second));
    }
    const RecordState before = State(info);
    const QORVAInfoString text = info.GetProductInfoMetaPair();
    EXPECT_EQ(Text(text), OptText(c.text)) << "never a null string";
    std::size_t expected_length = c.pairs.empty() ? 0 : 10;
    for (const auto& p : Pairs(info)) {
        expected_length += p.first.value_or("").size() + p.second.value_or("").size() + 3;
    }
    EXPECT_EQ(static_cast<std::size_t>(text.length()), expected_length);
    EXPECT_EQ(Text(info.GetProductInfoMetaPair()), OptText(c.text)) << "the same text every call";
    EXPECT_EQ(State(info), before) << "the record is only read";
}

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

TEST(HostMetaTextFailure, TheRecordIsUntouched) {
    QORVAInfo info;
    info.text1.SetString("t");
    for (int i = 0; i < 20; ++i) {
        const std::string key = "key" + std::to_string(i) + std::string(20, 'k');
        info.AddProductInfoMetaPair(key.c_str(), std::to_string(i).c_str());
    }
    const RecordState before = State(info);
    const std::int64_t points = qorva_test::SweepAllocationFailures([&](FailureInjector& injector) {
        QORVAInfoString result("previous");
        injector.Run([&] { result = info.GetProductInfoMetaPair(); });
        EXPECT_EQ(State(info), before);
    });
    EXPECT_EQ(points, 1) << "the text is written into one allocation";
}

} // namespace
