// SPDX-License-Identifier: MIT
#include <cstddef>
#include <cstdint>

#include "chunked_source.h"
#include "fake_platform.h"
#include "game_loop.h"
#include "require.h"

// Whole games: the fuzz input is what arrives on standard input, read in the chunks it chooses,
// and the real game loop plays it with a fixed seed. The fake platform below the loop judges
// each line and each call as it comes (see fake_platform.h).
//
// The game state belongs to the whole program and RunGame sets it up afresh at its start, so
// the same input played again right after, this time read whole, must give the very same
// output: one run leaves nothing behind for the next, and splitting the reads changes nothing.

namespace {

constexpr std::uint64_t Seed = 0x7115'3E26'0000'0001;

FakePlatform::RunSummary Play(const SplitInput& Input) {
    FakePlatform::PlayBytes(Input, FakePlatform::Output::Hashed, Seed);
    RunGame();
    return FakePlatform::EndRun();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const SplitInput Input = SplitFuzzInput(Data, Size);
    const FakePlatform::RunSummary Split = Play(Input);
    const FakePlatform::RunSummary Whole = Play(Unsplit(Input));
    Require(Split == Whole, "the same keys played again, read whole, wrote something else");
    return 0;
}
