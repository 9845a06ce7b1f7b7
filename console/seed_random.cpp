// SPDX-License-Identifier: MIT
#include <chrono>
#include <cstdint>

#include "random_source.h"
#include "tile_placement.h"

// The seed of a real run, kept in a library of its own: tests, fuzz targets and benchmarks link
// a fixed seed in its place so that the games they play are the same every time.

void Rules::SeedRandom() {
    // The clock alone already differs from run to run, where the system has no random bits.
    const auto Ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    Rules::SeedRandomWith(static_cast<std::uint64_t>(Ticks) ^ SystemRandomBits());
}
