// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// SeedRandom for every program that needs a repeatable game: the tests, the fuzz targets, the
// benchmarks and tilemerge_fixed_seed (the program as it ships but for its seed). It takes the
// place of the clock and random bits of a real run, so that the same keys play the same game.

namespace FixedSeed {

/// The seed until Use is called: the one of tilemerge_fixed_seed, whose games two builds compare
/// by their output alone.
inline constexpr std::uint64_t Shipped = 0x5EED'7115'3E26'0002;

/// SeedRandom seeds the generator with Seed from now on, and its calls are counted afresh.
void Use(std::uint64_t Seed);

/// How many times SeedRandom was called since the latest Use.
int Seedings();

} // namespace FixedSeed
