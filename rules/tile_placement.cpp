// SPDX-License-Identifier: MIT
#include "tile_placement.h"

#include <array>
#include <random>

namespace Rules {
namespace {

/// The one generator of the run. Its output sequence is fixed by the language standard, so a
/// given seed plays the same game with every compiler and library. Filling its first state
/// throws nothing, and SeedRandom or SeedRandomWith seeds it before the first draw.
// NOLINTNEXTLINE(cert-err58-cpp,cert-msc51-cpp)
std::mt19937_64 Generator;

} // namespace

void SeedRandomWith(std::uint64_t Seed) {
    Generator.seed(Seed);
}

int RandomBelow(int Bound) {
    const auto Range = static_cast<std::uint64_t>(Bound);
    // Draws below 2^64 mod Range are rejected, so every result is backed by the same number of
    // generator values; a plain modulo would favour the small results.
    const std::uint64_t Rejected = (0 - Range) % Range;
    std::uint64_t Draw = Generator();
    while (Draw < Rejected) {
        Draw = Generator();
    }
    return static_cast<int>(Draw % Range);
}

CellPosition PickEmptyCell(const Grid& Field) {
    for (;;) {
        const int X = 1 + RandomBelow(FieldSize);
        const int Y = 1 + RandomBelow(FieldSize);
        if (Field[X][Y] == 0) {
            return {X, Y};
        }
    }
}

Cell NewTileValue() {
    return RandomBelow(10) == 0 ? 4 : 2;
}

void PlaceStartTiles(Grid& Field) {
    // The field is empty, so the first tile may go anywhere without a look.
    const int X = 1 + RandomBelow(FieldSize);
    const int Y = 1 + RandomBelow(FieldSize);
    Field[X][Y] = 2;
    const CellPosition Second = PickEmptyCell(Field);
    Field[Second.X][Second.Y] = 2;
}

} // namespace Rules
