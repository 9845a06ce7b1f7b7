// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "grid.h"

namespace Rules {

/// A field position: column X and row Y, each 1..4.
struct CellPosition {
    int X;
    int Y;
};

/// Seeds the run's one generator afresh from a fast-running clock mixed with the system's
/// random device, so that every run plays differently. Called once, before the first draw. The
/// platform layer defines it (console/seed_random.cpp); programs that need a repeatable game link
/// the fixed seed of the test support instead.
void SeedRandom();

/// Seeds the generator with a fixed value, for reproducible games in tests and benchmarks.
void SeedRandomWith(std::uint64_t Seed);

/// A uniformly distributed integer in 0..Bound-1, for Bound >= 1, without modulo bias.
int RandomBelow(int Bound);

/// A uniformly chosen empty field position. The field must not be full (see GridFull).
CellPosition PickEmptyCell(const Grid& Field);

/// The value of a new tile: 4 one time in ten, otherwise 2.
Cell NewTileValue();

/// Puts the two start tiles, both 2, on two different positions of a cleared field.
void PlaceStartTiles(Grid& Field);

} // namespace Rules
