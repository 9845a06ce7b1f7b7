// SPDX-License-Identifier: MIT
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "game_loop.h"
#include "quiet_console.h"
#include "virtual_keys.h"

// Whole games through the real game loop, each turn a key read, a move, the change test, a new
// tile, the drawing and the end test. The output goes to a fixed buffer, so every heap
// allocation counted belongs to the game itself; there must be none.

namespace {

std::vector<std::uint16_t> RandomArrows(std::size_t Count) {
    // The same keys in every run, so that runs compare.
    std::mt19937 Generator(3); // NOLINT(cert-msc51-cpp)
    std::uniform_int_distribution<int> Arrow(VkLeft, VkDown);
    std::vector<std::uint16_t> Keys;
    for (std::size_t Index = 0; Index < Count; ++Index) {
        Keys.push_back(static_cast<std::uint16_t>(Arrow(Generator)));
    }
    return Keys;
}

void Turn(benchmark::State& State) {
    // Enough keys that nearly every game plays on to its end line.
    const std::vector<std::uint16_t> Keys = RandomArrows(5000);
    std::uint64_t Seed = 1;
    double Turns = 0;
    double Lines = 0;
    double TurnAllocations = 0;
    double StartAllocations = 0;
    std::uint64_t MostInOneTurn = 0;
    for ([[maybe_unused]] auto Iteration : State) {
        QuietConsole::StartGame(Keys, Seed++);
        RunGame();
        const QuietConsole::GameTally& Game = QuietConsole::Tally();
        benchmark::DoNotOptimize(Game.Checksum);
        Turns += static_cast<double>(Game.Turns);
        Lines += static_cast<double>(Game.Lines);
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
