#include "tile_placement.h"

#include <chrono>
#include <random>

namespace Rules {
namespace {

/// The one generator of the run. Its output sequence is fixed by the language standard, so a
/// given seed plays the same game with every compiler and library.
std::mt19937_64 Generator;

/// Another 64 bits from the system's random device, or 0 where it has none to give.
std::uint64_t RandomDeviceBits() {
    try {
        std::random_device Device;
        return (std::uint64_t{Device()} << 32) ^ Device();
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace

void SeedRandom() {
    const auto Ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    SeedRandomWith(static_cast<std::uint64_t>(Ticks) ^ RandomDeviceBits());
}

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
