// Windows only: the entry point of each DLL, and what it does for the
// toolchain's C++ runtime and thread library, which are linked into the DLL.
//
// At unload: the runtime keeps an emergency exception-allocation arena
// (about 73 KiB) that it never frees; without this every load and unload of
// the DLL would leak it.
//
// At load: the runtime sets up some of its state on first use, and that
// first use allocates. Should it come only once memory has run out for good,
// the runtime cannot report it as std::bad_alloc, and the process dies:
// - a mutex of the thread library gets its memory at its first lock. The one
//   guarding the emergency arena is first locked when malloc has just
//   failed; its lock fails too and throws, which needs the arena again, and
//   so on until the stack overflows. Every mutex the runtime makes is
//   therefore given its memory as it is made (__wrap_pthread_mutex_init):
//   the arena's while the DLL loads.
// - the first exception needs the thread's exception state, which the
//   runtime keeps in emulated thread-local storage. Its first use in the
//   process goes through a once-only set-up whose record the thread library
//   allocates, and writes through a null pointer when it cannot; each
//   thread's own block is allocated at its first use, and the runtime
//   aborts when it cannot be. Both are made ahead, as each thread attaches
//   (see DllMain for which).
#if defined(_WIN32)

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <pthread.h>

#include <cstdlib>
#include <cxxabi.h>

namespace __gnu_cxx {
void __freeres() noexcept;
}

// The DLL is linked with --wrap=pthread_mutex_init: every call of the thread
// library's function from the DLL's objects and the runtime's comes here,
// and the library's own is __real_pthread_mutex_init. A lock and an unlock
// right away make the mutex take its memory now, while there is some. If
// even that fails the mutex is as the library made it, and takes its memory
// at its first lock as before.
extern "C" int __real_pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t* attributes);
extern "C" int __wrap_pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t* attributes) {
    const int result = __real_pthread_mutex_init(mutex, attributes);
    if (result == 0 && pthread_mutex_lock(mutex) == 0) {
        pthread_mutex_unlock(mutex);
    }
    return result;
}

namespace {

// Whether the DLL came with the process, and so stays until it ends.
bool g_loaded_with_process = false;

// Makes the calling thread's exception state, which the runtime would
// otherwise make at its first exception. That aborts or crashes where memory
// fails, so this runs only once a probe shows there is memory (far more than
// it takes); without it nothing is made now, and the first exception makes
// it as before.
void SetUpThread() {
    void* probe = std::malloc(64 * 1024);
    if (probe == nullptr) {
        return;
    }
    std::free(probe);
    // The result is kept in a volatile: the function is declared const, and
    // a call whose result is unused could be left out.
    abi::__cxa_eh_globals* volatile globals = abi::__cxa_get_globals();
    (void)globals;
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    // A thread's exception state is freed when the thread ends, but not when
    // the DLL is unloaded before it: a DLL loaded at run time would leave the
    // state it made behind at every unload. So only a DLL that came with the
    // process (reserved is then not null) makes it ahead, for the thread that
    // loads it and each thread started later.
    if (reason == DLL_PROCESS_ATTACH) {
        g_loaded_with_process = reserved != nullptr;
    }
    if ((reason == DLL_PROCESS_ATTACH || reason == DLL_THREAD_ATTACH) && g_loaded_with_process) {
        SetUpThread();
    }
    // reserved is null for FreeLibrary; at process exit the memory goes with
    // the process anyway.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        __gnu_cxx::__freeres();
    }
    return TRUE;
}

#endif
