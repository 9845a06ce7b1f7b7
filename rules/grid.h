// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>

/// The game itself: the field, the moves and where new tiles come from. Nothing in here reads
/// keys or writes text; the console side hands a Grid in and shows what comes back.
namespace Rules {

/// One position of the field: 0 when empty, otherwise the tile's value, a power of two from 2.
using Cell = std::int32_t;

/// Columns and rows of the playing field. The Grid adds a ring of always-empty border cells
/// around it, so that every field position has four neighbours to compare with.
inline constexpr int FieldSize = 4;
inline constexpr int GridSize = FieldSize + 2;

/// The field, addressed [x][y]: x is the column (1 leftmost), y the row (1 top). Only x and y
/// in 1..4 are ever written; the border (x or y equal to 0 or 5) stays 0 once cleared.
using Grid = std::array<std::array<Cell, GridSize>, GridSize>;

/// The running total of all merged values.
using Score = std::int32_t;

/// A move: the arrow key's virtual-key code minus 36. Values outside 1..4 name no move.
enum Direction : std::int32_t { DirLeft = 1, DirUp = 2, DirRight = 3, DirDown = 4 };

/// Sets all 36 cells, border included, to 0.
void ClearGrid(Grid& Field);

/// True when the two grids differ in any of their 36 cells.
bool GridChanged(const Grid& Before, const Grid& After);

/// True when no field position is empty.
bool GridFull(const Grid& Field);

/// The end test: true while some move can still change the field, that is while a position is
/// empty or two orthogonally adjacent tiles hold the same value.
bool CanGoOn(const Grid& Field);

} // namespace Rules
