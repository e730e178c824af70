/*
 * Pins down what a narrow string does when all allocations succeed: its null and empty states,
 * text, copies, moves, joins and ordering. Make builds a string from an optional text and Text
 * reads one back, with nullopt standing for null, so one comparison checks both the state and the
 * bytes. Copies, joins and comparisons run from case tables, the rest as single tests. Where
 * storage matters, the tests compare c_str() addresses or allocation counts, and those counts must
 * be read before any helper that may allocate.
 */
#include <qorva.h>

#include "../support/alloc_counter.h"
#include "../support/test_strings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace {

using Kestrane::Platform::QORVA::QORVAInfoString;
using qorva_test::Make;
using qorva_test::OptText;
using qorva_test::Text;
using std::nullopt;

// These hold at compile time, so losing a noexcept stops the build. Standard containers rely on
// the move guarantee: std::vector moves its elements when it grows only if that cannot throw, or
// if they cannot be copied.
static_assert(std::is_nothrow_default_constructible<QORVAInfoString>::value, "");
static_assert(std::is_nothrow_move_constructible<QORVAInfoString>::value, "");
static_assert(std::is_nothrow_move_assignable<QORVAInfoString>::value, "");
static_assert(std::is_nothrow_destructible<QORVAInfoString>::value, "");
static_assert(noexcept(std::declval<QORVAInfoString&>().clear()), "");
static_assert(noexcept(std::declval<const QORVAInfoString&>().c_str()), "");
static_assert(noexcept(std::declval<const QORVAInfoString&>().compare(std::declval<QORVAInfoString&>())), "");
static_assert(noexcept(std::declval<const QORVAInfoString&>().length()), "");

TEST(InfoStringNull, DefaultAndNullPointerGiveNullAndAllocateNothing) {
    qorva_test::NoAllocationScope no_alloc;
    QORVAInfoString a;
    // The cast selects the narrow constructor; a bare nullptr would fit the wide one equally well
    // and not compile.
    QORVAInfoString b(static_cast<const char*>(nullptr));
    for (const QORVAInfoString* s : {&a, &b}) {
        EXPECT_EQ(s->c_str(), nullptr);
        EXPECT_EQ(static_cast<const char*>(*s), nullptr);
        EXPECT_TRUE(s->empty());
        EXPECT_EQ(s->length(), 0);
        EXPECT_EQ(s->size(), 0);
    }
    EXPECT_EQ(no_alloc.Count(), 0);
}

// empty() and length() answer the same for null and for "", so c_str() is what tells the two
// apart.
TEST(InfoStringNull, EmptyTextIsNotNull) {
    QORVAInfoString s("");
    ASSERT_NE(s.c_str(), nullptr);
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.length(), 0);
}

TEST(InfoStringNull, ClearAndSetNullGiveNullSetEmptyGivesText) {
    QORVAInfoString s("abc");
    s.clear();
    EXPECT_EQ(Text(s), nullopt);
    s.SetString("");
    EXPECT_EQ(Text(s), OptText(""));
    s.SetString(nullptr);
    EXPECT_EQ(Text(s), nullopt);
}

TEST(InfoStringText, SourcesEndAtFirstNul) {
    const char bytes[] = {'a', 'b', '\0', 'c', 'd', '\0'};
    QORVAInfoString constructed(bytes);
    QORVAInfoString set("xyz");
    // The old text is longer than the new one, so a missing terminator would leave the 'z' visible
    // after "ab".
    set.SetString(bytes);
    EXPECT_EQ(Text(constructed), OptText("ab"));
    EXPECT_EQ(Text(set), OptText("ab"));
    EXPECT_EQ(set.length(), 2);
}

TEST(InfoStringText, LengthCountsBytes) {
    EXPECT_EQ(QORVAInfoString("\xC3\xA9").length(), 2);
    EXPECT_EQ(QORVAInfoString("\xC3\xA9").size(), 2);
}

