// The map's size limit, which a real std::map never reaches in a test.
#include "../../src/record/meta_pair_map.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <stdexcept>
#include <string>

namespace {

struct TinyMap {
    std::size_t count;
    std::size_t size() const { return count; }
    std::size_t max_size() const { return 2; }
};

TEST(MetaPairMapLimit, RefusesOneMoreAtMaxSizeWithTheMessage) {
    EXPECT_NO_THROW(Kestrane::Platform::QORVA::RequireRoomForOneMore(TinyMap{1}));
    try {
        Kestrane::Platform::QORVA::RequireRoomForOneMore(TinyMap{2});
        FAIL() << "no exception";
    } catch (const std::length_error& e) {
        EXPECT_EQ(std::string(e.what()), "map/set too long");
    }
}

} // namespace
