// CopyText: the string's copy of its text, whichever way it takes (memcpy,
// or 64 bytes a step from the end where the destination lies just ahead of
// the source modulo 4096).
#include "../../src/string/info_string_impl.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using Kestrane::Platform::QORVA::CopyText;

// Each length is tried with the destination at each listed distance ahead of the source modulo
// 4096. A distance of 0 makes the two agree in their low 12 address bits.
TEST(CopyText, EveryByteLandsAndNothingAround) {
    constexpr std::size_t kGuard = 64;
    for (const std::size_t n : {0u, 1u, 63u, 2047u, 2048u, 2049u, 4096u + 63u, 65536u + 17u}) {
        for (const std::size_t ahead : {0u, 4u, 16u, 63u, 64u, 2048u}) {
            SCOPED_TRACE(::testing::Message() << n << " bytes, " << ahead << " ahead");
            std::vector<char> from(n + 1);
            for (std::size_t i = 0; i < n; ++i) {
                // The i / 251 term keeps bytes 256 or 4096 apart from being equal, which i * 7
                // alone would make them, so a block copied from the wrong place shows up.
                from[i] = static_cast<char>(i * 7 + i / 251);
            }
            std::vector<char> space(n + 2 * kGuard + 8192, '#');
            const auto source = reinterpret_cast<std::uintptr_t>(from.data());
            const auto base = reinterpret_cast<std::uintptr_t>(space.data()) + kGuard;
            // The remainder is at most 4095, so the text starts at 4159 at the latest and over
            // 4000 bytes of '#' still follow it. Unsigned wrap-around in the subtraction does no
            // harm, as 4096 divides the range.
            const std::size_t at = kGuard + (source + ahead - base) % 4096;
            char* const to = space.data() + at;
            ASSERT_EQ((reinterpret_cast<std::uintptr_t>(to) - source) % 4096, ahead % 4096);
            CopyText(to, from.data(), n);
            EXPECT_EQ(std::vector<char>(to, to + n), std::vector<char>(from.data(), from.data() + n));
            EXPECT_EQ(std::vector<char>(space.data(), to), std::vector<char>(at, '#'));
            EXPECT_EQ(std::vector<char>(to + n, space.data() + space.size()),
                      std::vector<char>(space.size() - at - n, '#'));
        }
    }
}

} // namespace
