// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// Every allocation through the global operator new of a benchmark program is counted here: the
// program links allocation_counter.cpp, which replaces all forms of it.

/// How many times operator new (any form) has been called since the program started.
std::uint64_t AllocationCount();
