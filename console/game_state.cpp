// SPDX-License-Identifier: MIT
#include "game_state.h"

// Defines the shared game state; StartGame sets Board, Score and QuitRequested again before the
// first key is read.
Rules::Grid Board{};
Rules::Grid SavedBoard{};
Rules::Score Score = 0;
bool QuitRequested = false;
ConsoleEvent InputEvent{};
