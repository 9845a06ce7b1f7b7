// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <cstdlib>

/// Ends the program with What on standard error: a broken promise of the code under test, or a
/// misuse of a fake. libFuzzer takes the abort for a crash and keeps the input that caused it;
/// CTest and GoogleTest take it for a failed test.
[[noreturn]] inline void FailCheck(const char* What) {
    // Should standard error fail, the abort still marks the run, and there is nowhere else to
    // say so.
    (void)std::fprintf(stderr, "check failed: %s\n", What);
    std::abort();
}

inline void Require(bool Holds, const char* What) {
    if (!Holds) {
        FailCheck(What);
    }
}
