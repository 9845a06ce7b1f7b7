// SPDX-License-Identifier: MIT
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <span>
#include <vector>

#include "allocation_counter.h"
#include "fake_platform.h"
#include "game_loop.h"
#include "virtual_keys.h"

// Whole games through the real game loop, each turn a key read, a move, the change test, a new
// tile, the drawing and the end test. The fake platform drops the output and allocates nothing
// itself, so every heap allocation counted belongs to the game itself; there must be none.

namespace {

std::vector<FakePlatform::Step> RandomArrows(std::size_t Count) {
    // The same keys in every run, so that runs compare.
    std::mt19937 Generator(3); // NOLINT(cert-msc51-cpp)
    std::uniform_int_distribution<int> Arrow(VkLeft, VkDown);
    std::vector<FakePlatform::Step> Keys;
    for (std::size_t Index = 0; Index < Count; ++Index) {
        Keys.push_back(FakePlatform::Press(static_cast<std::uint16_t>(Arrow(Generator))));
    }
    return Keys;
}

struct GameTally {
    /// Keys handled: every read key that the game acted on or ignored.
    std::uint64_t Turns = 0;
    /// Allocations from the start of the game to the first read (start line, first drawing).
    std::uint64_t StartAllocations = 0;
    /// Allocations in all turns, and in the turn that had the most.
    std::uint64_t TurnAllocations = 0;
    std::uint64_t MostInOneTurn = 0;
};

GameTally Tally;
std::uint64_t AllocationsAtLastRead = 0;
bool ReadBefore = false;

/// Closes the span since the last read: the start of the game, or one turn.
void CloseSpan() {
    const std::uint64_t Now = AllocationCount();
    if (ReadBefore) {
        const std::uint64_t InTurn = Now - AllocationsAtLastRead;
        ++Tally.Turns;
        Tally.TurnAllocations += InTurn;
        Tally.MostInOneTurn = std::max(Tally.MostInOneTurn, InTurn);
    } else {
        Tally.StartAllocations = Now - AllocationsAtLastRead;
    }
    ReadBefore = true;
    AllocationsAtLastRead = Now;
}

/// Plays one game of Keys seeded with Seed, and answers what it did.
GameTally PlayGame(const std::vector<FakePlatform::Step>& Keys, std::uint64_t Seed, int& Lines) {
    FakePlatform::PlayEvents(std::span<const FakePlatform::Step>(Keys),
                             FakePlatform::Output::Dropped, Seed);
    Tally = GameTally{};
    ReadBefore = false;
    AllocationsAtLastRead = AllocationCount();
    RunGame();
    Lines = FakePlatform::EndRun().Lines;
    return Tally;
}

void Turn(benchmark::State& State) {
    // Enough keys that nearly every game plays on to its end line.
    const std::vector<FakePlatform::Step> Keys = RandomArrows(5000);
    FakePlatform::SetReadHook(CloseSpan);
    std::uint64_t Seed = 1;
    double Turns = 0;
    double Lines = 0;
    double TurnAllocations = 0;
    double StartAllocations = 0;
    std::uint64_t MostInOneTurn = 0;
    for ([[maybe_unused]] auto Iteration : State) {
        int GameLines = 0;
        const GameTally Game = PlayGame(Keys, Seed++, GameLines);
        Turns += static_cast<double>(Game.Turns);
        Lines += GameLines;
        TurnAllocations += static_cast<double>(Game.TurnAllocations);
        StartAllocations += static_cast<double>(Game.StartAllocations);
        MostInOneTurn = std::max(MostInOneTurn, Game.MostInOneTurn);
    }
    using benchmark::Counter;
    State.counters["turns/game"] = Counter(Turns, Counter::kAvgIterations);
    State.counters["lines/game"] = Counter(Lines, Counter::kAvgIterations);
    State.counters["time/turn"] = Counter(Turns, Counter::kIsRate | Counter::kInvert);
    State.counters["allocs/turn"] = Counter(Turns > 0 ? TurnAllocations / Turns : 0);
    State.counters["allocs in worst turn"] = Counter(static_cast<double>(MostInOneTurn));
    State.counters["allocs/start"] = Counter(StartAllocations, Counter::kAvgIterations);
}
BENCHMARK(Turn)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
