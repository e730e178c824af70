// The converter against ICU in the same run, on each level this processor
// has, and the exported calls that use it (the string's first wide read,
// SetStringW) against ICU's whole protocol: preflight, allocation, convert.
// Built twice: against the shipped shared library (qorva_bench: everything,
// the exported calls on the library's default level), and with
// QORVA_BENCH_WHOLE_LEVELS against the library's sources linked in
// (qorva_bench_levels: the exported calls alone, on each level, which the
// shared library cannot be told to use). With QORVA_BENCH_SIMDUTF (a simdutf
// source tree given to the build) simdutf is a further peer: the converter
// alone on its default kernel and on the kernels of the levels compared, and
// a careful user's whole SetStringW with it.
#include <qorva.h>

#include "../src/string/utf/utf.h"

#include <benchmark/benchmark.h>
#include <unicode/ustring.h>
#if defined(QORVA_BENCH_SIMDUTF)
#include <simdutf.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Kestrane::Platform::QORVA::QORVAInfoString;
using qorva::utf::Level;

// Appends the UTF-8 form of one code point; the branches pick the length, so cp must be a Unicode
// scalar value. U+4E00 takes the third branch: E0 | 4 gives E4, 80 | 38 gives B8, and the last six
// bits give 80. U+1F600 takes the fourth and becomes F0 9F 98 80.
void Put(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Texts of about `bytes` bytes (whole characters) in each class.
std::string MakeText(const std::string& kind, std::size_t bytes) {
    // The fixed seed gives the same text on every run, so figures from different runs stay
    // comparable. The picks below use % on the raw generator, whose sequence the C++ standard
    // fixes, and not a distribution, whose results may differ between standard libraries.
    std::mt19937 rng(42);
    // The six entries must match the rng() % 6 below. The fourth is split in two literals because
    // a hex escape takes every hex digit after it: written together, the final e would join 9F.
    const char* const latin[] = {"caf\xC3\xA9",
                                 "na\xC3\xAFve",
                                 "r\xC3\xA9sum\xC3\xA9",
                                 "stra\xC3\x9F"
                                 "e",
                                 "text",
                                 "word"};
    // Words of several scripts, as in a multilingual product name list.
    const char* const words[] = {"Product",
                                 "r\xC3\xA9seau",
                                 "\xD1\x81\xD0\xB5\xD1\x82\xD1\x8C",
                                 "\xCE\xB4\xCE\xAF\xCE\xBA\xCF\x84\xCF\x85\xCE\xBF",
                                 "\xE7\xBD\x91\xE7\xBB\x9C",
                                 "\xE3\x83\x8D\xE3\x83\x83\xE3\x83\x88",
                                 "\xF0\x9F\x8C\x90",
                                 "2026"};
    std::string out;
    std::size_t pieces = 0;
    while (out.size() < bytes) {
        std::string piece;
        if (kind == "ascii") {
            // One byte per piece, so this class fills the requested size exactly.
            piece.push_back(static_cast<char>('a' + rng() % 26));
        } else if (kind == "latin") {
            piece = std::string(latin[rng() % 6]) + " ";
        } else if (kind == "cjk") {
            // Draws from U+4E00 to U+9DFF, three bytes each. At 64 bytes, 21 characters give 63
            // and the next would make 66, so the text ends at 63.
            Put(piece, 0x4E00 + rng() % 0x5000);
        } else if (kind == "emoji") {
            // Draws from U+1F600 to U+1F63F, four bytes each and a surrogate pair in UTF-16: 64
            // bytes hold 16 characters, which become 32 units.
            Put(piece, 0x1F600 + rng() % 64);
        } else if (kind == "mixed") {
            // The 8 is the number of entries in words and must change with it.
            piece = std::string(words[rng() % 8]) + " ";
        } else {
            // Latin with about 1 % ill-formed bytes: one piece in 12 ends in
            // FF instead of a space, from the fifth on, so that the short
            // text holds one too.
            piece = std::string(latin[rng() % 6]) + (pieces % 12 == 4 ? "\xFF" : " ");
        }
        // Counts the piece just built, after the ill-formed class has looked at the old value: its
        // fifth piece sees 4 and ends in FF. The longest Latin piece has 9 bytes, so that FF
        // stands at byte 45 at the latest, inside the 64-byte text.
        ++pieces;
        // A piece that would overrun is dropped whole, because cutting it could split a character
        // and make a well-formed class ill-formed. The first piece is taken whatever its size, so
        // the result is not empty for a nonzero request.
        if (out.size() + piece.size() > bytes && !out.empty()) {
            break;
        }
        out += piece;
    }
    return out;
}

// Measures first, then converts into exactly that many units. The benchmarks call it before their
// timed loop, so its cost and the level it happens to run on do not enter their figures.
std::u16string ToUtf16(const std::string& s) {
    const std::size_t n = qorva::utf::MeasureUtf8(s.data(), s.size()).units;
    std::u16string out(n, u'\0');
    qorva::utf::Utf8ToUtf16(s.data(), s.size(), &out[0], n);
    return out;
}

// Selects the level for the converter calls that follow, which take no level themselves. On false
// the benchmark is already marked as skipped, and the caller has to return without entering its
// loop; otherwise it would time whatever level was selected before.
bool Use(benchmark::State& state, Level level) {
    if (!qorva::utf::UseLevel(level)) {
        state.SkipWithError("level not on this processor");
        return false;
    }
    return true;
}

// ---- the converter alone ----

// As the wide cache does it: a short text converted into a buffer with room
// for any text of its length and copied out; a longer one by the cheap
// count, the conversion into that room, and where that is short the exact
// size and the conversion again.
void Utf8To16Qorva(benchmark::State& state, const std::string& text, Level level) {
    if (!Use(state, level)) {
        return;
    }
    // A UTF-8 text does not need more UTF-16 units than it has bytes: one to three bytes make one
    // unit, four make two. Allocated outside the loop, so the figure covers conversion without
    // allocation.
    std::vector<char16_t> out(text.size() + 1);
    for (auto _ : state) {
        if (text.size() <= qorva::utf::kShortUtf8Bytes) {
            char16_t units[qorva::utf::kShortUtf8Bytes];
            const std::size_t n = qorva::utf::Utf8ToUtf16(text.data(), text.size(), units, qorva::utf::kShortUtf8Bytes);
            std::memcpy(out.data(), units, n * sizeof(char16_t));
            benchmark::DoNotOptimize(n);
            benchmark::ClobberMemory();
            continue;
        }
        const std::size_t guess = qorva::utf::CountUtf16OfValidUtf8(text.data(), text.size());
        // The room given is the guess, not the real size of out, which is larger. Passing the real
        // size would hide the retry below and leave its cost out of the figure.
        std::size_t n = qorva::utf::Utf8ToUtf16(text.data(), text.size(), out.data(), guess);
        // The cheap count is exact only for valid UTF-8. Where replacements for ill-formed bytes
        // need more units than it foresaw, the exact measure and a second conversion follow, and
        // their time counts.
        if (n == qorva::utf::kNoRoom) {
            const std::size_t units = qorva::utf::MeasureUtf8(text.data(), text.size()).units;
            n = qorva::utf::Utf8ToUtf16(text.data(), text.size(), out.data(), units);
        }
        benchmark::DoNotOptimize(n);
        // Makes the compiler treat the contents of out as read, so the stores into it cannot be
        // dropped as dead.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Utf8To16Icu(benchmark::State& state, const std::string& text) {
    std::vector<UChar> out(text.size() + 1);
    for (auto _ : state) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t n = 0;
        // With no destination and a capacity of 0, ICU only writes the needed length to n and
        // reports a buffer overflow in status. That is the expected outcome here, not an error.
        u_strFromUTF8WithSub(nullptr, 0, &n, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
        // ICU functions return at once when status already holds a failure, so without this reset
        // the conversion would do nothing and the loop would time the preflight alone.
        status = U_ZERO_ERROR;
        // The extra unit in the capacity is for the terminating 0 that ICU writes when there is
        // room; out has text.size() + 1 units for it.
        u_strFromUTF8WithSub(out.data(), n + 1, &n, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                             &status);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// As SetStringW does it: a short text found and converted in one call into
// a buffer with room for any text of its length, and copied out; a longer
// one measured, then converted.
void Utf16To8Qorva(benchmark::State& state, const std::string& text, Level level) {
    if (!Use(state, level)) {
        return;
    }
    const std::u16string wide = ToUtf16(text);
    // Three bytes per unit is the upper bound: a single unit takes at most three, and a surrogate
    // pair takes four for its two units. The stack buffer below is sized by the same rule.
    std::string out(wide.size() * 3, '\0');
    for (auto _ : state) {
        char bytes[3 * qorva::utf::kShortWideUnits];
        const qorva::utf::ShortWide found =
            qorva::utf::ShortWideToUtf8(wide.c_str(), qorva::utf::kShortWideUnits, bytes);
        // A unit count above the limit says that the text did not end within it; then bytes is not
        // used and the long path starts over from the beginning of the text.
        if (found.units <= qorva::utf::kShortWideUnits) {
            std::memcpy(&out[0], bytes, found.bytes);
            benchmark::DoNotOptimize(found.bytes);
            benchmark::ClobberMemory();
            continue;
        }
        // Takes no length, so it depends on the terminating 0 that c_str() provides and on there
        // being no 0 inside the text; MakeText puts none in.
        const qorva::utf::WideMeasure m = qorva::utf::MeasureWideText(wide.c_str());
        benchmark::DoNotOptimize(qorva::utf::Utf16ToUtf8(wide.data(), m.units, &out[0], m.bytes));
        benchmark::ClobberMemory();
    }
    // Counts the UTF-8 bytes of the source text, not the bytes of the UTF-16 input, so that rates
    // in both directions share one unit.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Utf16To8Icu(benchmark::State& state, const std::string& text) {
    const std::u16string wide = ToUtf16(text);
    // The same bound of three bytes per unit as on the other side, and one more byte for ICU's
    // terminator.
    std::vector<char> out(wide.size() * 3 + 1);
    for (auto _ : state) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t n = 0;
        u_strToUTF8WithSub(nullptr, 0, &n, wide.data(), static_cast<int32_t>(wide.size()), 0xFFFD, nullptr, &status);
        status = U_ZERO_ERROR;
        u_strToUTF8WithSub(out.data(), n + 1, &n, wide.data(), static_cast<int32_t>(wide.size()), 0xFFFD, nullptr,
                           &status);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The size queries alone: the cheap count and the exact measure of UTF-8,
// and the measure of a 0-terminated wide text (its end and UTF-8 size), as
// SetStringW makes it.
void CountQorva(benchmark::State& state, const std::string& text, Level level) {
    if (!Use(state, level)) {
        return;
    }
    for (auto _ : state) {
        // For the ill-formed class this may differ from the size MeasureUtf8 finds; only the time
        // it takes matters here.
        benchmark::DoNotOptimize(qorva::utf::CountUtf16OfValidUtf8(text.data(), text.size()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void MeasureQorva(benchmark::State& state, const std::string& text, Level level) {
    if (!Use(state, level)) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(qorva::utf::MeasureUtf8(text.data(), text.size()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Utf8SizeQorva(benchmark::State& state, const std::string& text, Level level) {
    if (!Use(state, level)) {
        return;
    }
    const std::u16string wide = ToUtf16(text);
    for (auto _ : state) {
        benchmark::DoNotOptimize(qorva::utf::MeasureWideText(wide.c_str()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// ICU's size query alone: the preflight.
void Utf8To16SizeIcu(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        // Fresh in each pass: the preflight leaves an overflow status behind, and a call that
        // starts with it would return without counting.
        UErrorCode status = U_ZERO_ERROR;
        int32_t n = 0;
        u_strFromUTF8WithSub(nullptr, 0, &n, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// ICU's preflight of a 0-terminated wide text, the peer of its measure.
void Utf16To8SizeIcu(benchmark::State& state, const std::string& text) {
    const std::u16string wide = ToUtf16(text);
    for (auto _ : state) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t n = 0;
        u_strToUTF8WithSub(nullptr, 0, &n, wide.c_str(), -1, 0xFFFD, nullptr, &status);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// ---- whole calls (the shared library, on the level it picks) ----

void StringFirstWideRead(benchmark::State& state, const std::string& text, Level level) {
    if (!Use(state, level)) {
        return;
    }
    for (auto _ : state) {
        // A new string in each pass, so that each wide read is a first one. Construction and
        // destruction are therefore part of the figure, as the narrow copy and the freed result
        // are for the ICU peer.
        QORVAInfoString s(text.c_str());
        benchmark::DoNotOptimize(s.c_strw());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The peer of the first wide read: a narrow copy, then ICU's preflight, an
// allocation of the result and the conversion.
void FirstWideReadIcu(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        const std::string narrow(text);
        UErrorCode status = U_ZERO_ERROR;
        int32_t n = 0;
        u_strFromUTF8WithSub(nullptr, 0, &n, narrow.data(), static_cast<int32_t>(narrow.size()), 0xFFFD, nullptr,
                             &status);
        // Plain new leaves the units uninitialised, while std::make_unique would zero them first
        // and charge ICU for a fill it does not need.
        std::unique_ptr<UChar[]> out(new UChar[static_cast<std::size_t>(n) + 1]);
        status = U_ZERO_ERROR;
        u_strFromUTF8WithSub(out.get(), n + 1, &n, narrow.data(), static_cast<int32_t>(narrow.size()), 0xFFFD, nullptr,
                             &status);
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void StringSetStringW(benchmark::State& state, const std::string& text, Level level) {
    if (!Use(state, level)) {
        return;
    }
    const std::u16string wide = ToUtf16(text);
    for (auto _ : state) {
        // Built anew in each pass, so that SetStringW always starts from a default-constructed
        // string and does not meet the text of the pass before.
        QORVAInfoString s;
        s.SetStringW(wide.c_str());
        benchmark::DoNotOptimize(s.c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// ICU's whole protocol from a 0-terminated wide text: preflight (length -1),
// allocation, conversion.
void SetStringWIcu(benchmark::State& state, const std::string& text) {
    const std::u16string wide = ToUtf16(text);
    for (auto _ : state) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t n = 0;
        u_strToUTF8WithSub(nullptr, 0, &n, wide.c_str(), -1, 0xFFFD, nullptr, &status);
        std::unique_ptr<char[]> out(new char[static_cast<std::size_t>(n) + 1]);
        status = U_ZERO_ERROR;
        u_strToUTF8WithSub(out.get(), n + 1, &n, wide.c_str(), -1, 0xFFFD, nullptr, &status);
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

#if defined(QORVA_BENCH_SIMDUTF)
// ---- simdutf ----

// simdutf's kernel for a level this bench compares (AVX2: haswell, AVX-512:
// icelake), or nullptr where it has none or the processor cannot run it.
const simdutf::implementation* SimdutfKernel(Level level) {
    const char* name = level == Level::kAvx2 ? "haswell" : level == Level::kAvx512 ? "icelake" : nullptr;
    if (name == nullptr) {
        return nullptr;
    }
    const simdutf::implementation* kernel = simdutf::get_available_implementations()[name];
    return kernel != nullptr && kernel->supported_by_runtime_system() ? kernel : nullptr;
}

// The converter alone, as the ICU peer is called: the size query, then the
// conversion into that room.
void Utf8To16Simdutf(benchmark::State& state, const std::string& text, const simdutf::implementation* kernel) {
    std::vector<char16_t> out(text.size() + 1);
    for (auto _ : state) {
        const std::size_t units = kernel->utf16_length_from_utf8(text.data(), text.size());
        benchmark::DoNotOptimize(units);
        benchmark::DoNotOptimize(kernel->convert_utf8_to_utf16le(text.data(), text.size(), out.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Utf16To8Simdutf(benchmark::State& state, const std::string& text, const simdutf::implementation* kernel) {
    const std::u16string wide = ToUtf16(text);
    std::vector<char> out(wide.size() * 3 + 1);
    for (auto _ : state) {
        const std::size_t bytes = kernel->utf8_length_from_utf16le(wide.data(), wide.size());
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(kernel->convert_utf16le_to_utf8(wide.data(), wide.size(), out.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// A careful user's SetStringW with simdutf, given the length of the wide
// text (SetStringW itself has only the pointer and finds the end): the UTF-8
// size, a buffer of that size left unfilled (std::unique_ptr<char[]>:
// std::string's resize_and_overwrite is C++23), the conversion and the
// terminator.
void SetStringWSimdutf(benchmark::State& state, const std::string& text, const simdutf::implementation* kernel) {
    const std::u16string wide = ToUtf16(text);
    for (auto _ : state) {
        const std::size_t bytes = kernel->utf8_length_from_utf16le(wide.data(), wide.size());
        std::unique_ptr<char[]> out(new char[bytes + 1]);
        out[kernel->convert_utf16le_to_utf8(wide.data(), wide.size(), out.get())] = '\0';
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The kernels measured: the default one (named ""), then the kernel of each
// level compared that this processor runs ("_haswell", "_icelake").
std::vector<std::pair<std::string, const simdutf::implementation*>> SimdutfKernels() {
    std::vector<std::pair<std::string, const simdutf::implementation*>> kernels{
        {"", simdutf::get_active_implementation().operator->()}};
    for (const Level level : qorva::utf::kLevels) {
        if (const simdutf::implementation* kernel = SimdutfKernel(level)) {
            kernels.emplace_back("_" + std::string(kernel->name()), kernel);
        }
    }
    return kernels;
}
#endif

// Stops the bench where a peer's output of a text differs from qorva's: the
// timings compare the same work only if the bytes agree.
template <typename Unit>
void CheckSame(const char* what, const std::string& kind, std::size_t size, const std::basic_string<Unit>& ours,
               const Unit* peer, std::size_t peer_units) {
    if (ours.size() != peer_units || std::memcmp(ours.data(), peer, peer_units * sizeof(Unit)) != 0) {
        std::fprintf(stderr, "bench_utf: %s differs from qorva on the %s text of %zu bytes (%zu units, qorva %zu)\n",
                     what, kind.c_str(), size, peer_units, ours.size());
        std::exit(1);
    }
}

// Checks ICU's (and simdutf's) output of each text against qorva's on every
// level.
void CheckPeers(const std::string& kind, const std::string& text, bool ill_formed) {
    const Level saved = qorva::utf::DefaultLevel();
    for (const Level level : qorva::utf::kLevels) {
        if (!qorva::utf::UseLevel(level)) {
            continue;
        }
        const std::u16string wide = ToUtf16(text);
        std::vector<UChar> icu16(text.size() + 1);
        UErrorCode status = U_ZERO_ERROR;
        int32_t n = 0;
        u_strFromUTF8WithSub(icu16.data(), static_cast<int32_t>(icu16.size()), &n, text.data(),
                             static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
        CheckSame(U_SUCCESS(status) ? "ICU's UTF-16" : "ICU's UTF-16 (failed)", kind, text.size(), wide,
                  reinterpret_cast<const char16_t*>(icu16.data()), static_cast<std::size_t>(n));
        if (ill_formed) {
            continue;
        }
        std::string narrow(wide.size() * 3, '\0');
        narrow.resize(qorva::utf::Utf16ToUtf8(wide.data(), wide.size(), &narrow[0], narrow.size()));
        CheckSame("qorva's UTF-8 from UTF-16", kind, text.size(), text, narrow.data(), narrow.size());
        std::vector<char> icu8(wide.size() * 3 + 1);
        status = U_ZERO_ERROR;
        u_strToUTF8WithSub(icu8.data(), static_cast<int32_t>(icu8.size()), &n, wide.data(),
                           static_cast<int32_t>(wide.size()), 0xFFFD, nullptr, &status);
        CheckSame(U_SUCCESS(status) ? "ICU's UTF-8" : "ICU's UTF-8 (failed)", kind, text.size(), narrow, icu8.data(),
                  static_cast<std::size_t>(n));
#if defined(QORVA_BENCH_SIMDUTF)
        // simdutf converts well-formed text only (no replacement), so it has
        // no peer for the ill-formed texts.
        for (const auto& [name, kernel] : SimdutfKernels()) {
            const std::string label = "simdutf" + name;
            // The room each size query gave, and what the conversion wrote
            // in it: both must be qorva's.
            std::vector<char16_t> s16(kernel->utf16_length_from_utf8(text.data(), text.size()));
            s16.resize(kernel->convert_utf8_to_utf16le(text.data(), text.size(), s16.data()) == s16.size() ? s16.size()
                                                                                                           : 0);
            CheckSame((label + "'s UTF-16").c_str(), kind, text.size(), wide, s16.data(), s16.size());
            std::vector<char> s8(kernel->utf8_length_from_utf16le(wide.data(), wide.size()));
            s8.resize(kernel->convert_utf16le_to_utf8(wide.data(), wide.size(), s8.data()) == s8.size() ? s8.size()
                                                                                                        : 0);
            CheckSame((label + "'s UTF-8").c_str(), kind, text.size(), narrow, s8.data(), s8.size());
        }
#endif
    }
    qorva::utf::UseLevel(saved);
}

int Register() {
    for (const char* kind : {"ascii", "latin", "cjk", "emoji", "mixed", "illformed"}) {
        for (std::size_t size : {64u, 65536u}) {
            const std::string text = MakeText(kind, size);
            const bool ill_formed = std::string(kind) == "illformed";
            if (qorva::utf::MeasureUtf8(text.data(), text.size()).well_formed == ill_formed) {
                std::fprintf(stderr, "bench_utf: the %s text of %zu bytes is %s\n", kind, text.size(),
                             ill_formed ? "well-formed" : "ill-formed");
                std::exit(1);
            }
            const std::string suffix = std::string("/") + kind + "/" + std::to_string(size);
            CheckPeers(kind, text, ill_formed);
#if defined(QORVA_BENCH_WHOLE_LEVELS)
            for (const Level level : qorva::utf::kLevels) {
                const std::string name = qorva::utf::LevelName(level);
                benchmark::RegisterBenchmark(("utf8to16/string_c_strw_" + name + suffix).c_str(), StringFirstWideRead,
                                             text, level);
                if (!ill_formed) {
                    benchmark::RegisterBenchmark(("utf16to8/string_SetStringW_" + name + suffix).c_str(),
                                                 StringSetStringW, text, level);
                }
            }
            benchmark::RegisterBenchmark(("utf8to16/icu_whole" + suffix).c_str(), FirstWideReadIcu, text);
            if (!ill_formed) {
                benchmark::RegisterBenchmark(("utf16to8/icu_whole" + suffix).c_str(), SetStringWIcu, text);
#if defined(QORVA_BENCH_SIMDUTF)
                for (const auto& [name, kernel] : SimdutfKernels()) {
                    benchmark::RegisterBenchmark(("utf16to8/simdutf_whole" + name + suffix).c_str(), SetStringWSimdutf,
                                                 text, kernel);
                }
#endif
            }
            continue;
#endif
            benchmark::RegisterBenchmark(("utf8to16/qorva" + suffix).c_str(), Utf8To16Qorva, text,
                                         qorva::utf::DefaultLevel());
            for (const Level level : qorva::utf::kLevels) {
                benchmark::RegisterBenchmark(
                    ("utf8to16/qorva_" + std::string(qorva::utf::LevelName(level)) + suffix).c_str(), Utf8To16Qorva,
                    text, level);
            }
            benchmark::RegisterBenchmark(("utf8to16/icu" + suffix).c_str(), Utf8To16Icu, text);
#if defined(QORVA_BENCH_SIMDUTF)
            if (!ill_formed) {
                for (const auto& [name, kernel] : SimdutfKernels()) {
                    benchmark::RegisterBenchmark(("utf8to16/simdutf" + name + suffix).c_str(), Utf8To16Simdutf, text,
                                                 kernel);
                }
            }
#endif
            for (const Level level : qorva::utf::kLevels) {
                const std::string name = qorva::utf::LevelName(level);
                benchmark::RegisterBenchmark(("utf8to16_size/count_" + name + suffix).c_str(), CountQorva, text, level);
                benchmark::RegisterBenchmark(("utf8to16_size/measure_" + name + suffix).c_str(), MeasureQorva, text,
                                             level);
            }
            benchmark::RegisterBenchmark(("utf8to16_size/icu" + suffix).c_str(), Utf8To16SizeIcu, text);
            // (The level is the bench's own copy of the converter; the
            // library converts on its default level.)
            benchmark::RegisterBenchmark(("utf8to16/string_c_strw" + suffix).c_str(), StringFirstWideRead, text,
                                         qorva::utf::DefaultLevel());
            benchmark::RegisterBenchmark(("utf8to16/icu_whole" + suffix).c_str(), FirstWideReadIcu, text);
            if (ill_formed) {
                continue; // UTF-16 has no such text to start from
            }
            benchmark::RegisterBenchmark(("utf16to8/qorva" + suffix).c_str(), Utf16To8Qorva, text,
                                         qorva::utf::DefaultLevel());
            for (const Level level : qorva::utf::kLevels) {
                benchmark::RegisterBenchmark(
                    ("utf16to8/qorva_" + std::string(qorva::utf::LevelName(level)) + suffix).c_str(), Utf16To8Qorva,
                    text, level);
            }
            benchmark::RegisterBenchmark(("utf16to8/icu" + suffix).c_str(), Utf16To8Icu, text);
#if defined(QORVA_BENCH_SIMDUTF)
            for (const auto& [name, kernel] : SimdutfKernels()) {
                benchmark::RegisterBenchmark(("utf16to8/simdutf" + name + suffix).c_str(), Utf16To8Simdutf, text,
                                             kernel);
            }
#endif
            for (const Level level : qorva::utf::kLevels) {
                benchmark::RegisterBenchmark(
                    ("utf16to8_size/qorva_" + std::string(qorva::utf::LevelName(level)) + suffix).c_str(),
                    Utf8SizeQorva, text, level);
            }
            benchmark::RegisterBenchmark(("utf16to8_size/icu" + suffix).c_str(), Utf16To8SizeIcu, text);
            benchmark::RegisterBenchmark(("utf16to8/string_SetStringW" + suffix).c_str(), StringSetStringW, text,
                                         qorva::utf::DefaultLevel());
            benchmark::RegisterBenchmark(("utf16to8/icu_whole" + suffix).c_str(), SetStringWIcu, text);
#if defined(QORVA_BENCH_SIMDUTF)
            benchmark::RegisterBenchmark(("utf16to8/simdutf_whole" + suffix).c_str(), SetStringWSimdutf, text,
                                         simdutf::get_active_implementation().operator->());
#endif
        }
    }
    return 0;
}

// Exists for its initialiser, which registers the benchmarks during static initialisation, before
// main looks for them.
const int kRegistered = Register();

} // namespace
