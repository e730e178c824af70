// qorva against what a user would otherwise pick, side by side in one run:
// ICU and iconv for the converters, memcpy as the bandwidth limit, and
// std::map<std::string, std::string> for record and rendering work.
#include <qorva.h>

#include "../src/record/meta_pair_map.h"
#include "../src/string/utf_convert.h"

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ustring.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

using Kestrane::Platform::QORVA::QORVAInfoManager;
using Kestrane::Platform::QORVA::QORVAInfoString;
using QORVAInfo = QORVAInfoManager::QORVAInfo;

struct PeerObject;
extern "C" PeerObject* QorvaBenchPeerInstance();

// Counts the bytes requested from operator new, for the memory figures. The
// shared library's allocations come here too (the executable's operator new
// takes precedence).
std::atomic<std::size_t> g_requested{0};
std::atomic<std::size_t> g_allocations{0};

void* operator new(std::size_t size) {
    g_requested.fetch_add(size, std::memory_order_relaxed);
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// Texts of a given size in each character class.
std::string MakeText(const std::string& kind, std::size_t bytes) {
    std::mt19937 rng(42);
    std::string out;
    const char* latin[] = {"caf\xC3\xA9",
                           "na\xC3\xAFve",
                           "r\xC3\xA9sum\xC3\xA9",
                           "stra\xC3\x9F"
                           "e",
                           "text",
                           "word"};
    while (out.size() < bytes) {
        if (kind == "ascii") {
            out.push_back(static_cast<char>('a' + rng() % 26));
        } else if (kind == "latin") {
            out += latin[rng() % 6];
            out.push_back(' ');
        } else if (kind == "cjk") {
            const unsigned cp = 0x4E00 + rng() % 0x5000;
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (kind == "emoji") {
            const unsigned cp = 0x1F600 + rng() % 64;
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else { // latin with 1 % ill-formed bytes
            out += latin[rng() % 6];
            out.push_back(rng() % 20 == 0 ? '\xFF' : ' ');
        }
    }
    return out;
}

std::u16string ToUtf16(const std::string& s) {
    std::u16string out(qorva::utf::Utf16LengthOfUtf8(s.data(), s.size()), u'\0');
    qorva::utf::Utf8ToUtf16(s.data(), s.size(), &out[0]);
    return out;
}

const char* const kKinds[] = {"ascii", "latin", "cjk", "emoji", "illformed"};
const std::size_t kSizes[] = {64, 65536};

// ---- UTF-8 to UTF-16 ----

void Utf8To16Qorva(benchmark::State& state, std::string text) {
    std::u16string out(text.size(), u'\0');
    for (auto _ : state) {
        // Size query then conversion, like the peers, and as the string's
        // wide cache does it: the query also checks the rules, so that
        // well-formed text converts without checking them again.
        const qorva::utf::Utf8Measure measure = qorva::utf::MeasureUtf8(text.data(), text.size());
        benchmark::DoNotOptimize((measure.well_formed
                                      ? qorva::utf::WellFormedUtf8ToUtf16(text.data(), text.size(), &out[0])
                                      : qorva::utf::Utf8ToUtf16(text.data(), text.size(), &out[0])) +
                                 measure.units);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Utf8To16Icu(benchmark::State& state, std::string text) {
    std::vector<UChar> out(text.size() + 1);
    for (auto _ : state) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t n = 0;
        u_strFromUTF8WithSub(nullptr, 0, &n, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
        status = U_ZERO_ERROR;
        u_strFromUTF8WithSub(out.data(), n + 1, &n, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                             &status);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Utf8To16Iconv(benchmark::State& state, std::string text) {
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    std::vector<char> out(text.size() * 2 + 16);
    for (auto _ : state) {
        char* in = &text[0];
        std::size_t in_left = text.size();
        char* o = out.data();
        std::size_t out_left = out.size();
        while (in_left > 0 && iconv(cd, &in, &in_left, &o, &out_left) == static_cast<std::size_t>(-1)) {
            ++in; // skip an ill-formed byte
            --in_left;
        }
        benchmark::DoNotOptimize(o);
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Utf8To16Memcpy(benchmark::State& state, std::string text) {
    std::vector<char> out(text.size());
    for (auto _ : state) {
        std::memcpy(out.data(), text.data(), text.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void StringFirstWideRead(benchmark::State& state, std::string text) {
    for (auto _ : state) {
        QORVAInfoString s(text.c_str());
        benchmark::DoNotOptimize(s.c_strw());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// ---- UTF-16 to UTF-8 ----

void Utf16To8Qorva(benchmark::State& state, std::string text) {
    const std::u16string wide = ToUtf16(text);
    std::string out(wide.size() * 3, '\0');
    for (auto _ : state) {
        const std::size_t n = qorva::utf::Utf8LengthOfUtf16(wide.data(), wide.size());
        benchmark::DoNotOptimize(qorva::utf::Utf16ToUtf8(wide.data(), wide.size(), &out[0]) + n);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Utf16To8Icu(benchmark::State& state, std::string text) {
    const std::u16string wide = ToUtf16(text);
    std::vector<char> out(wide.size() * 3 + 1);
    for (auto _ : state) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t n = 0;
        u_strToUTF8WithSub(nullptr, 0, &n, wide.data(), static_cast<int32_t>(wide.size()), 0xFFFD, nullptr, &status);
        status = U_ZERO_ERROR;
        u_strToUTF8WithSub(out.data(), n + 1, &n, wide.data(), static_cast<int32_t>(wide.size()), 0xFFFD, nullptr,
                           &status);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void StringSetStringW(benchmark::State& state, std::string text) {
    const std::u16string wide = ToUtf16(text);
    QORVAInfoString s("");
    for (auto _ : state) {
        s.SetStringW(wide.c_str());
        benchmark::DoNotOptimize(s.c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// ---- records ----

std::string Key(std::size_t i) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "key-%012zu", i);
    return buf;
}

void FillBoth(std::size_t pairs, std::size_t stride, std::size_t offset, QORVAInfo& info,
              std::map<std::string, std::string>& map) {
    for (std::size_t i = 0; i < pairs; ++i) {
        const std::string k = Key(i * stride + offset);
        info.AddProductInfoMetaPair(k.c_str(), "value-0123456789");
        map.emplace(k, "value-0123456789");
    }
}

void RenderQorva(benchmark::State& state) {
    QORVAInfo info;
    std::map<std::string, std::string> map;
    FillBoth(static_cast<std::size_t>(state.range(0)), 1, 0, info, map);
    for (auto _ : state) {
        benchmark::DoNotOptimize(info.GetProductInfoMetaPair());
    }
}

void RenderStd(benchmark::State& state) {
    QORVAInfo info;
    std::map<std::string, std::string> map;
    FillBoth(static_cast<std::size_t>(state.range(0)), 1, 0, info, map);
    for (auto _ : state) {
        std::size_t total = 10;
        for (const auto& p : map) {
            total += p.first.size() + p.second.size() + 3;
        }
        std::string out;
        out.reserve(total);
        out += "HostMeta{";
        for (const auto& p : map) {
            out += p.first;
            out += "::";
            out += p.second;
            out += ',';
        }
        out += '}';
        benchmark::DoNotOptimize(out);
    }
}

// Half of the source's keys are present in the destination.
void MergeQorva(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    QORVAInfo source;
    QORVAInfo destination;
    std::map<std::string, std::string> s_map, d_map;
    FillBoth(n, 1, 0, source, s_map);
    FillBoth(n, 2, 0, destination, d_map);
    // The destination is made and destroyed outside the timing, for both
    // sides alike.
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<QORVAInfo>(destination);
        state.ResumeTiming();
        *target = source;
        benchmark::DoNotOptimize(target->metaPairs);
        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
    }
}

void MergeStd(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    QORVAInfo source;
    QORVAInfo destination;
    std::map<std::string, std::string> s_map, d_map;
    FillBoth(n, 1, 0, source, s_map);
    FillBoth(n, 2, 0, destination, d_map);
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<std::map<std::string, std::string>>(d_map);
        state.ResumeTiming();
        for (const auto& p : s_map) {
            // As a user would write it: find the place, insert there.
            const auto hint = target->lower_bound(p.first);
            if (hint == target->end() || p.first < hint->first) {
                target->emplace_hint(hint, p.first, p.second);
            }
        }
        benchmark::DoNotOptimize(target.get());
        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
    }
}

void CopyQorva(benchmark::State& state) {
    QORVAInfo info;
    std::map<std::string, std::string> map;
    FillBoth(static_cast<std::size_t>(state.range(0)), 1, 0, info, map);
    for (auto _ : state) {
        QORVAInfo copy(info);
        benchmark::DoNotOptimize(copy.metaPairs);
    }
}

void CopyStd(benchmark::State& state) {
    QORVAInfo info;
    std::map<std::string, std::string> map;
    FillBoth(static_cast<std::size_t>(state.range(0)), 1, 0, info, map);
    for (auto _ : state) {
        std::map<std::string, std::string> copy(map);
        benchmark::DoNotOptimize(copy);
    }
}

// The host meta text of a stored record of n pairs, through the entry point;
// its peer is render/std of the same pairs. The store only grows, so the
// sizes run in ascending order, each topping the store up to its own n.
void ProductInfoQorva(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    QORVAInfo info;
    std::map<std::string, std::string> map;
    FillBoth(n, 1, 0, info, map);
    SetQORVAInfoFunc(info);
    QORVAInfo stored;
    GetQORVAInfoFunc(stored);
    if (stored.metaPairs == nullptr || stored.metaPairs->pairs.size() != n) {
        state.SkipWithError("the store holds other pairs: run the sizes in ascending order");
        return;
    }
    for (auto _ : state) {
        QORVAInfoString text;
        GetQORVAProductInfoFunc(text);
        benchmark::DoNotOptimize(text.c_str());
    }
}

void StoreRoundTrip(benchmark::State& state) {
    QORVAInfo info;
    std::map<std::string, std::string> map;
    FillBoth(static_cast<std::size_t>(state.range(0)), 1, 0, info, map);
    for (auto _ : state) {
        SetQORVAInfoFunc(info);
        QORVAInfoString text;
        GetQORVAProductInfoFunc(text);
        benchmark::DoNotOptimize(text.c_str());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void InstanceQorva(benchmark::State& state) {
    QORVAInfoManager::Instance();
    for (auto _ : state) {
        benchmark::DoNotOptimize(&QORVAInfoManager::Instance());
    }
}

void InstancePeer(benchmark::State& state) {
    QorvaBenchPeerInstance();
    for (auto _ : state) {
        benchmark::DoNotOptimize(QorvaBenchPeerInstance());
    }
}

// Heap bytes and allocations per object, ours against std, as counters; the
// timing is of no interest.
template <class Make> void ReportMemory(benchmark::State& state, Make make) {
    constexpr int kObjects = 1000;
    std::size_t bytes = 0;
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t b0 = g_requested.load();
        const std::size_t a0 = g_allocations.load();
        make(kObjects);
        bytes = g_requested.load() - b0;
        allocations = g_allocations.load() - a0;
    }
    state.counters["bytes_per_object"] = static_cast<double>(bytes) / kObjects;
    state.counters["allocations_per_object"] = static_cast<double>(allocations) / kObjects;
}

void MemoryString(benchmark::State& state, bool std_peer) {
    const std::string text(static_cast<std::size_t>(state.range(0)), 'x');
    ReportMemory(state, [&](int n) {
        if (std_peer) {
            std::vector<std::string> v(static_cast<std::size_t>(n), text);
            benchmark::DoNotOptimize(v.data());
        } else {
            std::vector<QORVAInfoString> v(static_cast<std::size_t>(n), QORVAInfoString(text.c_str()));
            benchmark::DoNotOptimize(v.data());
        }
    });
    // The vectors' own arrays are not per-object costs of the text.
    const double array_bytes = std_peer ? sizeof(std::string) : sizeof(QORVAInfoString);
    state.counters["bytes_per_object"] = state.counters["bytes_per_object"] - array_bytes;
    state.counters["allocations_per_object"] = state.counters["allocations_per_object"] - 0.001;
}

void MemoryNullString(benchmark::State& state) {
    ReportMemory(state, [](int n) {
        for (int i = 0; i < n; ++i) {
            QORVAInfoString s;
            s.SetString(nullptr);
            benchmark::DoNotOptimize(s.c_str());
        }
    });
}

void MemoryPair(benchmark::State& state, bool std_peer) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < 1000; ++i) {
        keys.push_back(Key(i));
    }
    ReportMemory(state, [&](int n) {
        QORVAInfo info;
        std::map<std::string, std::string> map;
        for (int i = 0; i < n; ++i) {
            const std::string& k = keys[static_cast<std::size_t>(i)];
            if (std_peer) {
                map.emplace(k, "value-0123456789");
            } else {
                info.AddProductInfoMetaPair(k.c_str(), "value-0123456789");
            }
        }
        benchmark::DoNotOptimize(info.metaPairs);
    });
}

int Register() {
    for (const char* kind : kKinds) {
        for (std::size_t size : kSizes) {
            const std::string text = MakeText(kind, size);
            const std::string suffix = std::string(kind) + "/" + std::to_string(size);
            benchmark::RegisterBenchmark(("utf8to16/qorva/" + suffix).c_str(), Utf8To16Qorva, text);
            benchmark::RegisterBenchmark(("utf8to16/icu/" + suffix).c_str(), Utf8To16Icu, text);
            benchmark::RegisterBenchmark(("utf8to16/iconv/" + suffix).c_str(), Utf8To16Iconv, text);
            benchmark::RegisterBenchmark(("utf8to16/memcpy/" + suffix).c_str(), Utf8To16Memcpy, text);
            benchmark::RegisterBenchmark(("utf8to16/string_c_strw/" + suffix).c_str(), StringFirstWideRead, text);
            benchmark::RegisterBenchmark(("utf16to8/qorva/" + suffix).c_str(), Utf16To8Qorva, text);
            benchmark::RegisterBenchmark(("utf16to8/icu/" + suffix).c_str(), Utf16To8Icu, text);
            benchmark::RegisterBenchmark(("utf16to8/string_SetStringW/" + suffix).c_str(), StringSetStringW, text);
        }
    }
    for (auto* b :
         {benchmark::RegisterBenchmark("render/qorva", RenderQorva),
          benchmark::RegisterBenchmark("render/std", RenderStd), benchmark::RegisterBenchmark("copy/qorva", CopyQorva),
          benchmark::RegisterBenchmark("copy/std", CopyStd)}) {
        b->Arg(10)->Arg(1000)->Arg(10000)->Arg(100000);
    }
    for (auto* b : {benchmark::RegisterBenchmark("merge/qorva", MergeQorva),
                    benchmark::RegisterBenchmark("merge/std", MergeStd)}) {
        b->Arg(10)->Arg(1000)->Arg(10000);
    }
    // The store only grows: both store benchmarks at one size, then both at
    // the next, so each finds the store holding its own pairs.
    for (int pairs : {10, 1000, 10000}) {
        benchmark::RegisterBenchmark("product_info/qorva", ProductInfoQorva)->Arg(pairs);
        benchmark::RegisterBenchmark("store_round_trip/qorva", StoreRoundTrip)->Arg(pairs);
    }
    benchmark::RegisterBenchmark("memory/string/qorva", MemoryString, false)->Arg(0)->Arg(16)->Arg(64)->Iterations(1);
    benchmark::RegisterBenchmark("memory/string/std", MemoryString, true)->Arg(0)->Arg(16)->Arg(64)->Iterations(1);
    benchmark::RegisterBenchmark("memory/null_string/qorva", MemoryNullString)->Iterations(1);
    benchmark::RegisterBenchmark("memory/pair/qorva", MemoryPair, false)->Iterations(1);
    benchmark::RegisterBenchmark("memory/pair/std", MemoryPair, true)->Iterations(1);
    benchmark::RegisterBenchmark("instance/qorva", InstanceQorva);
    benchmark::RegisterBenchmark("instance/peer", InstancePeer);
    return 0;
}

const int kRegistered = Register();

} // namespace

BENCHMARK_MAIN();
