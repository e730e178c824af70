// Test allocator: the test executable replaces the global operator new and
// delete to count live allocations and to fail chosen ones on request.
#ifndef QORVA_TESTS_SUPPORT_ALLOC_COUNTER_H
#define QORVA_TESTS_SUPPORT_ALLOC_COUNTER_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

namespace qorva_test {

enum class FailMode {
    kOnlyKth,     // only the k-th allocation fails
    kKthAndLater, // the k-th and every later allocation fail
};

// Allocations made through operator new and not yet freed.
std::int64_t LiveAllocations();
// Allocations made since the process started.
std::int64_t TotalAllocations();

// The largest single request made through operator new since the last
// ResetLargestRequest (or since the process started), in bytes.
std::size_t LargestRequest();
void ResetLargestRequest();

// Arms the allocator: counting from the next allocation, the k-th (k >= 1)
// fails with std::bad_alloc, and in kKthAndLater every later one too.
void ArmFailure(std::int64_t k, FailMode mode);
void Disarm();
// Whether an armed allocation failed since the last ArmFailure.
bool FailureInjected();

// Called, while set, at the start of every allocation; returning true fails
// that allocation with std::bad_alloc. For tests that hold an allocation open
// or fail one on a chosen thread. nullptr removes it.
using AllocationHook = bool (*)();
void SetAllocationHook(AllocationHook hook);

// While alive, every allocation fails the test (as an ADD_FAILURE).
class NoAllocationScope {
public:
    NoAllocationScope();
    ~NoAllocationScope();
    NoAllocationScope(const NoAllocationScope&) = delete;
    NoAllocationScope& operator=(const NoAllocationScope&) = delete;
    std::int64_t Count() const;

private:
    std::int64_t start_;
};

// Runs one attempt of an operation with a chosen allocation failing.
class FailureInjector {
public:
    FailureInjector(std::int64_t k, FailMode mode) : k_(k), mode_(mode) {}

    // Runs `op` armed. Returns true when it left with std::bad_alloc (the
    // caller then checks the state the operation promises); false when it
    // completed, which it may do only when it met no injected failure.
    template <class Op> bool Run(Op&& op) {
        ran_ = true;
        ArmFailure(k_, mode_);
        try {
            op();
        } catch (const std::bad_alloc&) {
            const bool injected = FailureInjected();
            Disarm();
            EXPECT_TRUE(injected) << "std::bad_alloc without an injected failure";
            return true;
        }
        const bool injected = FailureInjected();
        Disarm();
        if (injected) {
            ADD_FAILURE() << "an injected failure at allocation " << k_ << " was swallowed";
        }
        completed_ = !injected;
        return false;
    }

    bool completed() const { return completed_; }
    bool ran() const { return ran_; }
    std::int64_t k() const { return k_; }
    FailMode mode() const { return mode_; }

private:
    std::int64_t k_;
    FailMode mode_;
    bool completed_ = false;
    bool ran_ = false;
};

// Drives `scenario(FailureInjector&)` with k = 1, 2, ... in both modes until
// the operation completes without meeting a failure. The scenario builds its
// objects, calls injector.Run(op) once, checks the promised state and
// destroys everything; after each attempt the live allocation count must be
// back where it started. Returns the number of allocation points reached.
template <class Scenario> std::int64_t SweepAllocationFailures(Scenario&& scenario) {
    std::int64_t points = -1;
    for (FailMode mode : {FailMode::kOnlyKth, FailMode::kKthAndLater}) {
        for (std::int64_t k = 1; k < 1000000; ++k) {
            SCOPED_TRACE(std::string(mode == FailMode::kOnlyKth ? "only" : "from") + " allocation " +
                         std::to_string(k));
            const std::int64_t baseline = LiveAllocations();
            FailureInjector injector(k, mode);
            scenario(injector);
            EXPECT_TRUE(injector.ran()) << "the scenario never ran the operation";
            EXPECT_EQ(LiveAllocations(), baseline) << "leak after the attempt";
            if (injector.completed() || !injector.ran() || ::testing::Test::HasFailure()) {
                if (points >= 0 && points != k - 1) {
                    ADD_FAILURE() << "the two modes reached different numbers of allocation points";
                }
                points = k - 1;
                break;
            }
        }
    }
    return points;
}

} // namespace qorva_test

#endif