// The source lies inside the text being replaced, so it must not be freed or overwritten before it
// is read. With k = 2 the result is "cdef"; with k = 6 the pointer is at the terminator and the
// result is "", not null.
TEST(InfoStringText, SetStringFromOwnTextKeepsTheTail) {
    for (int k = 0; k <= 6; ++k) {
        QORVAInfoString s("abcdef");
        s.SetString(s.c_str() + k);
        EXPECT_EQ(Text(s), OptText(std::string("abcdef").substr(static_cast<std::size_t>(k)))) << k;
    }
    // A long text lives outside the small-string buffer; same rule.
    const std::string long_text(100, 'x');
    QORVAInfoString s((long_text + "tail").c_str());
    s.SetString(s.c_str() + 100);
    EXPECT_EQ(Text(s), OptText("tail"));
}

TEST(InfoStringText, ReplacingTextReusesTheBodyAndItsStorage) {
    QORVAInfoString s("a fairly long text that needs heap storage");
    const QORVAInfoString x("x");
    // The count starts once both strings exist. The first text has 42 bytes and its replacement
    // 33, and the later ones have at most 3, so each fits in the storage already held.
    const std::int64_t before = qorva_test::TotalAllocations();
    s.SetString("a shorter text, still on the heap");
    s = x;
    s.append(x);
    s += x;
    // Checked before Text(s), which builds a std::string and could add to the count.
    EXPECT_EQ(qorva_test::TotalAllocations(), before);
    EXPECT_EQ(Text(s), OptText("xxx"));
}

struct CopyCase {
    const char* name;
    OptText source;
};

class InfoStringCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(InfoStringCopy, CopiesKeepTheStateAndShareNothing) {
    const QORVAInfoString source = Make(GetParam().source);
    QORVAInfoString constructed(source);
    EXPECT_EQ(Text(constructed), GetParam().source);
    if (GetParam().source) {
        // A null source is left out because both pointers would be nullptr and compare equal.
        EXPECT_NE(constructed.c_str(), source.c_str()) << "a body of its own";
    }
    // The target starts null, empty or with text, so assignment is tried both with and without
    // something to replace.
    for (const OptText& target_text : {OptText(), OptText(""), OptText("previous text")}) {
        QORVAInfoString target = Make(target_text);
        QORVAInfoString& result = (target = source);
        EXPECT_EQ(&result, &target);
        EXPECT_EQ(Text(target), GetParam().source);
        EXPECT_EQ(Text(source), GetParam().source);
    }
}

TEST_P(InfoStringCopy, MovesHandTheBodyOverWithoutAllocating) {
    QORVAInfoString source = Make(GetParam().source);
    // The address is kept to show that the body itself travels: from source to constructed, then
    // to target, with c_str() unchanged and each moved-from string left null.
    const char* body_text = source.c_str();
    QORVAInfoString target("previous");
    {
        qorva_test::NoAllocationScope no_alloc;
        QORVAInfoString constructed(std::move(source));
        EXPECT_EQ(source.c_str(), nullptr);
        EXPECT_EQ(constructed.c_str(), body_text);
        // The target already holds "previous", so this also covers a move that has to let go of an
        // earlier body.
        target = std::move(constructed);
        EXPECT_EQ(constructed.c_str(), nullptr);
    }
    EXPECT_EQ(target.c_str(), body_text);
    EXPECT_EQ(Text(target), GetParam().source);
}

TEST_P(InfoStringCopy, SelfAssignment) {
    QORVAInfoString s = Make(GetParam().source);
    QORVAInfoString& alias = s;
    s = alias;
    EXPECT_EQ(Text(s), GetParam().source) << "self copy keeps the text";
    // The self copy has to come first, since the self move leaves nothing to copy.
    s = std::move(alias);
    EXPECT_EQ(Text(s), nullopt) << "self move frees first, so the string ends null";
}

INSTANTIATE_TEST_SUITE_P(States, InfoStringCopy,
                         ::testing::Values(CopyCase{"Null", nullopt}, CopyCase{"Empty", OptText("")},
                                           CopyCase{"Short", OptText("abc")},
                                           CopyCase{"Long", OptText(std::string(200, 'q'))}),
                         qorva_test::CaseName());

struct JoinCase {
    const char* name;
    OptText left;
    OptText right;
    // A plain string and not an optional one, because a join never gives null.
    std::string joined;
};

class InfoStringJoin : public ::testing::TestWithParam<JoinCase> {};

