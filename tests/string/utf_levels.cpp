/*
 * Runs the UTF converter on one level at a time and checks its entry points against each other and
 * against the unit-at-a-time code. SetUp selects the level, a setting the free functions share,
 * and TearDown puts the default back. Decode and Encode run on whatever is selected, hold their
 * own expectations and return the output for the caller to compare. ScalarDecode and ScalarEncode
 * call the unit-at-a-time code directly, so they give the same reference on each level.
 */
#include "utf_levels.h"

#include "../../src/string/utf/level_table.h"
#include "../../src/string/utf/scalar.h"
#include "avx512_model_loops.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace qorva_test {

namespace utf = qorva::utf;

namespace {

// Room to spare: with exactly the room, a vector loop that wrote too much
// would stop for want of room and leave the rest to the unit-at-a-time code,
// which would hide the fault.
constexpr std::size_t kSpare = 100;

// The copy has no terminator, so a read even one unit past the input leaves the allocation.
template <typename Unit> std::unique_ptr<Unit[]> HeapCopy(const std::basic_string<Unit>& s) {
    std::unique_ptr<Unit[]> p(new Unit[s.size()]);
    std::memcpy(p.get(), s.data(), s.size() * sizeof(Unit));
    return p;
}

// The scans of wide text (up to its first 0 unit) from `shift` units past a
// 64-byte boundary, in a buffer that holds every aligned block they may read.
void CheckWideScans(const std::u16string& text, std::size_t shift) {
    std::vector<char16_t> buffer(32 + shift + text.size() + 1 + 32, u'x');
    const auto address = reinterpret_cast<std::uintptr_t>(buffer.data());
    // Bytes up to the next boundary, halved into units: an address 16 past a boundary gives 48
    // bytes, 24 units. The outer % 64 turns 64 into 0 when the buffer is already aligned. At most
    // 31 units are skipped, so the 64 spare units still leave a whole block after the terminator.
    char16_t* const at = buffer.data() + (64 - address % 64) % 64 / 2 + shift;
    std::memcpy(at, text.data(), text.size() * sizeof(char16_t));
    at[text.size()] = u'\0';
    const utf::WideMeasure measure = utf::MeasureWideText(at);
    EXPECT_EQ(measure.units, text.size()) << "from " << shift;
    EXPECT_EQ(measure.bytes, ScalarEncode(text).size()) << "from " << shift;
    const std::string want = ScalarEncode(text);
    for (const std::size_t limit : {std::size_t{0}, text.size() / 2, text.size(), text.size() + 1}) {
        // The room of 3 bytes a unit of the limit, and guard bytes after it.
        std::string out(3 * limit + 64, '\x5A');
        const utf::ShortWide found = utf::ShortWideToUtf8(at, limit, &out[0]);
        // A text that fits needs exact counts. For a longer one just a unit count above the limit
        // is required, and the guard bytes must be untouched either way.
        if (text.size() <= limit) {
            EXPECT_EQ(found.units, text.size()) << "from " << shift << ", limit " << limit;
            ASSERT_EQ(found.bytes, want.size()) << "from " << shift << ", limit " << limit;
            EXPECT_EQ(out.substr(0, want.size()), want) << "from " << shift << ", limit " << limit;
        } else {
            EXPECT_GT(found.units, limit) << "from " << shift << ", limit " << limit;
        }
        EXPECT_EQ(out.substr(3 * limit), std::string(64, '\x5A')) << "from " << shift << ", limit " << limit;
    }
}

const LevelCase kLevelCases[] = {
    {"scalar", utf::Level::kScalar, false},     {"ssse3", utf::Level::kSsse3, false},
    {"avx2", utf::Level::kAvx2, false},         {"avx512", utf::Level::kAvx512, false},
    {"avx512model", utf::Level::kAvx512, true},
};

} // namespace

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LevelCase.
void PrintTo(const LevelCase& c, std::ostream* os) {
    *os << c.name;
}

void UtfLevels::SetUp() {
    const LevelCase& c = GetParam();
    if (c.model) {
        // A successful call has already switched the level; TearDown still runs after a skip and
        // undoes it.
        if (utf::UseLevel(utf::Level::kAvx512)) {
            GTEST_SKIP() << "this processor runs the real AVX-512 level";
        }
        utf::UseLoops(utf::Avx512ModelLoops());
    } else if (!utf::UseLevel(c.level)) {
        GTEST_SKIP() << "no " << c.name << " here";
    }
}

