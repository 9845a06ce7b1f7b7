// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "grid.h"

// Fields for the rules benchmarks, the same for every run: a fixed seed.

namespace RandomFields {

/// A field of play: each position empty one time in three, otherwise a tile from 2 to 2048
/// with the small values the most common, as in a game under way.
inline Rules::Grid PlayingField(std::mt19937& Generator, bool Full) {
    std::uniform_int_distribution<int> Third(0, 2);
    std::uniform_int_distribution<int> Exponent(0, 10);
    Rules::Grid Field{};
    for (int X = 1; X <= Rules::FieldSize; ++X) {
        for (int Y = 1; Y <= Rules::FieldSize; ++Y) {
            if (!Full && Third(Generator) == 0) {
                continue;
            }
            // The smaller of two draws: 2 is the most common value, 2048 the rarest.
            const int First = Exponent(Generator);
            const int Second = Exponent(Generator);
            Field[X][Y] = Rules::Cell{2} << (First < Second ? First : Second);
        }
    }
    return Field;
}

/// Count fields with gaps (Full false) or with every position taken (Full true).
inline std::vector<Rules::Grid> MakeFields(std::size_t Count, bool Full, std::uint32_t Seed) {
    std::mt19937 Generator(Seed);
    std::vector<Rules::Grid> Fields;
    Fields.reserve(Count);
    for (std::size_t Index = 0; Index < Count; ++Index) {
        Fields.push_back(PlayingField(Generator, Full));
    }
    return Fields;
}

} // namespace RandomFields
