// The AVX-512 level's own text (simd512.h and the loops) compiled over plain
// models of its intrinsics (avx512_model.h), run through the converter's
// drivers on any processor and checked against the unit-at-a-time code:
// every character class and ill-formed sequence at every offset of a 64-byte
// block, texts cut at every length, long texts, into buffers of exactly the
// size (on the heap, so that ASan sees an overrun), in both directions, with
// the size queries and the wide-text measure. What it proves holds as far as
// the models are right; on a processor with AVX-512 the level's tests run the
// real instructions.
#include "../../src/string/utf/levels.h"
#include "../../src/string/utf/scalar.h"
#include "../../src/string/utf/tables.h"
#include "avx512_model.h"
#include "avx512_model_lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#define QORVA_UTF_INLINE inline
#define QORVA_UTF_READS_PAST

namespace qorva {
namespace utf {
namespace avx512_model {
#include "../../src/string/utf/simd512.h"
using V = Avx512;
#include "../../src/string/utf/kernels.h"

const Kernels kModelKernels = MakeKernels();
} // namespace avx512_model
} // namespace utf
} // namespace qorva

namespace {

namespace utf = qorva::utf;

// An exact-size heap copy, so that ASan sees a read past the input.
template <typename Unit> std::unique_ptr<Unit[]> Copy(const std::basic_string<Unit>& s) {
    std::unique_ptr<Unit[]> p(new Unit[s.size()]);
    std::memcpy(p.get(), s.data(), s.size() * sizeof(Unit));
    return p;
}

// What utf.h promises of the cheap count: bytes that do not continue a
// character, and one more for each four-byte lead.
std::size_t CheapCount(const std::string& s) {
    std::size_t n = 0;
    for (const char c : s) {
        const auto b = static_cast<unsigned char>(c);
        n += static_cast<std::size_t>((b & 0xC0) != 0x80) + static_cast<std::size_t>(b >= 0xF0);
    }
    return n;
}

// The unit-at-a-time result.
std::u16string ScalarDecode(const std::string& s, bool& ill_formed) {
    std::u16string out(s.size() + 1, u'\0');
    ill_formed = false;
    out.resize(
        utf::scalar::Utf8ToUtf16(reinterpret_cast<const unsigned char*>(s.data()), s.size(), &out[0], ill_formed));
    return out;
}

std::string ScalarEncode(const std::u16string& s) {
    std::string out(3 * s.size() + 1, '\0');
    out.resize(utf::scalar::Utf16ToUtf8(s.data(), s.size(), &out[0]));
    return out;
}

// Every UTF-8 entry point on `text`; returns the units it decodes to.
std::u16string CheckUtf8(const std::string& text) {
    const std::size_t n = text.size();
    const auto in = Copy(text);
    bool ill_formed = false;
    std::u16string want = ScalarDecode(text, ill_formed);
    const std::size_t size = want.size();
    const utf::Utf8Measure measure = utf::MeasureUtf8(in.get(), n);
    EXPECT_EQ(measure.units, size);
    EXPECT_EQ(measure.well_formed, !ill_formed);
    // Into exactly the room, and into more: with exactly the room a loop
    // that went wrong could stop short and leave the rest to the scalar code.
    for (const std::size_t room : {size, size + 100}) {
        std::unique_ptr<char16_t[]> out(new char16_t[room]);
        EXPECT_EQ(utf::Utf8ToUtf16(in.get(), n, out.get(), room), size) << "room " << room;
        EXPECT_EQ(std::u16string(out.get(), size), want) << "room " << room;
    }
    // Into the cheap count's room: the same, or short.
    const std::size_t guess = utf::CountUtf16OfValidUtf8(in.get(), n);
    EXPECT_EQ(guess, CheapCount(text));
    std::unique_ptr<char16_t[]> guessed(new char16_t[guess]);
    const std::size_t written = utf::Utf8ToUtf16(in.get(), n, guessed.get(), guess);
    if (guess >= size) {
        EXPECT_EQ(written, size);
        EXPECT_EQ(std::u16string(guessed.get(), written == size ? size : 0), want);
    } else {
        EXPECT_EQ(written, utf::kNoRoom);
    }
    return want;
}

// The wide-text measure of `text` (up to its first 0 unit) from `shift`
// units past a 64-byte boundary, in a buffer that holds every aligned block
// the measure may read.
void CheckWideMeasure(const std::u16string& text, std::size_t shift) {
    const std::u16string until = text.substr(0, text.find(u'\0'));
    std::vector<char16_t> buffer(32 + shift + until.size() + 1 + 32, u'x');
    const auto address = reinterpret_cast<std::uintptr_t>(buffer.data());
    char16_t* const at = buffer.data() + (64 - address % 64) % 64 / 2 + shift;
    std::memcpy(at, until.data(), until.size() * sizeof(char16_t));
    at[until.size()] = u'\0';
    const utf::WideMeasure measure = utf::MeasureWideText(at);
    EXPECT_EQ(measure.units, until.size()) << "from " << shift;
    EXPECT_EQ(measure.bytes, ScalarEncode(until).size()) << "from " << shift;
    const bool all_ascii = std::all_of(until.begin(), until.end(), [](char16_t u) { return u < 0x80; });
    for (const std::size_t limit : {std::size_t{0}, until.size() / 2, until.size(), until.size() + 1}) {
        bool ascii = !all_ascii;
        const std::size_t length = utf::WideLengthUpTo(at, limit, ascii);
        EXPECT_TRUE(until.size() <= limit ? length == until.size() && ascii == all_ascii : length > limit)
            << "from " << shift << ", limit " << limit << ": " << length;
    }
}

// Every UTF-16 entry point on `text`.
void CheckUtf16(const std::u16string& text) {
    const std::size_t n = text.size();
    const auto in = Copy(text);
    const std::string want = ScalarEncode(text);
    EXPECT_EQ(utf::Utf8LengthOfUtf16(in.get(), n), want.size());
    for (const std::size_t room : {want.size(), want.size() + 100}) {
        std::unique_ptr<char[]> out(new char[room]);
        EXPECT_EQ(utf::Utf16ToUtf8(in.get(), n, out.get(), room), want.size()) << "room " << room;
        EXPECT_EQ(std::string(out.get(), want.size()), want) << "room " << room;
    }
    for (const std::size_t shift : {0u, 1u, 17u, 31u}) {
        CheckWideMeasure(text, shift);
    }
}

std::string Repeat(const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

struct Case {
    const char* name;
    std::string utf8;
};

// Each is put at every offset of a block.
const Case kPieces[] = {
    {"Ascii", "q"},
    {"TwoByte", "\xC3\xA9"},
    {"ThreeByte", "\xE2\x82\xAC"},
    {"FourByte", "\xF0\x9F\x98\x80"},
    {"Zero", std::string(1, '\0')},
    {"CutThree", "\xE2\x82"},
    {"CutFour", "\xF0\x9F\x98"},
    {"LoneContinuation", "\x80"},
    {"OverlongTwo", "\xC0\x80"},
    {"OverlongThree", "\xE0\x80\xAF"},
    {"Surrogate", "\xED\xA0\x80"},
    {"AboveMax", "\xF4\x90\x80\x80"},
    {"NoLead", "\xF5\x80\xFF"},
    {"LeadsReplaced", "\xD7\xF4\xC6\xBE"},
};

// The text around a piece: runs of one class, and a mix of all.
const Case kBackgrounds[] = {
    {"Ascii", "a"},
    {"TwoByte", "\xC3\xA9"},
    {"ThreeByte", "\xE4\xB8\xAD"},
    {"FourByte", "\xF0\x9F\x98\x80"},
    {"Mixed", "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
};

const std::string kMixed = "abc \xC3\xA9\xC3\xA8 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 \xD0\xBF\xD1\x80\xD0\xB8 "
                           "x\xE2\x82\xAC. \xF4\x8F\xBF\xBF\x7F\xDF\xBF\xEF\xBF\xBF";

// The conversions run on the modelled AVX-512 loops.
class Avx512Model : public testing::Test {
protected:
    void SetUp() override {
        utf::UseKernels(utf::avx512_model::kModelKernels);
        loads_ = utf::avx512_model::g_loads;
    }
    void TearDown() override {
        EXPECT_GT(utf::avx512_model::g_loads, loads_) << "the modelled loops did not run";
        utf::UseLevel(utf::BestLevel());
    }

private:
    std::size_t loads_ = 0;
};

TEST_F(Avx512Model, EveryPieceAtEveryOffset) {
    for (const Case& around : kBackgrounds) {
        const std::size_t most = 140 / around.utf8.size() + 1; // past two blocks
        for (const Case& piece : kPieces) {
            for (std::size_t before = 0; before <= most; ++before) {
                for (const std::size_t after : {0u, 1u, 13u, 63u, 64u, 65u, 130u}) {
                    SCOPED_TRACE(std::string(piece.name) + " in " + around.name + ": after " + std::to_string(before) +
                                 ", then " + std::to_string(after));
                    const std::u16string units =
                        CheckUtf8(Repeat(around.utf8, before) + piece.utf8 + Repeat(around.utf8, after));
                    CheckUtf16(units);
                    if (HasFatalFailure() || HasNonfatalFailure()) {
                        return;
                    }
                }
            }
        }
    }
}

// Every prefix and suffix of a mixed text: characters cut at each byte, and
// pairs cut between their halves.
TEST_F(Avx512Model, EveryLength) {
    const std::string text = Repeat(kMixed, 5);
    bool ill_formed = false;
    const std::u16string units = ScalarDecode(text, ill_formed);
    ASSERT_FALSE(ill_formed);
    for (std::size_t n = 0; n <= 200; ++n) {
        SCOPED_TRACE(n);
        CheckUtf8(text.substr(0, n));
        CheckUtf8(text.substr(n));
        CheckUtf16(units.substr(0, n));
        CheckUtf16(units.substr(n < units.size() ? n : units.size()));
        if (HasFatalFailure() || HasNonfatalFailure()) {
            return;
        }
    }
}

// Pairs and lone surrogates at every offset among units of one length
// class, in texts that end where a block ends too: the loop finds the unit
// after a block's last in the next block, or in none after the input's last.
TEST_F(Avx512Model, SurrogatesAtEveryOffset) {
    const std::u16string pieces[] = {u"\U0001F600",        u"\xD800", u"\xDBFF", u"\xDC00", u"\xDFFF", u"\xDC00\xD800",
                                     u"\xD800\xD800\xDC00"};
    for (const char16_t around : {u'a', u'\u00E9', u'\u4E2D'}) {
        for (const std::u16string& piece : pieces) {
            for (std::size_t before = 0; before <= 70; ++before) {
                const std::size_t to_end = (32 - (before + piece.size()) % 32) % 32; // of the block
                for (const std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{33}, to_end, to_end + 32}) {
                    SCOPED_TRACE(std::to_string(around) + ": after " + std::to_string(before) + ", then " +
                                 std::to_string(after));
                    CheckUtf16(std::u16string(before, around) + piece + std::u16string(after, around));
                    if (HasFatalFailure() || HasNonfatalFailure()) {
                        return;
                    }
                }
            }
        }
    }
}

// Long texts of each class, and of random characters and bytes (a fixed
// sequence), which the loops take block after block.
TEST_F(Avx512Model, LongTexts) {
    std::uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    std::string random_utf8;
    std::u16string random_utf16;
    while (random_utf8.size() < 20000) {
        const std::uint32_t r = next();
        if (r % 16 == 0) {
            random_utf8 += static_cast<char>(next() & 0xFF); // any byte, often ill-formed
        } else {
            random_utf8 += kPieces[r % 4].utf8;
        }
        random_utf16 += static_cast<char16_t>(r % 3 == 0 ? 0xD800 + next() % 0x800 : next() % 0x10000);
    }
    const Case texts[] = {{"Ascii", Repeat("text", 8192)},
                          {"TwoByte", Repeat("\xC3\xA9", 16384)},
                          {"ThreeByte", Repeat("\xE4\xB8\xAD", 10923)},
                          {"FourByte", Repeat("\xF0\x9F\x98\x80", 8192)},
                          {"Mixed", Repeat(kMixed, 32768 / kMixed.size())},
                          {"Random", random_utf8}};
    for (const Case& text : texts) {
        SCOPED_TRACE(text.name);
        CheckUtf16(CheckUtf8(text.utf8));
    }
    SCOPED_TRACE("random units");
    CheckUtf16(random_utf16);
}

// ---- the models themselves ----

using utf::avx512_model::__m512i; // NOLINT(bugprone-reserved-identifier)

// A model of an instruction that works lane by lane, as simd512.h calls it.
struct LaneCase {
    const char* name;
    utf::lanes::Op op;
    int counts; // immediates to try: 0 to counts - 1
    __m512i (*model)(__m512i a, __m512i b, int count);
};

// The masks, a lane's bits at the start of its lane, as the 128-bit form
// gives them.
__m512i MaskLanes(std::uint64_t mask, int lane_bits) {
    __m512i r{};
    for (int lane = 0; lane < 4; ++lane) {
        const std::uint64_t bits = (mask >> (lane_bits * lane)) & ((1ull << lane_bits) - 1);
        r.b[16 * lane] = static_cast<std::uint8_t>(bits & 0xFF);
        r.b[16 * lane + 1] = static_cast<std::uint8_t>(bits >> 8);
    }
    return r;
}

namespace m = utf::avx512_model;
using utf::lanes::Op;

const LaneCase kLaneCases[] = {
    {"alignr_epi8", Op::kAlignr, 32, [](__m512i a, __m512i b, int k) { return m::_mm512_alignr_epi8(a, b, k); }},
    {"unpacklo_epi8", Op::kUnpackLo8, 1, [](__m512i a, __m512i b, int) { return m::_mm512_unpacklo_epi8(a, b); }},
    {"unpackhi_epi8", Op::kUnpackHi8, 1, [](__m512i a, __m512i b, int) { return m::_mm512_unpackhi_epi8(a, b); }},
    {"unpacklo_epi16", Op::kUnpackLo16, 1, [](__m512i a, __m512i b, int) { return m::_mm512_unpacklo_epi16(a, b); }},
    {"unpackhi_epi16", Op::kUnpackHi16, 1, [](__m512i a, __m512i b, int) { return m::_mm512_unpackhi_epi16(a, b); }},
    {"packus_epi16", Op::kPackUs16, 1, [](__m512i a, __m512i b, int) { return m::_mm512_packus_epi16(a, b); }},
    {"shuffle_epi8", Op::kShuffle8, 1, [](__m512i a, __m512i b, int) { return m::_mm512_shuffle_epi8(a, b); }},
    {"max_epu8", Op::kMaxU8, 1, [](__m512i a, __m512i b, int) { return m::_mm512_max_epu8(a, b); }},
    {"subs_epu8", Op::kSubsU8, 1, [](__m512i a, __m512i b, int) { return m::_mm512_subs_epu8(a, b); }},
    {"andnot_si512", Op::kAndNot, 1, [](__m512i a, __m512i b, int) { return m::_mm512_andnot_si512(a, b); }},
    {"add_epi16", Op::kAdd16, 1, [](__m512i a, __m512i b, int) { return m::_mm512_add_epi16(a, b); }},
    {"cmpeq_epi8", Op::kEq8, 1,
     [](__m512i a, __m512i b, int) { return m::_mm512_movm_epi8(m::_mm512_cmpeq_epi8_mask(a, b)); }},
    {"cmpgt_epi8", Op::kGtS8, 1,
     [](__m512i a, __m512i b, int) { return m::_mm512_movm_epi8(m::_mm512_cmpgt_epi8_mask(a, b)); }},
    {"cmpeq_epi16", Op::kEq16, 1,
     [](__m512i a, __m512i b, int) { return m::_mm512_movm_epi16(m::_mm512_cmpeq_epi16_mask(a, b)); }},
    {"slli_epi16", Op::kShl16, 17,
     [](__m512i a, __m512i, int k) { return m::_mm512_slli_epi16(a, static_cast<unsigned>(k)); }},
    {"srli_epi16", Op::kShr16, 17,
     [](__m512i a, __m512i, int k) { return m::_mm512_srli_epi16(a, static_cast<unsigned>(k)); }},
    {"movepi8_mask", Op::kMask8, 1, [](__m512i a, __m512i, int) { return MaskLanes(m::_mm512_movepi8_mask(a), 16); }},
    {"movepi16_mask", Op::kMask16, 1, [](__m512i a, __m512i, int) { return MaskLanes(m::_mm512_movepi16_mask(a), 8); }},
};

// Each in-lane model against the 128-bit instruction of this processor, on
// every lane of pseudo-random vectors rich in the bytes at the edges of the
// signed and unsigned ranges.
TEST(Avx512ModelLanes, MatchTheInstructions) {
    std::uint32_t state = 777;
    const auto byte = [&state] {
        static const std::uint8_t kEdges[] = {0x00, 0x01, 0x0F, 0x7F, 0x80, 0x81, 0x8F, 0xF0, 0xFE, 0xFF};
        state = state * 1103515245u + 12345u;
        const std::uint32_t r = state >> 8;
        return r % 2 == 0 ? kEdges[(r >> 1) % 10] : static_cast<std::uint8_t>(r >> 4);
    };
    for (const LaneCase& c : kLaneCases) {
        SCOPED_TRACE(c.name);
        for (int trial = 0; trial < 100; ++trial) {
            __m512i a;
            __m512i b;
            for (int i = 0; i < 64; ++i) {
                a.b[i] = byte();
                b.b[i] = byte();
            }
            for (int count = 0; count < c.counts; ++count) {
                const __m512i got = c.model(a, b, count);
                for (int lane = 0; lane < 4; ++lane) {
                    unsigned char want[16];
                    if (!utf::lanes::Apply(c.op, a.b + 16 * lane, b.b + 16 * lane, count, want)) {
                        GTEST_SKIP() << "no such instruction here";
                    }
                    ASSERT_EQ(std::memcmp(got.b + 16 * lane, want, 16), 0) << "count " << count << ", lane " << lane;
                }
            }
        }
    }
}

} // namespace
