// Texts at any address on every level: ending right before a page that may
// not be read and starting right after one, so that a read outside the text
// (or its aligned blocks, for the scans of wide text) faults; UTF-8 at every
// byte offset, and wide text at odd addresses too (from packed or byte
// buffers) through the string's entries.
#include "utf_levels.h"

#include "../support/guarded_pages.h"

#include <qorva.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace {

namespace utf = qorva::utf;
using Kestrane::Platform::QORVA::QORVAInfoString;
using Kestrane::Platform::QORVA::QORVAWideChar;
using qorva_test::GuardedPages;
using qorva_test::Repeat;
using qorva_test::ScalarDecode;
using qorva_test::ScalarEncode;
using qorva_test::UtfLevels;

const std::string kMixed = "ab\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z\xD0\xBF\xE2\x82\xAC.";

// The lengths tried: every one up to past two of the widest blocks, then
// around the string's short-text limits and beyond.
std::vector<std::size_t> Lengths(std::size_t most) {
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 140 && n <= most; ++n) {
        lengths.push_back(n);
    }
    for (const std::size_t n : {255u, 256u, 257u, 383u, 384u, 385u, 1000u}) {
        if (n <= most) {
            lengths.push_back(n);
        }
    }
    return lengths;
}

const QORVAWideChar* Wide(const unsigned char* p) {
    return reinterpret_cast<const QORVAWideChar*>(p);
}

std::u16string WideOf(const QORVAInfoString& s) {
    const QORVAWideChar* w = s.c_strw();
    std::u16string out;
    for (; *w != 0; ++w) {
        out.push_back(static_cast<char16_t>(*w));
    }
    return out;
}

// The (pointer, length) conversions of UTF-8 at `p`.
void CheckUtf8At(const unsigned char* p, const std::string& text) {
    const auto* in = reinterpret_cast<const char*>(p);
    const std::u16string want = ScalarDecode(text);
    const utf::Utf8Measure measure = utf::MeasureUtf8(in, text.size());
    EXPECT_EQ(measure.units, want.size());
    if (measure.well_formed) {
        EXPECT_EQ(utf::CountUtf16OfValidUtf8(in, text.size()), want.size());
    }
    std::u16string out(want.size() + 1, u'\0');
    ASSERT_EQ(utf::Utf8ToUtf16(in, text.size(), &out[0], want.size()), want.size());
    EXPECT_EQ(out.substr(0, want.size()), want);
}

// The conversions and scans of UTF-16 at `p`, aligned to its units; `ended`:
// a 0 unit follows the text.
void CheckUtf16At(const unsigned char* p, const std::u16string& units, bool ended) {
    const auto* in = reinterpret_cast<const char16_t*>(p);
    const std::string want = ScalarEncode(units);
    EXPECT_EQ(utf::Utf8LengthOfUtf16(in, units.size()), want.size());
    std::string out(want.size() + 1, '\0');
    ASSERT_EQ(utf::Utf16ToUtf8(in, units.size(), &out[0], want.size()), want.size());
    EXPECT_EQ(out.substr(0, want.size()), want);
    if (ended) {
        const utf::WideMeasure measure = utf::MeasureWideText(in);
        EXPECT_EQ(measure.units, units.size());
        EXPECT_EQ(measure.bytes, want.size());
        std::string converted(3 * units.size(), '\0');
        const utf::ShortWide found = utf::ShortWideToUtf8(in, units.size(), &converted[0]);
        EXPECT_EQ(found.units, units.size());
        ASSERT_EQ(found.bytes, want.size());
        EXPECT_EQ(converted.substr(0, want.size()), want);
    }
}

// The string's wide entries on the text at `p`, ended by a 0 unit.
void CheckWideStringAt(const unsigned char* p, const std::u16string& units) {
    const std::string narrow = ScalarEncode(units);
    const QORVAInfoString made(Wide(p));
    EXPECT_EQ(std::string(made.c_str()), narrow) << "the wide constructor";
    QORVAInfoString set("before");
    set.SetStringW(Wide(p));
    EXPECT_EQ(std::string(set.c_str()), narrow) << "SetStringW";
    EXPECT_EQ(WideOf(set), ScalarDecode(narrow)) << "c_strw after SetStringW";
}

