// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <cstdlib>

/// Ends the fuzz run with What on standard error. libFuzzer takes the abort for a crash and
/// keeps the input that caused it.
[[noreturn]] inline void FailCheck(const char* What) {
    // Should standard error fail, the abort still marks the input, and there is nowhere else to
    // say so.
    (void)std::fprintf(stderr, "fuzz check failed: %s\n", What);
    std::abort();
}

inline void Require(bool Holds, const char* What) {
    if (!Holds) {
        FailCheck(What);
    }
}
