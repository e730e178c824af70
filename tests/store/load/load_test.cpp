// Loading and unloading the library, as a host that loads it at run time:
// nothing of the library's own runs at load, the store is destroyed at
// unload with everything it held, and repeated cycles keep memory flat.
//
// On Linux the library's allocations go through this executable's operator
// new and are counted exactly. A Windows DLL has its own operator new, which
// allocates from the C runtime's heap; there the test counts the heap's
// blocks in use instead.
#include "../../support/alloc_counter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <malloc.h>
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

using RunFunction = void (*)(char*, char*, std::size_t);

class Module {
public:
    explicit Module(const char* file) {
#if defined(_WIN32)
        handle_ = LoadLibraryA(file);
#else
        handle_ = dlopen(file, RTLD_NOW | RTLD_LOCAL);
#endif
    }
    ~Module() {
        Close();
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    bool ok() const {
        return handle_ != nullptr;
    }
    void* Find(const char* name) const {
#if defined(_WIN32)
        return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
        return dlsym(handle_, name);
#endif
    }
    void Close() {
        if (handle_ != nullptr) {
#if defined(_WIN32)
            FreeLibrary(static_cast<HMODULE>(handle_));
#else
            dlclose(handle_);
#endif
            handle_ = nullptr;
        }
    }

private:
    void* handle_ = nullptr;
};

bool LibraryIsLoaded() {
#if defined(_WIN32)
    return GetModuleHandleA(QORVA_LIBRARY_FILE) != nullptr;
#else
    void* handle = dlopen(QORVA_LIBRARY_FILE, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);
    }
    return handle != nullptr;
#endif
}

// Live allocations as this platform can count them.
std::int64_t LiveBlocks() {
#if defined(_WIN32)
    _HEAPINFO info{};
    info._pentry = nullptr;
    std::int64_t used = 0;
    while (_heapwalk(&info) == _HEAPOK) {
        used += info._useflag == _USEDENTRY ? 1 : 0;
    }
    return used;
#else
    return qorva_test::LiveAllocations();
#endif
}

struct CycleResult {
    std::string before;
    std::string after;
};

CycleResult LoadUseUnload() {
    Module component(COMPONENT_FILE);
    EXPECT_TRUE(component.ok());
    EXPECT_TRUE(LibraryIsLoaded()) << "the component brings the library with it";
    auto run = reinterpret_cast<RunFunction>(component.Find("QorvaComponentRun"));
    char before[256];
    char after[256];
    run(before, after, sizeof before);
    component.Close();
    EXPECT_FALSE(LibraryIsLoaded()) << "unloading the component unloads the library";
    return CycleResult{before, after};
}

TEST(LoadUnload, LoadingAndUnloadingWithoutACallAllocatesNothing) {
    ASSERT_FALSE(LibraryIsLoaded());
    const std::int64_t before = qorva_test::TotalAllocations();
    const std::int64_t live_before = LiveBlocks();
    {
        Module library(QORVA_LIBRARY_FILE);
        ASSERT_TRUE(library.ok());
        EXPECT_NE(library.Find("GetQORVAInfoFunc"), nullptr);
    }
    EXPECT_FALSE(LibraryIsLoaded());
    EXPECT_EQ(qorva_test::TotalAllocations() - before, 0);
    EXPECT_EQ(LiveBlocks(), live_before);
    std::printf("load and unload without a call: %lld allocations, %+lld live\n",
                static_cast<long long>(qorva_test::TotalAllocations() - before),
                static_cast<long long>(LiveBlocks() - live_before));
}

TEST(LoadUnload, UnloadDestroysTheStoreAndEverythingItHeld) {
    LoadUseUnload(); // the loader's and runtime's first-use caches
    const std::int64_t live_before = LiveBlocks();
    {
        const CycleResult result = LoadUseUnload();
        EXPECT_EQ(result.before, "") << "a fresh store";
        EXPECT_EQ(result.after.rfind("HostMeta{key-0", 0), 0u) << result.after;
    }
    EXPECT_EQ(LiveBlocks(), live_before) << "the store's texts and pairs were freed at unload";
    std::printf("after load, use and unload: %+lld live allocations\n",
                static_cast<long long>(LiveBlocks() - live_before));
}

TEST(LoadUnload, AThousandCyclesKeepMemoryFlat) {
    LoadUseUnload();
    const std::int64_t live_before = LiveBlocks();
    for (int i = 0; i < 1000; ++i) {
        const CycleResult result = LoadUseUnload();
        ASSERT_EQ(result.before, "") << "cycle " << i << ": every load starts with a fresh store";
    }
    const std::int64_t live_growth = LiveBlocks() - live_before;
    EXPECT_EQ(live_growth, 0);
    std::printf("1000 load, use and unload cycles: %+lld live allocations\n", static_cast<long long>(live_growth));
}

} // namespace
