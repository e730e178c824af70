// A plain program that dies of a stack overflow before its last line.
#include "stack_overflow.h"

#include <stdio.h>

int main(void) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    printf("started\n");
    fflush(stdout);
    QorvaDieOfStackOverflow();
    printf("done\n");
    return 0;
}
