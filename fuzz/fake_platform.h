// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "chunked_source.h"

// The platform below the game loop for the whole-game fuzz target: keys come from the fuzz
// input through the program's own byte input, in the chunks the input chooses; every line
// written is checked as it comes; the seed is fixed. Each routine also checks that the game
// loop calls it in order: no line before the key input is opened, no read after the key loop
// has ended, no line after a key that is no move, the key input closed before the final line
// is read.

namespace FakePlatform {

/// What one game wrote, in short, to compare games with.
struct RunSummary {
    std::uint64_t OutputHash = 0;
    int Lines = 0;
    int Drawings = 0;
    bool SawEndLine = false;

    bool operator==(const RunSummary&) const = default;
};

/// Sets up the platform for one RunGame that reads the stream of Input.
void BeginRun(const SplitInput& Input);

/// Checks that the game ended in order with well-formed output, and answers what it wrote.
RunSummary EndRun();

} // namespace FakePlatform
