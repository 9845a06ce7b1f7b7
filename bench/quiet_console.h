// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>

// The platform below the game loop for the turn benchmark: keys from an array, lines copied
// into a fixed buffer (so the output itself allocates nothing), and a seed chosen per game.
// Between two reads of a key lies exactly one turn, so the heap allocations are counted there.

namespace QuietConsole {

struct GameTally {
    /// Keys handled: every read key that the game acted on or ignored.
    std::uint64_t Turns = 0;
    std::uint64_t Lines = 0;
    /// Allocations from the start of the game to the first read (start line, first drawing).
    std::uint64_t StartAllocations = 0;
    /// Allocations in all turns, and in the turn that had the most.
    std::uint64_t TurnAllocations = 0;
    std::uint64_t MostInOneTurn = 0;
    /// Depends on every line written, so that the output cannot be left out.
    std::uint64_t Checksum = 0;
};

/// Sets up the next RunGame: it reads Keys and then the end of input, and seeds its generator
/// with Seed. Keys must outlive the game.
void StartGame(std::span<const std::uint16_t> Keys, std::uint64_t Seed);

/// What the game since StartGame did.
const GameTally& Tally();

} // namespace QuietConsole
