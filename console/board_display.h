// SPDX-License-Identifier: MIT
#pragma once

#include "grid.h"

/// Writes the score line and the framed field below everything written before: ten lines,
/// the score of the game state first. A tile's value is right-aligned in four columns; longer
/// values are written in full and widen their row.
void DrawBoard(const Rules::Grid& Field);
