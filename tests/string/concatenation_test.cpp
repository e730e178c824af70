// The library's internal concatenation (not exported).
#include "../../src/string/info_string_impl.h"
#include "../support/alloc_counter.h"
#include "../support/test_strings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using Kestrane::Platform::QORVA::QORVAInfoString;
using qorva_test::FailureInjector;
using qorva_test::Make;
using qorva_test::OptText;
using qorva_test::SweepAllocationFailures;
using qorva_test::Text;

// Null, empty, two characters and 100 characters; both tests pair each with each, 16 pairs in all.
const OptText kStates[] = {std::nullopt, OptText(""), OptText("ab"), OptText(std::string(100, 'L'))};

TEST(Concatenation, LeftThenRightAlwaysWithABodyOperandsUnchanged) {
    for (const OptText& left : kStates) {
        for (const OptText& right : kStates) {
            const QORVAInfoString a = Make(left);
            const QORVAInfoString b = Make(right);
            const QORVAInfoString joined = a + b;
            // Null counts as empty here, yet null + null must give an empty string and not null,
            // since OptText("") differs from nullopt.
            EXPECT_EQ(Text(joined), OptText(left.value_or("") + right.value_or("")));
            EXPECT_EQ(Text(a), left);
            EXPECT_EQ(Text(b), right);
        }
    }
    // One object serves as both operands.
    const QORVAInfoString same("ab");
    EXPECT_EQ(Text(same + same), OptText("abab"));
}

TEST(Concatenation, FailureLeavesOperands) {
    for (const OptText& left : kStates) {
        for (const OptText& right : kStates) {
            SweepAllocationFailures([&](FailureInjector& injector) {
                const QORVAInfoString a = Make(left);
                const QORVAInfoString b = Make(right);
                OptText result;
                // The operands are built outside Run, so it covers just the concatenation and the
                // reading of its text. The result is compared only when Run returns false.
                if (!injector.Run([&] { result = Text(a + b); })) {
                    EXPECT_EQ(result, OptText(left.value_or("") + right.value_or("")));
                }
                // Checked on both outcomes, so an operand changed before a failed allocation would
                // show.
                EXPECT_EQ(Text(a), left);
                EXPECT_EQ(Text(b), right);
            });
        }
    }
}

} // namespace
