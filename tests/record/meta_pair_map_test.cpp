// The map's size limit, which a map with the standard allocator never
// reaches in a test.
#include "../../src/record/meta_pair_map.h"
#include "../support/test_strings.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

using Kestrane::Platform::QORVA::InsertIfAbsent;
using Kestrane::Platform::QORVA::KeyLess;
using Kestrane::Platform::QORVA::QORVAInfoString;

// Has just the two members the limit check needs, so a count can be set without inserting
// anything. With a limit of 2, a count of 1 leaves room for one more and a count of 2 does not.
struct TinyMap {
    std::size_t count;
    std::size_t size() const { return count; }
    std::size_t max_size() const { return 2; }
};

TEST(MetaPairMapLimit, RefusesOneMoreAtMaxSizeWithTheMessage) {
    EXPECT_NO_THROW(Kestrane::Platform::QORVA::RequireRoomForOneMore(TinyMap{1}));
    try {
        Kestrane::Platform::QORVA::RequireRoomForOneMore(TinyMap{2});
        // FAIL() returns from the test, so a call that does not throw cannot pass unnoticed.
        FAIL() << "no exception";
    } catch (const std::length_error& e) {
        EXPECT_EQ(std::string(e.what()), "map/set too long");
    }
}

// The standard allocator with room for two nodes.
template <class T> struct TwoNodes {
    using value_type = T;
    TwoNodes() = default;
    // std::map rebinds its allocator to its own node type, which needs this conversion from
    // another TwoNodes.
    template <class U> TwoNodes(const TwoNodes<U>&) noexcept {}
    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept { std::allocator<T>().deallocate(p, n); }
    std::size_t max_size() const noexcept { return 2; }
    // There is no state, so memory from one instance can be released through another.
    friend bool operator==(const TwoNodes&, const TwoNodes&) { return true; }
    friend bool operator!=(const TwoNodes&, const TwoNodes&) { return false; }
};

// The insertion that AddProductInfoMetaPair makes, on the record's map type
// but for the allocator.
TEST(MetaPairMapLimit, InsertionRefusesANewKeyAtMaxSize) {
    std::map<QORVAInfoString, QORVAInfoString, KeyLess, TwoNodes<std::pair<const QORVAInfoString, QORVAInfoString>>>
        map;
    // The steps below mean something only if the map takes its limit from the allocator.
    ASSERT_EQ(map.max_size(), 2u);
    InsertIfAbsent(map, QORVAInfoString("a"), QORVAInfoString("1"));
    InsertIfAbsent(map, QORVAInfoString("b"), QORVAInfoString("2"));
    // The key is looked up before the limit is checked, so a full map still accepts a key it
    // already holds.
    EXPECT_NO_THROW(InsertIfAbsent(map, QORVAInfoString("a"), QORVAInfoString("present"))) << "no new key";
    QORVAInfoString key("c");
    QORVAInfoString value("3");
    try {
        InsertIfAbsent(map, std::move(key), std::move(value));
        FAIL() << "no exception";
    } catch (const std::length_error& e) {
        EXPECT_EQ(std::string(e.what()), "map/set too long");
    }
    // std::move is only a cast. The refusal comes before anything is taken from the arguments, so
    // the caller can still use them.
    EXPECT_EQ(qorva_test::Text(key), qorva_test::OptText("c")) << "the arguments did not move";
    ASSERT_EQ(map.size(), 2u);
    // "a" sorts first and still has "1", so the repeated insertion did not store "present".
    EXPECT_EQ(qorva_test::Text(map.begin()->second), qorva_test::OptText("1"));
}

} // namespace
