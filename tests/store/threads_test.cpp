// The store and strings under racing threads; run under ThreadSanitizer in
// CI. Every test runs in a process of its own, so each starts with an
// unbuilt store.
#include <qorva.h>

#include "../support/alloc_counter.h"
#include "../support/test_records.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Kestrane::Platform::QORVA::QORVAInfoManager;
using Kestrane::Platform::QORVA::QORVAInfoString;
using qorva_test::Add;
using qorva_test::OptText;
using qorva_test::QORVAInfo;
using qorva_test::RecordState;
using qorva_test::State;
using qorva_test::Text;

constexpr int kThreads = 64;

std::atomic<int> g_arrived{0};
std::atomic<int> g_build_allocations{0};
std::atomic<bool> g_counting{false};
std::atomic<bool> g_held{false};
std::atomic<int> g_waiting_for{0};

void SpinUntil(const std::atomic<bool>& flag) {
    while (!flag.load()) {
        std::this_thread::yield();
    }
}

// Runs body(i) on `count` threads released together, with `hook` on the
// allocator meanwhile; each thread counts itself in g_arrived just before
// its body.
void RaceWithHook(int count, qorva_test::AllocationHook hook, const std::function<void(int)>& body) {
    std::atomic<bool> start{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            SpinUntil(start);
            ++g_arrived;
            body(i);
        });
    }
    qorva_test::SetAllocationHook(hook);
    g_counting = true;
    start = true;
    for (auto& t : threads) {
        t.join();
    }
    g_counting = false;
    qorva_test::SetAllocationHook(nullptr);
}

// Holds the first allocation made while counting until every thread has
// arrived at Instance(), then a little longer so that they are all waiting
// on the build, not merely about to call it.
bool HoldFirstBuildAllocation() {
    if (!g_counting.load()) {
        return false;
    }
    ++g_build_allocations;
    if (!g_held.exchange(true)) {
        while (g_arrived.load() < g_waiting_for.load()) {
            std::this_thread::yield();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

TEST(Threads, RacingFirstCallsBuildOneStore) {
    std::vector<QORVAInfoManager*> seen(kThreads, nullptr);
    g_waiting_for = kThreads;
    RaceWithHook(kThreads, HoldFirstBuildAllocation,
                 [&](int i) { seen[static_cast<std::size_t>(i)] = &QORVAInfoManager::Instance(); });
    EXPECT_TRUE(g_held.load()) << "the build was held open";
    EXPECT_EQ(g_build_allocations.load(), 3) << "one build: three text bodies";
    for (QORVAInfoManager* p : seen) {
        EXPECT_EQ(p, &QORVAInfoManager::Instance());
    }
}

// Fails the first allocation of the first build once a second thread waits.
bool FailFirstBuildOnceAnotherWaits() {
    if (!g_counting.load() || g_held.exchange(true)) {
        return false;
    }
    while (g_arrived.load() < 2) {
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return true;
}

// GCC's ThreadSanitizer, not clang's (which does not define the macro).
#if defined(__SANITIZE_THREAD__) && !defined(__clang__)
#define QORVA_UNDER_GCC_TSAN 1
#endif

TEST(Threads, AFailedFirstBuildIsTakenUpByAWaitingThread) {
#if defined(QORVA_UNDER_GCC_TSAN)
    // GCC's ThreadSanitizer replaces the language runtime's guard for
    // statics, and its __cxa_guard_abort does not wake the threads that
    // wait: the waiter would sleep forever. Clang's runs the test (the
    // tsan-clang preset), as does every other build.
    GTEST_SKIP() << "GCC's ThreadSanitizer guard for statics does not wake waiters after a throwing build";
#endif
    std::atomic<int> failures{0};
    std::atomic<int> successes{0};
    RaceWithHook(2, FailFirstBuildOnceAnotherWaits, [&](int) {
        try {
            QORVAInfoManager::Instance();
            ++successes;
        } catch (const std::bad_alloc&) {
            ++failures;
        }
    });
    EXPECT_EQ(failures.load(), 1);
    EXPECT_EQ(successes.load(), 1);
    QORVAInfo read;
    QORVAInfoManager::Instance().GetQORVAInfo(read);
    EXPECT_EQ(State(read), (RecordState{OptText(""), OptText(""), OptText(""), false, {}}));
}

TEST(Threads, ReadersOfTheStoreMayOverlap) {
    QORVAInfo in;
    in.text1.SetString("product");
    Add(in, {{"alpha", "1"}, {"beta", "2"}, {"gamma", "a value long enough for the heap"}});
    SetQORVAInfoFunc(in);
    const std::string expected = "HostMeta{alpha::1,beta::2,gamma::a value long enough for the heap,}";
    std::atomic<int> mismatches{0};
    RaceWithHook(8, nullptr, [&](int) {
        for (int n = 0; n < 200; ++n) {
            QORVAInfo read;
            QORVAInfoManager::Instance().GetQORVAInfo(read);
            QORVAInfoString text;
            GetQORVAProductInfoFunc(text);
            QORVAInfo via_function;
            GetQORVAInfoFunc(via_function);
            if (Text(text) != OptText(expected) || Text(read.text1) != OptText("product") ||
                qorva_test::Pairs(via_function).size() != 3) {
                ++mismatches;
            }
        }
    });
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(Threads, ConstNarrowReadsOfOneStringMayOverlap) {
    const QORVAInfoString shared("a shared text, long enough to live on the heap");
    const QORVAInfoString other("a shared text");
    std::atomic<int> mismatches{0};
    RaceWithHook(8, nullptr, [&](int) {
        for (int n = 0; n < 2000; ++n) {
            if (shared.length() != 46 || shared.size() != 46 || shared.empty() || shared.compare(other) <= 0 ||
                std::string(shared.c_str()) != static_cast<const char*>(shared)) {
                ++mismatches;
            }
        }
    });
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
