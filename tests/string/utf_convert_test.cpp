// The converter at the edges of its vector blocks: every character class
// placed at every offset of ASCII runs around the 16-unit blocks, converted
// into buffers of exactly the queried size (on the heap, so that ASan sees an
// overrun).
#include "../../src/string/utf_convert.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct Piece {
    const char* name;
    std::string utf8;
    std::u16string utf16; // what utf8 decodes to
};

const Piece kPieces[] = {
    {"Ascii", "q", u"q"},
    {"TwoByte", "\xC3\xA9", u"\u00E9"},
    {"ThreeByte", "\xE2\x82\xAC", u"\u20AC"},
    {"FourByte", "\xF0\x9F\x98\x80", u"\U0001F600"},
    {"IllFormed", "\xE2\x82", u"\uFFFD"},
    {"Overlong", "\xC0\x80", u"\uFFFD\uFFFD"},
    {"Zero", std::string(1, '\0'), std::u16string(1, u'\0')},
};

std::u16string Decode(const std::string& in) {
    const std::size_t n = qorva::utf::Utf16LengthOfUtf8(in.data(), in.size());
    std::unique_ptr<char16_t[]> out(new char16_t[n]);
    EXPECT_EQ(qorva::utf::Utf8ToUtf16(in.data(), in.size(), out.get()), n);
    return std::u16string(out.get(), n);
}

std::string Encode(const std::u16string& in) {
    const std::size_t n = qorva::utf::Utf8LengthOfUtf16(in.data(), in.size());
    std::unique_ptr<char[]> out(new char[n]);
    EXPECT_EQ(qorva::utf::Utf16ToUtf8(in.data(), in.size(), out.get()), n);
    return std::string(out.get(), n);
}

TEST(UtfConvertBlocks, EveryPieceAtEveryOffset) {
    for (const Piece& piece : kPieces) {
        for (std::size_t before = 0; before <= 40; ++before) {
            for (std::size_t after : {0u, 1u, 15u, 16u, 17u, 33u}) {
                SCOPED_TRACE(std::string(piece.name) + " after " + std::to_string(before) + " ASCII, then " +
                             std::to_string(after));
                const std::string ascii_before(before, 'a');
                const std::string ascii_after(after, 'z');
                const std::u16string wide_before(before, u'a');
                const std::u16string wide_after(after, u'z');
                const std::u16string decoded = Decode(ascii_before + piece.utf8 + ascii_after);
                ASSERT_EQ(decoded, wide_before + piece.utf16 + wide_after);
                if (piece.utf16.find(u'\uFFFD') == std::u16string::npos) {
                    ASSERT_EQ(Encode(decoded), ascii_before + piece.utf8 + ascii_after);
                }
            }
        }
    }
}

TEST(UtfConvertBlocks, LoneSurrogatesAtEveryOffset) {
    for (std::size_t before = 0; before <= 40; ++before) {
        for (char16_t lone : {u'\xD800', u'\xDBFF', u'\xDC00', u'\xDFFF'}) {
            const std::u16string in = std::u16string(before, u'a') + lone + u"b";
            ASSERT_EQ(Encode(in), std::string(before, 'a') + "\xEF\xBF\xBD" + "b") << before;
        }
    }
}

TEST(UtfConvertBlocks, EmptyInput) {
    EXPECT_EQ(qorva::utf::Utf16LengthOfUtf8("", 0), 0u);
    EXPECT_EQ(qorva::utf::Utf8LengthOfUtf16(u"", 0), 0u);
}

} // namespace