void UtfLevels::TearDown() {
    utf::UseLevel(utf::DefaultLevel());
}

std::size_t UtfLevels::Block() {
    // A block of 0 marks a level without vector loops; 16 then gives callers a nonzero size to
    // work with.
    return HasVectorLoops() ? utf::CurrentLoops().block : 16;
}

bool UtfLevels::HasVectorLoops() {
    return utf::CurrentLoops().block != 0;
}

std::u16string Decode(const std::string& text) {
    const auto in = HeapCopy(text);
    const std::size_t length = text.size();
    const utf::Utf8Measure measure = utf::MeasureUtf8(in.get(), length);
    const std::size_t n = measure.units;
    std::unique_ptr<char16_t[]> out(new char16_t[n]);
    EXPECT_EQ(utf::Utf8ToUtf16(in.get(), length, out.get(), n), n);
    std::u16string decoded(out.get(), n);
    std::unique_ptr<char16_t[]> roomy(new char16_t[n + kSpare]);
    EXPECT_EQ(utf::Utf8ToUtf16(in.get(), length, roomy.get(), n + kSpare), n);
    EXPECT_EQ(std::u16string(roomy.get(), n), decoded);
    bool ill_formed = false;
    // Called for ill_formed alone, hence no output and no room.
    utf::scalar::MeasureUtf8Run(reinterpret_cast<const unsigned char*>(text.data()), length, nullptr, 0, ill_formed);
    EXPECT_EQ(measure.well_formed, !ill_formed);
    const std::size_t guess = utf::CountUtf16OfValidUtf8(in.get(), length);
    if (measure.well_formed) {
        EXPECT_EQ(guess, n);
    }
    std::unique_ptr<char16_t[]> guessed(new char16_t[guess]);
    // For ill-formed text the guess can be too small: C0 80 has one byte that is not a
    // continuation, but decodes to two U+FFFD. The call must then report kNoRoom.
    const std::size_t written = utf::Utf8ToUtf16(in.get(), length, guessed.get(), guess);
    if (guess >= n) {
        EXPECT_EQ(written, n);
        // If the count is wrong, compare an empty string rather than units that may never have
        // been written.
        EXPECT_EQ(std::u16string(guessed.get(), written == n ? n : 0), decoded);
    } else {
        EXPECT_EQ(written, utf::kNoRoom);
    }
    return decoded;
}

std::string Encode(const std::u16string& units) {
    const auto in = HeapCopy(units);
    const std::size_t length = units.size();
    const std::size_t n = utf::Utf8LengthOfUtf16(in.get(), length);
    std::unique_ptr<char[]> out(new char[n]);
    EXPECT_EQ(utf::Utf16ToUtf8(in.get(), length, out.get(), n), n);
    std::unique_ptr<char[]> roomy(new char[n + kSpare]);
    EXPECT_EQ(utf::Utf16ToUtf8(in.get(), length, roomy.get(), n + kSpare), n);
    EXPECT_EQ(std::string(roomy.get(), n), std::string(out.get(), n));
    // The wide scans stop at the first 0 unit, so the expected text is cut there; without one,
    // npos keeps it whole.
    const std::u16string text = units.substr(0, units.find(u'\0'));
    for (const std::size_t shift : {0u, 1u, 17u, 31u}) {
        CheckWideScans(text, shift);
    }
    return std::string(out.get(), n);
}

std::u16string ScalarDecode(const std::string& in) {
    // One unit a byte is enough: a four-byte character gives just two units.
    std::u16string out(in.size(), u'\0');
    bool ill_formed = false;
    out.resize(utf::scalar::Utf8ToUtf16Run(reinterpret_cast<const unsigned char*>(in.data()), in.size(), &out[0],
                                           in.size(), ill_formed)
                   .out);
    return out;
}

std::string ScalarEncode(const std::u16string& in) {
    // A unit needs at most 3 bytes, as U+20AC does; a surrogate pair takes 4 of its 6.
    std::string out(3 * in.size(), '\0');
    out.resize(utf::scalar::Utf16ToUtf8(in.data(), in.size(), &out[0]));
    return out;
}

std::string Repeat(const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

std::u16string Repeat(const std::u16string& s, std::size_t n) {
    std::u16string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

// The case name becomes the end of the test name, so names must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Levels, UtfLevels, testing::ValuesIn(kLevelCases),
                         [](const testing::TestParamInfo<LevelCase>& c) { return std::string(c.param.name); });

} // namespace qorva_test
