// SPDX-License-Identifier: MIT
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "allocation_counter.h"
#include "grid.h"
#include "random_fields.h"
#include "slide_and_merge.h"

// The rules the game runs on every key: the move, the end test and the change test, over
// fields of play made from a fixed seed. Each reports its heap allocations per call, which
// must stay at 0.

namespace {

constexpr std::size_t FieldCount = 4096;

const std::vector<Rules::Grid>& FieldsWithGaps() {
    static const std::vector<Rules::Grid> Fields = RandomFields::MakeFields(FieldCount, false, 1);
    return Fields;
}

const std::vector<Rules::Grid>& FullFields() {
    static const std::vector<Rules::Grid> Fields = RandomFields::MakeFields(FieldCount, true, 2);
    return Fields;
}

constexpr std::array<Rules::Direction, 4> Directions = {Rules::DirLeft, Rules::DirUp,
                                                        Rules::DirRight, Rules::DirDown};

void ReportAllocations(benchmark::State& State, std::uint64_t Before, std::int64_t Calls) {
    State.counters["allocs/call"] = benchmark::Counter(
        static_cast<double>(AllocationCount() - Before) / static_cast<double>(Calls));
    State.SetItemsProcessed(Calls);
}

void SlideAndMerge(benchmark::State& State) {
    const auto& Fields = FieldsWithGaps();
    std::size_t Next = 0;
    Rules::Score Total = 0;
    std::int64_t Calls = 0;
    const std::uint64_t Before = AllocationCount();
    for ([[maybe_unused]] auto Iteration : State) {
        // One field in all four directions, each from a fresh copy.
        for (const Rules::Direction Dir : Directions) {
            Rules::Grid Field = Fields[Next];
            Rules::SlideAndMerge(Field, Total, Dir);
            benchmark::DoNotOptimize(Field);
        }
        Next = (Next + 1) % Fields.size();
        Calls += Directions.size();
    }
    benchmark::DoNotOptimize(Total);
    ReportAllocations(State, Before, Calls);
}
BENCHMARK(SlideAndMerge);

/// The end test on fields with gaps (answered at the first gap) or full ones (every position
/// compared with its neighbours).
void CanGoOn(benchmark::State& State) {
    const auto& Fields = State.range(0) == 0 ? FieldsWithGaps() : FullFields();
    std::size_t Next = 0;
    std::int64_t Calls = 0;
    const std::uint64_t Before = AllocationCount();
    for ([[maybe_unused]] auto Iteration : State) {
        benchmark::DoNotOptimize(Rules::CanGoOn(Fields[Next]));
        Next = (Next + 1) % Fields.size();
        ++Calls;
    }
    ReportAllocations(State, Before, Calls);
}
BENCHMARK(CanGoOn)->ArgName("full")->Arg(0)->Arg(1);

/// The change test between a field and the field after a move left, changed or not.
void GridChanged(benchmark::State& State) {
    const auto& Fields = FieldsWithGaps();
    std::vector<Rules::Grid> Moved = Fields;
    Rules::Score Total = 0;
    for (Rules::Grid& Field : Moved) {
        Rules::SlideAndMerge(Field, Total, Rules::DirLeft);
    }
    std::size_t Next = 0;
    std::int64_t Calls = 0;
    const std::uint64_t Before = AllocationCount();
    for ([[maybe_unused]] auto Iteration : State) {
        benchmark::DoNotOptimize(Rules::GridChanged(Fields[Next], Moved[Next]));
        Next = (Next + 1) % Fields.size();
        ++Calls;
    }
    ReportAllocations(State, Before, Calls);
}
BENCHMARK(GridChanged);

} // namespace

BENCHMARK_MAIN();