// SetString and the first wide read of the UTF-8 text at `q`, ended by a NUL.
void CheckNarrowStringAt(const unsigned char* q, const std::string& text) {
    QORVAInfoString s;
    s.SetString(reinterpret_cast<const char*>(q));
    EXPECT_EQ(std::string(s.c_str()), text) << "SetString";
    EXPECT_EQ(WideOf(s), ScalarDecode(text)) << "c_strw";
}

// The string's entries on texts of every length from 1 to 300 units (wide)
// or characters (narrow) of each kind, around the short-text limits of
// 128 units and 256 bytes, from exact-size heap copies.
TEST_P(UtfLevels, StringEntriesAtEveryLength) {
    const std::pair<const char*, std::u16string> kinds[] = {
        {"ascii", u"a"},
        {"two-byte", u"\u00E9"},
        {"three-byte", u"\u4E2D"},
        {"four-byte", u"\U0001F600"},
        {"mixed", u"a\u00E9\u4E2D\U0001F600"},
        {"lone surrogates", u"\xD800x\xDC00"},
    };
    for (const auto& kind : kinds) {
        for (std::size_t n = 1; n <= 300; ++n) {
            SCOPED_TRACE(std::string(kind.first) + ", " + std::to_string(n));
            const std::u16string units = Repeat(kind.second, n).substr(0, n);
            std::unique_ptr<QORVAWideChar[]> wide(new QORVAWideChar[n + 1]);
            for (std::size_t i = 0; i < n; ++i) {
                wide[i] = static_cast<QORVAWideChar>(units[i]);
            }
            wide[n] = 0;
            const std::string narrow = ScalarEncode(units);
            const QORVAInfoString made(wide.get());
            ASSERT_EQ(std::string(made.c_str()), narrow) << "the wide constructor";
            QORVAInfoString set("x");
            set.SetStringW(wide.get());
            ASSERT_EQ(std::string(set.c_str()), narrow) << "SetStringW";
            // n characters of UTF-8 to the wide side.
            const std::string text = ScalarEncode(Repeat(kind.second, n));
            std::unique_ptr<char[]> bytes(new char[text.size() + 1]);
            std::memcpy(bytes.get(), text.c_str(), text.size() + 1);
            const QORVAInfoString from_narrow(bytes.get());
            ASSERT_EQ(WideOf(from_narrow), ScalarDecode(text)) << "c_strw";
        }
    }
}

TEST_P(UtfLevels, TextsAtPageEdges) {
    const std::size_t most = 1000;
    const std::string long_text = Repeat(kMixed, most / kMixed.size() + 2);
    GuardedPages pages(8 * most);
    unsigned char* const begin = pages.begin();
    unsigned char* const end = pages.end();
    for (const std::size_t n : Lengths(most)) {
        SCOPED_TRACE(n);
        // UTF-8 of n bytes (characters cut at the end too), then its units.
        const std::string text = long_text.substr(0, n);
        const std::u16string units = ScalarDecode(text);
        const std::size_t bytes = 2 * units.size();
        // Each at the end of readable memory and at its start.
        std::memcpy(end - n, text.data(), n);
        CheckUtf8At(end - n, text);
        std::memcpy(begin, text.data(), n);
        CheckUtf8At(begin, text);
        std::memcpy(end - bytes, units.data(), bytes);
        CheckUtf16At(end - bytes, units, false);
        std::memcpy(begin, units.data(), bytes);
        CheckUtf16At(begin, units, false);
        // Ended by a 0 unit, whose last byte is the last readable one, or
        // at the start; at an even address and at an odd one (whose end
        // then comes a byte before the page).
        for (const std::size_t odd : {0u, 1u}) {
            SCOPED_TRACE(odd != 0 ? "odd address" : "even address");
            for (unsigned char* const at : {end - odd - bytes - 2, begin + odd}) {
                std::memcpy(at, units.data(), bytes);
                std::memset(at + bytes, 0, 2);
                if (odd == 0) {
                    CheckUtf16At(at, units, true);
                }
                CheckWideStringAt(at, units);
            }
        }
        // The UTF-8 text ended by a NUL byte, at the end and at the start.
        for (unsigned char* const at : {end - n - 1, begin}) {
            std::memcpy(at, text.data(), n);
            at[n] = 0;
            CheckNarrowStringAt(at, text);
        }
        if (HasFailure()) {
            return;
        }
    }
}

} // namespace
