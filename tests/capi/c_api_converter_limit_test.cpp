// Texts at the converter's limit and one past it, both ways, on Windows,
// whose converter counts in ints: the C functions take a text at the limit
// whole and refuse one past it with QORVA_TOO_LONG, changing nothing; the
// C++ entries give an empty text for it. The library is built here with a
// limit of QORVA_CONVERTER_MAX_COUNT units or bytes instead of INT_MAX, so
// the texts are short; qorva_c_large_test tries the shipped DLLs at INT_MAX.
#include <qorva.h>
#include <qorva_c.h>

#include "../support/test_strings.h"
#include "c_text_reads.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Kestrane::Platform::QORVA::QORVAInfoString;
using Kestrane::Platform::QORVA::QORVAWideChar;
using Units = std::vector<std::uint16_t>;

constexpr std::size_t kLimit = QORVA_CONVERTER_MAX_COUNT;
static_assert(kLimit % 3 == 1, "the texts below reach the limit in bytes with 3-byte units and one more");

// `n` units of `unit`, then `tail`; the 0 unit after them is not counted.
Units UnitsOf(std::size_t n, std::uint16_t unit, const Units& tail = {}) {
    Units units(n, unit);
    units.insert(units.end(), tail.begin(), tail.end());
    units.push_back(0);
    return units;
}

// The UTF-8 a text of the units above gives.
std::string Utf8Of(std::size_t n, const char* unit, const std::string& tail = "") {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        text += unit;
    }
    return text + tail;
}

using qorva_test::ReadMeta;
using qorva_test::ReadText;

struct Record {
    qorva_record* record = nullptr;
    Record() { EXPECT_EQ(qorva_record_new(&record), QORVA_OK); }
    ~Record() { qorva_record_free(record); }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
};

struct WideCase {
    const char* name;
    Units units;
    std::string utf8; // what a text taken whole holds
    bool refused;
};

void PrintTo(const WideCase& c, std::ostream* os) {
    *os << c.name;
}

const WideCase kWideCases[] = {
    {"UnitsAtTheLimit", UnitsOf(kLimit, 'a'), Utf8Of(kLimit, "a"), false},
    {"UnitsPastTheLimit", UnitsOf(kLimit + 1, 'a'), "", true},
    // (kLimit - 1) / 3 units of three bytes each, then one of one or two.
    {"BytesAtTheLimit", UnitsOf((kLimit - 1) / 3, 0x0800, {'z'}), Utf8Of((kLimit - 1) / 3, "\xE0\xA0\x80", "z"), false},
    {"BytesPastTheLimit", UnitsOf((kLimit - 1) / 3, 0x0800, {0x00E9}), "", true},
};

class ConverterLimit : public ::testing::TestWithParam<WideCase> {};

