// SPDX-License-Identifier: MIT
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "grid.h"
#include "random_fields.h"
#include "slide_and_merge.h"

// The driver for counting the instructions of one move under callgrind
// (bench/count-instructions): every field of a fixed set moved in all four directions, each
// from a fresh copy. Given "--no-move" it does all the same work but the moves, so that the
// difference between two counted runs is the moves alone.

namespace {

constexpr std::array<Rules::Direction, 4> Directions = {Rules::DirLeft, Rules::DirUp,
                                                        Rules::DirRight, Rules::DirDown};

} // namespace

int main(int ArgumentCount, char** Arguments) {
    const std::size_t Count = ArgumentCount > 1 ? std::strtoul(Arguments[1], nullptr, 10) : 10000;
    const bool Move = ArgumentCount <= 2 || std::strcmp(Arguments[2], "--no-move") != 0;
    const std::vector<Rules::Grid> Fields = RandomFields::MakeFields(Count, false, 1);
    Rules::Score Total = 0;
    long long Tiles = 0;
    for (const Rules::Grid& Start : Fields) {
        for (const Rules::Direction Dir : Directions) {
            Rules::Grid Field = Start;
            if (Move) {
                Rules::SlideAndMerge(Field, Total, Dir);
            }
            if (Field[1][1] != 0) {
                ++Tiles;
            }
        }
    }
    // Printed so that no move can be left out as unused.
    std::printf("moves %zu score %d corner tiles %lld\n", Move ? Count * Directions.size() : 0,
                Total, Tiles);
    return 0;
}
