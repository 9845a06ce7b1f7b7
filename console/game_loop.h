// SPDX-License-Identifier: MIT
#pragma once

/// Plays the run's one game: the start line and first drawing, then one turn for every arrow
/// key until the Q key, the end of input, or a field on which no move is left; then waits for
/// Enter. A resume during play draws the field again. Returns when the program is to end with
/// status 0.
void RunGame();
