// The converters: the output is always well formed, the size query equals
// what is written, valid input converts back unchanged, and ill-formed UTF-8
// agrees with an independent reference decoder (a direct transcription of
// the Unicode Standard's table of well-formed byte sequences).
#include "../src/string/utf/utf.h"

#include "fuzz_support.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>

namespace {

// Reference: one code point at a time; the replacement covers the longest
// prefix of a well-formed sequence (a maximal subpart) or one byte.
std::u16string Reference(const std::uint8_t* s, std::size_t n, bool* valid) {
    std::u16string out;
    *valid = true;
    std::size_t i = 0;
    while (i < n) {
        const unsigned b = s[i];
        unsigned need = 0;
        unsigned lo = 0x80;
        unsigned hi = 0xBF;
        std::uint32_t cp = 0;
        if (b <= 0x7F) {
            out.push_back(static_cast<char16_t>(b));
            ++i;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
            lo = b == 0xE0 ? 0xA0 : 0x80;
            hi = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
            lo = b == 0xF0 ? 0x90 : 0x80;
            hi = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            out.push_back(0xFFFD);
            *valid = false;
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        unsigned got = 0;
        while (got < need && j < n) {
            const unsigned c = s[j];
            const unsigned l = got == 0 ? lo : 0x80;
            const unsigned h = got == 0 ? hi : 0xBF;
            if (c < l || c > h) {
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
            ++got;
            ++j;
        }
        if (got < need) {
            out.push_back(0xFFFD);
            *valid = false;
            i = j;
            continue;
        }
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i = j;
    }
    return out;
}

bool WellFormed16(const std::u16string& u) {
    for (std::size_t i = 0; i < u.size(); ++i) {
        if (u[i] >= 0xD800 && u[i] <= 0xDBFF) {
            if (i + 1 >= u.size() || u[i + 1] < 0xDC00 || u[i + 1] > 0xDFFF) {
                return false;
            }
            ++i;
        } else if (u[i] >= 0xDC00 && u[i] <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// Buffers of exactly the queried size, so that ASan sees any overrun, and
// with room to spare, where a vector loop that wrote too much could not stop
// for want of room and leave the rest to the unit-at-a-time code. The
// conversion into the cheap count's room agrees, or says it is short.
constexpr std::size_t kSpare = 100;

std::u16string Decode(const char* in, std::size_t n) {
    const qorva::utf::Utf8Measure measure = qorva::utf::MeasureUtf8(in, n);
    const std::size_t size = measure.units;
    CHECK(size <= n);
    std::unique_ptr<char16_t[]> buffer(new char16_t[size]);
    CHECK(qorva::utf::Utf8ToUtf16(in, n, buffer.get(), size) == size);
    std::u16string decoded(buffer.get(), size);
    std::unique_ptr<char16_t[]> roomy(new char16_t[size + kSpare]);
    CHECK(qorva::utf::Utf8ToUtf16(in, n, roomy.get(), size + kSpare) == size);
    CHECK(std::u16string(roomy.get(), size) == decoded);
    const std::size_t guess = qorva::utf::CountUtf16OfValidUtf8(in, n);
    CHECK(!measure.well_formed || guess == size);
    std::unique_ptr<char16_t[]> guessed(new char16_t[guess]);
    const std::size_t written = qorva::utf::Utf8ToUtf16(in, n, guessed.get(), guess);
    if (guess >= size) {
        CHECK(written == size && std::u16string(guessed.get(), size) == decoded);
    } else {
        CHECK(written == qorva::utf::kNoRoom);
    }
    return decoded;
}

// Also the one-pass measure of the units up to the first 0 unit.
std::string Encode(const char16_t* in, std::size_t n) {
    const std::size_t size = qorva::utf::Utf8LengthOfUtf16(in, n);
    CHECK(size <= 3 * n);
    std::unique_ptr<char[]> buffer(new char[size]);
    CHECK(qorva::utf::Utf16ToUtf8(in, n, buffer.get(), size) == size);
    std::unique_ptr<char[]> roomy(new char[size + kSpare]);
    CHECK(qorva::utf::Utf16ToUtf8(in, n, roomy.get(), size + kSpare) == size);
    CHECK(std::equal(buffer.get(), buffer.get() + size, roomy.get()));
    std::unique_ptr<char16_t[]> text(new char16_t[n + 1]);
    std::copy(in, in + n, text.get());
    text[n] = 0;
    const std::size_t ends = static_cast<std::size_t>(std::find(text.get(), text.get() + n, 0) - text.get());
    const qorva::utf::WideMeasure wide = qorva::utf::MeasureWideText(text.get());
    CHECK(wide.units == ends && wide.bytes == qorva::utf::Utf8LengthOfUtf16(in, ends));
    return std::string(buffer.get(), size);
}

void Check(const std::uint8_t* data, std::size_t size) {
    // As UTF-8.
    bool valid = false;
    const std::u16string reference = Reference(data, size, &valid);
    const std::u16string decoded = Decode(reinterpret_cast<const char*>(data), size);
    CHECK(decoded == reference);
    CHECK(qorva::utf::MeasureUtf8(reinterpret_cast<const char*>(data), size).well_formed == valid);
    CHECK(WellFormed16(decoded));
    const std::string back = Encode(decoded.data(), decoded.size());
    if (valid) {
        CHECK(back == std::string(reinterpret_cast<const char*>(data), size));
    }
    CHECK(Decode(back.data(), back.size()) == decoded); // the output is well formed UTF-8

    // As UTF-16 units.
    std::u16string units;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    const std::string utf8 = Encode(units.data(), units.size());
    bool utf8_valid = false;
    const std::u16string round =
        Reference(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size(), &utf8_valid);
    CHECK(utf8_valid);
    if (WellFormed16(units)) {
        CHECK(round == units);
    } else {
        CHECK(round.size() <= units.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // On every level of the converter this processor has.
    qorva_fuzz::OnEveryLevel([&](qorva::utf::Level) { Check(data, size); });
    return 0;
}
