// A GoogleTest program whose one test dies of a stack overflow.
#include "stack_overflow.h"

#include <gtest/gtest.h>

#include <cstdio>

TEST(WineDeath, StackOverflow) {
    std::printf("started\n");
    std::fflush(stdout);
    QorvaDieOfStackOverflow();
}
