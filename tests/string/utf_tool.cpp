// Converts inputs read from stdin with the library's converter on the level
// named by the argument ("scalar", "ssse3", "avx2", "avx512";
// exit status 3 where this processor lacks it), for the differential test
// (utf_differential.py). Each input line is "8 HEX" (UTF-8 bytes) or "16 HEX"
// (UTF-16LE); each output line is the conversion as HEX (UTF-16LE or UTF-8),
// and for UTF-8 whether it was well-formed (" 1" or " 0"). Also checks, for
// every input, that the size query equals what is written, into a buffer of
// exactly that size and into a larger one, and that the conversion into the
// cheap count's room agrees or says it is short.
#include "../../src/string/utf/utf.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> FromHex(const std::string& hex) {
    std::vector<unsigned char> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

void PutHex(const unsigned char* p, std::size_t n, std::string& line) {
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < n; ++i) {
        line.push_back(digits[p[i] >> 4]);
        line.push_back(digits[p[i] & 15]);
    }
}

constexpr std::size_t kSpare = 100;

[[noreturn]] void Fail(const char* what, std::size_t line) {
    std::fprintf(stderr, "utf_tool: %s on input %zu\n", what, line);
    std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    const std::string name = argc > 1 ? argv[1] : "";
    bool found = false;
    for (const qorva::utf::Level level : qorva::utf::kLevels) {
        if (name == qorva::utf::LevelName(level)) {
            found = true;
            if (!qorva::utf::UseLevel(level)) {
                return 3;
            }
        }
    }
    if (!found) {
        std::fprintf(stderr, "utf_tool: unknown level %s\n", name.c_str());
        return 2;
    }
    std::string line;
    std::string out;
    std::size_t number = 0;
    while (std::getline(std::cin, line)) {
        ++number;
        const std::size_t space = line.find(' ');
        const std::string kind = line.substr(0, space);
        const std::vector<unsigned char> bytes = FromHex(space == std::string::npos ? "" : line.substr(space + 1));
        out.clear();
        if (kind == "8") {
            const char* in = reinterpret_cast<const char*>(bytes.data());
            const qorva::utf::Utf8Measure measure = qorva::utf::MeasureUtf8(in, bytes.size());
            const std::size_t size = measure.units;
            // Exactly sized on the heap, so that ASan sees any overrun.
            std::unique_ptr<char16_t[]> buffer(new char16_t[size]);
            if (qorva::utf::Utf8ToUtf16(in, bytes.size(), buffer.get(), size) != size) {
                Fail("written differs from size query", number);
            }
            // And with room to spare, where a vector loop that wrote too much
            // could not stop short and leave the rest to the scalar code.
            std::unique_ptr<char16_t[]> roomy(new char16_t[size + kSpare]);
            if (qorva::utf::Utf8ToUtf16(in, bytes.size(), roomy.get(), size + kSpare) != size ||
                !std::equal(buffer.get(), buffer.get() + size, roomy.get())) {
                Fail("the conversion into more room differs", number);
            }
            const std::size_t guess = qorva::utf::CountUtf16OfValidUtf8(in, bytes.size());
            std::unique_ptr<char16_t[]> guessed(new char16_t[guess]);
            const std::size_t written = qorva::utf::Utf8ToUtf16(in, bytes.size(), guessed.get(), guess);
            if ((measure.well_formed && guess != size) ||
                (guess >= size ? written != size || !std::equal(buffer.get(), buffer.get() + size, guessed.get())
                               : written != qorva::utf::kNoRoom)) {
                Fail("the conversion into the cheap count's room differs", number);
            }
            std::vector<unsigned char> le;
            for (std::size_t i = 0; i < size; ++i) {
                le.push_back(static_cast<unsigned char>(buffer[i] & 0xFF));
                le.push_back(static_cast<unsigned char>(buffer[i] >> 8));
            }
            PutHex(le.data(), le.size(), out);
            out += measure.well_formed ? " 1" : " 0";
        } else if (kind == "16") {
            std::vector<char16_t> units;
            for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
                units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
            }
            const std::size_t size = qorva::utf::Utf8LengthOfUtf16(units.data(), units.size());
            std::unique_ptr<char[]> buffer(new char[size]);
            if (qorva::utf::Utf16ToUtf8(units.data(), units.size(), buffer.get(), size) != size) {
                Fail("written differs from size query", number);
            }
            std::unique_ptr<char[]> roomy(new char[size + kSpare]);
            if (qorva::utf::Utf16ToUtf8(units.data(), units.size(), roomy.get(), size + kSpare) != size ||
                !std::equal(buffer.get(), buffer.get() + size, roomy.get())) {
                Fail("the conversion into more room differs", number);
            }
            // The one-pass measure of the units up to the first 0 unit.
            units.push_back(0);
            const std::size_t ends = static_cast<std::size_t>(std::find(units.begin(), units.end(), 0) - units.begin());
            const qorva::utf::WideMeasure wide = qorva::utf::MeasureWideText(units.data());
            if (wide.units != ends || wide.bytes != qorva::utf::Utf8LengthOfUtf16(units.data(), ends)) {
                Fail("the measure of the wide text differs", number);
            }
            PutHex(reinterpret_cast<const unsigned char*>(buffer.get()), size, out);
        } else {
            Fail("unknown input kind", number);
        }
        std::cout << out << '\n';
    }
    return 0;
}
