/*
 * Maps one block with no access and then opens only its middle, which leaves a closed page on each
 * side. A failed system call in the constructor ends the process through Fail, so a constructed
 * object has its mapping until the destructor releases the whole block.
 */
#include "guarded_pages.h"

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace qorva_test {

namespace {

std::size_t PageSize() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "GuardedPages: %s failed\n", what);
    std::abort();
}

} // namespace

GuardedPages::GuardedPages(std::size_t bytes) {
    const std::size_t page = PageSize();
    // Rounds up to whole pages: with 4096-byte pages, 5000 bytes become 8192. Zero bytes round to
    // 0 and get one page below.
    size_ = (bytes + page - 1) / page * page;
    if (size_ == 0) {
        size_ = page;
    }
    const std::size_t total = size_ + 2 * page;
#if defined(_WIN32)
    map_ = static_cast<unsigned char*>(VirtualAlloc(nullptr, total, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
    if (map_ == nullptr) {
        Fail("VirtualAlloc");
    }
    DWORD old = 0;
    if (!VirtualProtect(map_ + page, size_, PAGE_READWRITE, &old)) {
        Fail("VirtualProtect");
    }
#else
    void* map = mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) {
        Fail("mmap");
    }
    map_ = static_cast<unsigned char*>(map);
    if (mprotect(map_ + page, size_, PROT_READ | PROT_WRITE) != 0) {
        Fail("mprotect");
    }
#endif
    begin_ = map_ + page;
}

GuardedPages::~GuardedPages() {
#if defined(_WIN32)
    // MEM_RELEASE requires the base address of the reservation and a size of 0.
    VirtualFree(map_, 0, MEM_RELEASE);
#else
    // The length must match the constructor's total, both guard pages included.
    munmap(map_, size_ + 2 * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
#endif
}

} // namespace qorva_test
