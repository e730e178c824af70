// Windows only. The toolchain's C++ runtime, linked into this DLL, keeps an
// emergency exception-allocation arena (about 73 KiB) that it never frees;
// without this every load and unload of the DLL would leak it. Nothing runs
// at load: the entry point acts only when the DLL is unloaded by its host.
#if defined(_WIN32)

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace __gnu_cxx {
void __freeres() noexcept;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    // reserved is null for FreeLibrary; at process exit the memory goes with
    // the process anyway.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        __gnu_cxx::__freeres();
    }
    return TRUE;
}

#endif
