#include "alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace qorva_test {

namespace {

std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_total{0};
std::atomic<std::int64_t> g_armed_count{0}; // allocations seen while armed
std::atomic<std::int64_t> g_fail_at{0};     // 0: disarmed
std::atomic<bool> g_fail_later{false};
std::atomic<bool> g_injected{false};
std::atomic<int> g_forbid{0};
std::atomic<AllocationHook> g_hook{nullptr};
std::atomic<std::size_t> g_largest{0};

void NoteRequest(std::size_t size) {
    std::size_t largest = g_largest.load(std::memory_order_relaxed);
    while (size > largest && !g_largest.compare_exchange_weak(largest, size, std::memory_order_relaxed)) {
    }
}

bool ShouldFail() {
    const std::int64_t fail_at = g_fail_at.load(std::memory_order_relaxed);
    if (fail_at == 0) {
        return false;
    }
    // With fail_at 3, allocations 1 and 2 pass and 3 fails; 4 and later fail only when
    // g_fail_later is set.
    const std::int64_t n = ++g_armed_count;
    if (n == fail_at || (n > fail_at && g_fail_later.load(std::memory_order_relaxed))) {
        g_injected.store(true, std::memory_order_relaxed);
        return true;
    }
    return false;
}

void* Allocate(std::size_t size) {
    if (g_forbid.load(std::memory_order_relaxed) > 0) {
        // The report allocates too: lifted while it is made, or it would
        // report itself until the stack ran out.
        --g_forbid;
        ADD_FAILURE() << "unexpected allocation of " << size << " bytes";
        ++g_forbid;
    }
    NoteRequest(size);
    const AllocationHook hook = g_hook.load();
    if ((hook != nullptr && hook()) || ShouldFail()) {
        return nullptr;
    }
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p != nullptr) {
        ++g_live;
        ++g_total;
    }
    return p;
}

void Free(void* p) noexcept {
    if (p != nullptr) {
        --g_live;
        std::free(p);
    }
}

} // namespace

std::int64_t LiveAllocations() {
    return g_live.load();
}

std::int64_t TotalAllocations() {
    return g_total.load();
}

std::size_t LargestRequest() {
    return g_largest.load();
}

void ResetLargestRequest() {
    g_largest = 0;
}

void ArmFailure(std::int64_t k, FailMode mode) {
    g_injected = false;
    g_armed_count = 0;
    g_fail_later = mode == FailMode::kKthAndLater;
    // Set last, because a nonzero value is what starts the counting; the counter and the mode must
    // be ready by then.
    g_fail_at = k;
}

void SetAllocationHook(AllocationHook hook) {
    g_hook = hook;
}

void Disarm() {
    g_fail_at = 0;
}

bool FailureInjected() {
    return g_injected.load();
}

NoAllocationScope::NoAllocationScope() : start_(TotalAllocations()) {
    ++g_forbid;
}

NoAllocationScope::~NoAllocationScope() {
    --g_forbid;
}

std::int64_t NoAllocationScope::Count() const {
    return TotalAllocations() - start_;
}

} // namespace qorva_test

void* operator new(std::size_t size) {
    void* p = qorva_test::Allocate(size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

void* operator new[](std::size_t size) {
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return qorva_test::Allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return qorva_test::Allocate(size);
}

void operator delete(void* p) noexcept {
    qorva_test::Free(p);
}

void operator delete[](void* p) noexcept {
    qorva_test::Free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    qorva_test::Free(p);
}

void operator delete[](void* p, std::size_t) noexcept {
    qorva_test::Free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept {
    qorva_test::Free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept {
    qorva_test::Free(p);
}
