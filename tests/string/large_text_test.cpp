// Texts at and past INT_MAX bytes. Lengths are checked on bodies whose text
// is never read, so their pages are never touched; the conversions of the
// longest text need about 6 GiB and a few seconds, and run only when
// QORVA_LARGE_TESTS is set.
#include "../../src/string/info_string_impl.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Kestrane::Platform::QORVA::QORVAInfoString;
using Kestrane::Platform::QORVA::QORVAInfoStringAccess;
using Kestrane::Platform::QORVA::QORVAWideChar;

// A string of `n` bytes whose text is left as the allocator gave it.
QORVAInfoString Unread(std::size_t n) {
    QORVAInfoString s = QORVAInfoStringAccess::WithCapacity(n);
    QORVAInfoStringAccess::Body(s)->SetSize(n);
    return s;
}

TEST(LargeText, LengthSaturatesAtIntMax) {
    const std::uint64_t two31 = std::uint64_t{1} << 31;
    struct Case {
        std::uint64_t bytes;
        int length;
    } const cases[] = {{two31 - 1, INT_MAX}, {two31, INT_MAX}, {2 * two31 + 5, INT_MAX}};
    for (const Case& c : cases) {
        const QORVAInfoString s = Unread(static_cast<std::size_t>(c.bytes));
        EXPECT_EQ(s.length(), c.length) << c.bytes;
        EXPECT_EQ(s.size(), c.length) << c.bytes;
        EXPECT_FALSE(s.empty());
    }
}

#if defined(_WIN32)
TEST(LargeText, WideReadPastIntMaxBytesIsEmptyOnWindows) {
    const QORVAInfoString s = Unread(std::size_t{1} << 31);
    ASSERT_NE(s.c_strw(), nullptr);
    EXPECT_EQ(s.c_strw()[0], 0);
}
#endif

bool LargeTestsWanted() {
    const char* wanted = std::getenv("QORVA_LARGE_TESTS");
    return wanted != nullptr && *wanted != '\0' && std::strcmp(wanted, "0") != 0;
}

TEST(LargeText, TheLongestTextGoesToTheWideSideAndBack) {
    if (!LargeTestsWanted()) {
        GTEST_SKIP() << "set QORVA_LARGE_TESTS=1 to run (about 6 GiB)";
    }
    // INT_MAX bytes of ASCII, so INT_MAX units: a count that took in the
    // terminator would not fit an int.
    const std::size_t bytes = INT_MAX;
    QORVAInfoString s = QORVAInfoStringAccess::WithCapacity(bytes);
    char* text = QORVAInfoStringAccess::Body(s)->text();
    std::memset(text, 'a', bytes - 1);
    text[bytes - 1] = 'z';
    QORVAInfoStringAccess::Body(s)->SetSize(bytes);

    const QORVAWideChar* wide = s.c_strw();
    ASSERT_NE(wide, nullptr);
    ASSERT_EQ(wide[0], 'a') << "converted, not empty";
    EXPECT_EQ(wide[bytes - 2], 'a');
    EXPECT_EQ(wide[bytes - 1], 'z');
    EXPECT_EQ(wide[bytes], 0) << "ends right after the converted units";
    EXPECT_EQ(QORVAInfoStringAccess::Body(s)->wide()->size(), bytes);

    s.SetStringW(wide);
    ASSERT_EQ(QORVAInfoStringAccess::Size(s), bytes);
    EXPECT_EQ(s.length(), INT_MAX);
    EXPECT_EQ(text, QORVAInfoStringAccess::Body(s)->text()) << "written into the same body";
    EXPECT_EQ(std::memcmp(text + bytes - 2, "az", 3), 0);
}

} // namespace
