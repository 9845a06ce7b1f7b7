// SPDX-License-Identifier: MIT
#pragma once

#include <array>

#include "grid.h"

/// The field as it looks on screen: Rows[0] is the top row, each row read from left to right.
using FieldRows = std::array<std::array<Rules::Cell, Rules::FieldSize>, Rules::FieldSize>;

/// A cleared Grid holding Rows in its field.
inline Rules::Grid GridFromRows(const FieldRows& Rows) {
    Rules::Grid Field{};
    for (int Y = 1; Y <= Rules::FieldSize; ++Y) {
        for (int X = 1; X <= Rules::FieldSize; ++X) {
            Field[X][Y] = Rows[Y - 1][X - 1];
        }
    }
    return Field;
}

/// The field of a Grid as it looks on screen.
inline FieldRows RowsOf(const Rules::Grid& Field) {
    FieldRows Rows{};
    for (int Y = 1; Y <= Rules::FieldSize; ++Y) {
        for (int X = 1; X <= Rules::FieldSize; ++X) {
            Rows[Y - 1][X - 1] = Field[X][Y];
        }
    }
    return Rows;
}

/// A full field with 2 and 4 alternating like a chessboard: no move changes it.
inline constexpr FieldRows Chessboard = {{
    {2, 4, 2, 4},
    {4, 2, 4, 2},
    {2, 4, 2, 4},
    {4, 2, 4, 2},
}};
