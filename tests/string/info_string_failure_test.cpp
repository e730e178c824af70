// Every narrow string operation that allocates, under injected allocation
// failures: the string and its operands stay exactly as they were.
#include <qorva.h>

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

const std::string kLong(100, 'L'); // outside any small-string buffer

// The four starting states: null, empty, short and long. Null and empty are separate entries
// because a failed operation must not turn one into the other. The array copies kLong, so it has
// to stay below it in the file.
const OptText kStates[] = {std::nullopt, OptText(""), OptText("ab"), OptText(kLong)};

TEST(InfoStringFailure, Constructors) {
    for (const OptText& text : {OptText(""), OptText(kLong)}) {
        const std::int64_t points = SweepAllocationFailures(
            [&](FailureInjector& injector) { injector.Run([&] { QORVAInfoString s(text->c_str()); }); });
        // At least one failure point has to be found for each text, the empty one included;
        // otherwise the sweep would pass without having tested anything.
        EXPECT_GE(points, 1);
        const QORVAInfoString source(text->c_str());
        SweepAllocationFailures([&](FailureInjector& injector) {
            // Only the copy is made inside Run. The source was built before the sweep, so an
            // injected failure can strike the copy alone, and the source's text is checked after
            // each attempt.
            injector.Run([&] { QORVAInfoString s(source); });
            EXPECT_EQ(Text(source), text);
        });
    }
}

TEST(InfoStringFailure, SetStringAndCopyAssignmentKeepTheTarget) {
    for (const OptText& before : kStates) {
        for (const OptText& next : {OptText("cd"), OptText(kLong + kLong)}) {
            SweepAllocationFailures([&](FailureInjector& injector) {
                // The target is built anew on each call, because an attempt that succeeds replaces
                // its text and the next one must start from the same state.
                QORVAInfoString s = Make(before);
                // Run returns true when the operation failed, and then the old text must still be
                // there. The 200-byte replacement is twice as long as the longest starting text.
                if (injector.Run([&] { s.SetString(next->c_str()); })) {
                    EXPECT_EQ(Text(s), before);
                } else {
                    EXPECT_EQ(Text(s), next);
                }
            });
            const QORVAInfoString source(next->c_str());
            SweepAllocationFailures([&](FailureInjector& injector) {
                QORVAInfoString s = Make(before);
                if (injector.Run([&] { s = source; })) {
                    EXPECT_EQ(Text(s), before);
                } else {
                    EXPECT_EQ(Text(s), next);
                }
                EXPECT_EQ(Text(source), next);
            });
        }
    }
}

TEST(InfoStringFailure, AppendKeepsBothOperands) {
    for (const OptText& left : kStates) {
        for (const OptText& right : kStates) {
            // Null counts as no text here, so null joined with null is expected to give "" and not
            // null.
            const std::string joined = left.value_or("") + right.value_or("");
            SweepAllocationFailures([&](FailureInjector& injector) {
                QORVAInfoString a = Make(left);
                const QORVAInfoString b = Make(right);
                if (injector.Run([&] { a.append(b); })) {
                    EXPECT_EQ(Text(a), left);
                } else {
                    EXPECT_EQ(Text(a), OptText(joined));
                }
                EXPECT_EQ(Text(b), right);
            });
            SweepAllocationFailures([&](FailureInjector& injector) {
                QORVAInfoString a = Make(left);
                // The operand is the target itself, so its text must stay readable while the
                // string grows: "ab" has to become "abab", or stay "ab" on failure.
                if (injector.Run([&] { a += a; })) {
                    EXPECT_EQ(Text(a), left);
                } else {
                    EXPECT_EQ(Text(a), OptText(left.value_or("") + left.value_or("")));
                }
            });
        }
    }
}

TEST(InfoStringFailure, NeverThrowingOperationsNeverAllocate) {
    // Both strings are built before the scope opens, since their own allocations would be counted.
    QORVAInfoString a(kLong.c_str());
    QORVAInfoString b("");
    qorva_test::NoAllocationScope no_alloc;
    QORVAInfoString null;
    QORVAInfoString moved(std::move(a));
    // This hands the long text back to a, so the reads below work on 100 bytes of text and not on
    // a moved-from null string.
    a = std::move(moved);
    (void)a.c_str();
    (void)static_cast<const char*>(a);
    (void)a.compare(b);
    (void)a.empty();
    (void)a.length();
    (void)a.size();
    b.SetString(nullptr);
    a.clear();
    EXPECT_EQ(no_alloc.Count(), 0);
}

} // namespace
