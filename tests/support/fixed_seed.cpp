// SPDX-License-Identifier: MIT
#include "fixed_seed.h"

#include "tile_placement.h"

namespace {

std::uint64_t Seed = FixedSeed::Shipped;
int Calls = 0;

} // namespace

namespace FixedSeed {

void Use(std::uint64_t NewSeed) {
    Seed = NewSeed;
    Calls = 0;
}

int Seedings() {
    return Calls;
}

} // namespace FixedSeed

void Rules::SeedRandom() {
    ++Calls;
    Rules::SeedRandomWith(Seed);
}
