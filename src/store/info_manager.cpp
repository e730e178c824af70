// The process-wide store.
#include "../record/meta_pair_map.h"

#include <atomic>

#if defined(_WIN32)
#include <cstdlib>
#include <new>
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace Kestrane {
namespace Platform {
namespace QORVA {

QORVAInfoManager::QORVAInfoManager() = default;

QORVAInfoManager::~QORVAInfoManager() {
    // A host static built before the store's first use is destroyed after
    // the store, and its destructor may still call in. The record is
    // released here, in the body, while it is alive, and left with null
    // texts and no map, so that such a call finds an empty, valid record
    // instead of freed memory; the members' destructors then find nothing
    // to free. Stores into a member whose lifetime is about to end may be
    // dropped by the compiler once it sees the member's destructor, hence
    // the barrier: the store is a static that later calls reach.
    storedInfo.text1.clear();
    storedInfo.text2.clear();
    storedInfo.text3.clear();
    delete storedInfo.metaPairs;
    storedInfo.metaPairs = nullptr;
#if defined(__GNUC__)
    __asm__ __volatile__("" ::: "memory");
#else
    std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

#if !defined(_WIN32)

QORVAInfoManager& QORVAInfoManager::Instance() {
    // A function-local static: the language's guarded initialisation builds
    // it once, makes racing callers wait, and leaves it unbuilt when the
    // constructor throws so that the next call tries again. Its destructor
    // goes on this module's exit-time list (run at unload or process end).
    // std::call_once is avoided: some implementations hang after a throwing
    // first call.
    static QORVAInfoManager instance;
    return instance;
}

#else

// In a DLL with the toolchain's runtime linked in, the language's guard for
// function-local statics allocates its mutex on first use and never frees
// it, so every load and unload of the DLL would leak it. The same guarantees
// come from a slim reader/writer lock, which needs no allocation: one build,
// racing callers wait, a throwing build releases the lock (the next caller
// builds), and the destruction goes on this DLL's exit-time list.
namespace {

SRWLOCK g_build_lock = SRWLOCK_INIT;
std::atomic<QORVAInfoManager*> g_instance{nullptr};
alignas(QORVAInfoManager) unsigned char g_storage[sizeof(QORVAInfoManager)];

class ExclusiveLock {
public:
    explicit ExclusiveLock(SRWLOCK& lock) noexcept : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
    ~ExclusiveLock() { ReleaseSRWLockExclusive(&lock_); }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

private:
    SRWLOCK& lock_;
};

} // namespace

// Builds into static storage, then puts the destruction on the exit-time
// list; only a fully built store is published.
QORVAInfoManager& QORVAInfoManager::Instance() {
    QORVAInfoManager* built = g_instance.load(std::memory_order_acquire);
    if (built != nullptr) {
        return *built;
    }
    ExclusiveLock lock(g_build_lock);
    built = g_instance.load(std::memory_order_relaxed);
    if (built == nullptr) {
        built = new (g_storage) QORVAInfoManager;
        if (std::atexit([] { g_instance.load(std::memory_order_relaxed)->~QORVAInfoManager(); }) != 0) {
            built->~QORVAInfoManager();
            throw std::bad_alloc();
        }
        g_instance.store(built, std::memory_order_release);
    }
    return *built;
}

#endif

void QORVAInfoManager::GetQORVAInfo(QORVAInfo& info) {
    info = storedInfo;
}

void QORVAInfoManager::SetQORVAInfo(const QORVAInfo& info) {
    storedInfo = info;
}

} // namespace QORVA
} // namespace Platform
} // namespace Kestrane