TEST_P(ConverterLimit, WideTextsInAreTakenWholeOrRefusedChangingNothing) {
    const WideCase& c = GetParam();
    Record r;
    ASSERT_EQ(qorva_record_set_text(r.record, 1, "kept"), QORVA_OK);
    ASSERT_EQ(qorva_record_add_pair(r.record, "k", "v"), QORVA_OK);

    const qorva_status set = qorva_record_set_text_w(r.record, 1, c.units.data());
    const qorva_status as_key = qorva_record_add_pair_w(r.record, c.units.data(), nullptr);
    const std::uint16_t key[] = {'w', 0};
    const qorva_status as_value = qorva_record_add_pair_w(r.record, key, c.units.data());
    if (c.refused) {
        EXPECT_EQ(set, QORVA_TOO_LONG);
        EXPECT_EQ(ReadText(r.record, 1), "kept");
        EXPECT_EQ(as_key, QORVA_TOO_LONG);
        EXPECT_EQ(as_value, QORVA_TOO_LONG);
        EXPECT_EQ(ReadMeta(r.record), "HostMeta{k::v,}");
    } else {
        EXPECT_EQ(set, QORVA_OK);
        EXPECT_EQ(ReadText(r.record, 1), c.utf8);
        EXPECT_EQ(as_key, QORVA_OK);
        EXPECT_EQ(as_value, QORVA_OK);
        // In byte order: a key of U+0800 comes after the others.
        std::string expected = "HostMeta{";
        for (const auto& [k, v] : std::map<std::string, std::string>{{c.utf8, ""}, {"k", "v"}, {"w", c.utf8}}) {
            expected += k + "::" + v + ",";
        }
        EXPECT_EQ(ReadMeta(r.record), expected + "}");
    }

    // The C++ entries: the text whole, or an empty text (not a null one).
    QORVAInfoString s("previous");
    s.SetStringW(reinterpret_cast<const QORVAWideChar*>(c.units.data()));
    ASSERT_NE(s.c_str(), nullptr);
    EXPECT_EQ(std::string(s.c_str()), c.utf8);
    const QORVAInfoString made(reinterpret_cast<const QORVAWideChar*>(c.units.data()));
    ASSERT_NE(made.c_str(), nullptr);
    EXPECT_EQ(std::string(made.c_str()), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(Texts, ConverterLimit, ::testing::ValuesIn(kWideCases), qorva_test::CaseName());

// A narrow text of the limit's length, or one byte more, read wide: as many
// units, or QORVA_TOO_LONG with nothing written and the text whole; in C++
// an empty wide text, the narrow one staying.
TEST(ConverterLimit, NarrowTextsOutAreGivenWholeOrRefusedChangingNothing) {
    for (const std::size_t bytes : {kLimit, kLimit + 1}) {
        SCOPED_TRACE(std::to_string(bytes) + " bytes");
        const bool refused = bytes > kLimit;
        const std::string text(bytes, 'n');
        Record r;
        ASSERT_EQ(qorva_record_set_text(r.record, 2, text.c_str()), QORVA_OK);
        Units buffer(kLimit + 8, 7);
        std::size_t needed = 12345;
        const qorva_status status = qorva_record_text_w(r.record, 2, buffer.data(), buffer.size(), &needed);
        if (refused) {
            EXPECT_EQ(status, QORVA_TOO_LONG);
            EXPECT_EQ(needed, 12345U);
            EXPECT_EQ(buffer, Units(kLimit + 8, 7));
        } else {
            EXPECT_EQ(status, QORVA_OK);
            EXPECT_EQ(needed, bytes + 1);
            EXPECT_EQ(Units(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(bytes + 1)),
                      UnitsOf(bytes, 'n'));
        }
        EXPECT_EQ(ReadText(r.record, 2), text);

        // The host meta text of a pair rendering to the same length.
        const std::string value(bytes - (sizeof "HostMeta{k::,}" - 1), 'v');
        ASSERT_EQ(qorva_record_add_pair(r.record, "k", value.c_str()), QORVA_OK);
        needed = 12345;
        const qorva_status meta = qorva_record_host_meta_text_w(r.record, buffer.data(), buffer.size(), &needed);
        if (refused) {
            EXPECT_EQ(meta, QORVA_TOO_LONG);
            EXPECT_EQ(needed, 12345U);
        } else {
            EXPECT_EQ(meta, QORVA_OK);
            EXPECT_EQ(needed, bytes + 1);
        }
        EXPECT_EQ(ReadMeta(r.record), "HostMeta{k::" + value + ",}");

        const QORVAInfoString s(text.c_str());
        ASSERT_NE(s.c_strw(), nullptr);
        EXPECT_EQ(std::char_traits<QORVAWideChar>::length(s.c_strw()), refused ? 0 : bytes);
        EXPECT_EQ(std::string(s.c_str()), text);
    }
}

// The store's host meta text, read wide: the same refusal. (The store only
// grows, so this is the one test here that uses it.)
TEST(ConverterLimit, TheStoresHostMetaTextPastTheLimitIsRefused) {
    Record r;
    const std::string value(kLimit + 1 - (sizeof "HostMeta{k::,}" - 1), 'v');
    ASSERT_EQ(qorva_record_add_pair(r.record, "k", value.c_str()), QORVA_OK);
    ASSERT_EQ(qorva_store_set(r.record), QORVA_OK);
    std::uint16_t buffer[4] = {7, 7, 7, 7};
    std::size_t needed = 12345;
    EXPECT_EQ(qorva_store_host_meta_text_w(buffer, 4, &needed), QORVA_TOO_LONG);
    EXPECT_EQ(needed, 12345U);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(qorva_store_host_meta_text(nullptr, 0, &needed), QORVA_BUFFER_TOO_SMALL);
    EXPECT_EQ(needed, kLimit + 2);
}

} // namespace
