// SPDX-License-Identifier: MIT
#include "tile_placement.h"

// The seed of tilemerge_fixed_seed, the program as it ships but for this: every run of a key
// stream plays the same game, so that two builds can be compared by their output alone.

void Rules::SeedRandom() {
    Rules::SeedRandomWith(0x5EED'7115'3E26'0002);
}
