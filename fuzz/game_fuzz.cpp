// SPDX-License-Identifier: MIT
#include <cstddef>
#include <cstdint>

#include "chunked_source.h"
#include "fake_platform.h"
#include "fuzz_check.h"
#include "game_loop.h"

// Whole games: the fuzz input is what arrives on standard input, read in the chunks it chooses,
// and the real game loop plays it with a fixed seed. The platform routines below the loop
// check each line and each call as it comes (see fake_platform.h).
//
// The game state belongs to the whole program and RunGame sets it up afresh at its start, so
// the same input played again right after, this time read whole, must give the very same
// output: one run leaves nothing behind for the next, and splitting the reads changes nothing.

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const SplitInput Input = SplitFuzzInput(Data, Size);

    FakePlatform::BeginRun(Input);
    RunGame();
    const FakePlatform::RunSummary Split = FakePlatform::EndRun();

    FakePlatform::BeginRun(Unsplit(Input));
    RunGame();
    const FakePlatform::RunSummary Whole = FakePlatform::EndRun();

    Require(Split == Whole, "the same keys played again, read whole, wrote something else");
    return 0;
}
