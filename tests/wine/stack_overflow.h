// A death that Wine reports as a success: the main thread overflows its
// stack, Wine ends that thread alone, and a second thread, which waits for
// it, then ends the process with status 0. Windows only.
#ifndef QORVA_TESTS_WINE_STACK_OVERFLOW_H
#define QORVA_TESTS_WINE_STACK_OVERFLOW_H

#include <windows.h>

static DWORD WINAPI QorvaWaitForThread(void* thread) {
    WaitForSingleObject((HANDLE)thread, INFINITE);
    return 0;
}

// Far past any stack; read at run time, so that the compiler sees no
// endless recursion.
static volatile int qorva_overflow_limit = 1 << 30;

static int QorvaRecurse(int depth) {
    volatile char frame[1024];
    frame[0] = (char)depth;
    if (depth >= qorva_overflow_limit) {
        return 0;
    }
    return QorvaRecurse(depth + 1) + frame[0];
}

// Does not return: the calling thread dies of a stack overflow.
static void QorvaDieOfStackOverflow(void) {
    HANDLE self = NULL;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    CreateThread(NULL, 0, QorvaWaitForThread, self, 0, NULL);
    QorvaRecurse(0);
}

#endif