TEST_P(InfoStringJoin, AppendAndPlusEqualJoinAndNeverGiveNull) {
    const JoinCase& c = GetParam();
    const QORVAInfoString right = Make(c.right);
    QORVAInfoString a = Make(c.left);
    QORVAInfoString& result = a.append(right);
    EXPECT_EQ(&result, &a);
    EXPECT_EQ(Text(a), OptText(c.joined));
    // A second string is needed, as append has already changed the first.
    QORVAInfoString b = Make(c.left);
    QORVAInfoString& result2 = (b += right);
    EXPECT_EQ(&result2, &b);
    EXPECT_EQ(Text(b), OptText(c.joined));
    EXPECT_EQ(Text(right), c.right);
}

// The last case joins 15 and 17 bytes into 32, so the left side has to grow while it already holds
// text.
INSTANTIATE_TEST_SUITE_P(Cases, InfoStringJoin,
                         ::testing::Values(JoinCase{"NullNull", nullopt, nullopt, ""},
                                           JoinCase{"NullText", nullopt, OptText("x"), "x"},
                                           JoinCase{"TextNull", OptText("x"), nullopt, "x"},
                                           JoinCase{"EmptyEmpty", OptText(""), OptText(""), ""},
                                           JoinCase{"TextText", OptText("ab"), OptText("cd"), "abcd"},
                                           JoinCase{"GrowsPastSmallBuffer", OptText(std::string(15, 'a')),
                                                    OptText(std::string(17, 'b')),
                                                    std::string(15, 'a') + std::string(17, 'b')}),
                         qorva_test::CaseName());

TEST(InfoStringJoin, AppendToItselfDoubles) {
    for (const std::string& text : {std::string("abc"), std::string(40, 'z'), std::string()}) {
        QORVAInfoString s(text.c_str());
        s.append(s);
        EXPECT_EQ(Text(s), OptText(text + text));
    }
    // Even null appended to itself becomes "", the same rule as for two separate null operands.
    QORVAInfoString null;
    null.append(null);
    EXPECT_EQ(Text(null), OptText(""));
}

struct CompareCase {
    const char* name;
    OptText a;
    OptText b;
    // Only the sign is fixed, as compare may return a value of any size.
    int sign;
};

class InfoStringCompare : public ::testing::TestWithParam<CompareCase> {};

int Sign(int v) {
    // Reduces any result to -1, 0 or 1: for -7 this is 0 - 1 = -1.
    return (v > 0) - (v < 0);
}

TEST_P(InfoStringCompare, ThreeWayOverUnsignedBytes) {
    const CompareCase& c = GetParam();
    const QORVAInfoString a = Make(c.a);
    const QORVAInfoString b = Make(c.b);
    EXPECT_EQ(Sign(a.compare(b)), c.sign);
    // Swapping the operands must flip the sign, which catches an order that is right in one
    // direction only.
    EXPECT_EQ(Sign(b.compare(a)), -c.sign);
}

// Null and "" compare equal here although c_str() tells them apart. The byte 0x80 counts as 128
// and sorts after 'z' (122); read as a signed char it would be -128 and sort before it.
INSTANTIATE_TEST_SUITE_P(Cases, InfoStringCompare,
                         ::testing::Values(CompareCase{"NullNull", nullopt, nullopt, 0},
                                           CompareCase{"NullEmpty", nullopt, OptText(""), 0},
                                           CompareCase{"NullText", nullopt, OptText("a"), -1},
                                           CompareCase{"TextEmpty", OptText("a"), OptText(""), 1},
                                           CompareCase{"PrefixFirst", OptText("ab"), OptText("abc"), -1},
                                           CompareCase{"Differs", OptText("abc"), OptText("abd"), -1},
                                           CompareCase{"Equal", OptText("abc"), OptText("abc"), 0},
                                           CompareCase{"HighByteAfterAscii", OptText("\x80"), OptText("z"), 1},
                                           CompareCase{"UpperBeforeLower", OptText("Alpha"), OptText("alpha"), -1}),
                         qorva_test::CaseName());

TEST(InfoStringCompare, ItselfIsEqual) {
    const QORVAInfoString s("abc");
    EXPECT_EQ(s.compare(s), 0);
}

} // namespace
