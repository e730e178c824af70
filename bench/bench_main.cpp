// qorva against what a user would otherwise pick, side by side in one run:
// std::map<std::string, std::string> for record and rendering work (the
// converter's benchmarks are in bench_utf.cpp).
#include <qorva.h>

#include "../src/record/meta_pair_map.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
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

// The host meta text of a record whose first pair is long and the others
// short: a 10,000-byte value, then n pairs of a few bytes.
void RenderLongFirstQorva(benchmark::State& state) {
    QORVAInfo info;
    info.AddProductInfoMetaPair("a", std::string(10000, 'v').c_str());
    for (std::size_t i = 0; i < static_cast<std::size_t>(state.range(0)); ++i) {
        info.AddProductInfoMetaPair(Key(i).c_str(), "v");
    }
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

// A string made from 64 KiB of text placed `ahead` bytes before where the
// copy lands, modulo 4096 (the allocator hands the same block back each time),
// against std::string: glibc's memcpy slows down about 20 times on AMD Zen 3
// where the destination is just ahead of the source (16) and not where it is
// far (2048).
template <class Copy> void TextCopy(benchmark::State& state, Copy copy) {
    const auto ahead = static_cast<std::uintptr_t>(state.range(0));
    std::vector<char> buffer(65536 + 8192, 'x');
    buffer[65536] = '\0';
    const auto where = reinterpret_cast<std::uintptr_t>(copy(buffer.data()));
    buffer[65536] = 'x';
    const auto base = reinterpret_cast<std::uintptr_t>(buffer.data());
    char* const text = buffer.data() + (where - ahead - base) % 4096;
    text[65536] = '\0';
    for (auto _ : state) {
        benchmark::DoNotOptimize(copy(text));
    }
    if (reinterpret_cast<std::uintptr_t>(copy(text)) != where) {
        state.SkipWithError("the copy did not land where it was placed for");
    }
}

// Where a copy of `text` lands (the copy freed again).
const char* QorvaCopy(const char* text) {
    const QORVAInfoString s(text);
    return s.c_str();
}

const char* StdCopy(const char* text) {
    const std::string s(text);
    return s.data();
}

void TextCopyQorva(benchmark::State& state) {
    TextCopy(state, QorvaCopy);
}

void TextCopyStd(benchmark::State& state) {
    TextCopy(state, StdCopy);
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
    for (auto* b :
         {benchmark::RegisterBenchmark("render/qorva", RenderQorva),
          benchmark::RegisterBenchmark("render/std", RenderStd), benchmark::RegisterBenchmark("copy/qorva", CopyQorva),
          benchmark::RegisterBenchmark("copy/std", CopyStd)}) {
        b->Arg(10)->Arg(1000)->Arg(10000)->Arg(100000);
    }
    benchmark::RegisterBenchmark("render_long_first/qorva", RenderLongFirstQorva)->Arg(2000)->Arg(100000);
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
    for (auto* b : {benchmark::RegisterBenchmark("text_copy/qorva", TextCopyQorva),
                    benchmark::RegisterBenchmark("text_copy/std", TextCopyStd)}) {
        b->Arg(16)->Arg(2048);
    }
    benchmark::RegisterBenchmark("instance/qorva", InstanceQorva);
    benchmark::RegisterBenchmark("instance/peer", InstancePeer);
    return 0;
}

const int kRegistered = Register();

} // namespace

BENCHMARK_MAIN();
