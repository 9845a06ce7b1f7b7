// SPDX-License-Identifier: MIT
#pragma once

#include "console_event.h"
#include "grid.h"

// The state of the run's one game. It lives until the program exits; the game loop owns it,
// and the board display reads the score from here.

/// The live field.
extern Rules::Grid Board;
/// The copy of Board taken just before each move, to tell whether the move changed anything.
extern Rules::Grid SavedBoard;
/// The running total of merged values.
extern Rules::Score Score;
/// Set by the Q key, by the end test, or when input runs out; ends the key loop.
extern bool QuitRequested;
/// The one event of the latest read.
extern ConsoleEvent InputEvent;
