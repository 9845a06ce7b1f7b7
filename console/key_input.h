// SPDX-License-Identifier: MIT
#pragma once

#include "game_state.h"

// Key presses from standard input, one event per read. A console delivers real key events; a
// terminal, pipe or file delivers bytes, which are decoded into the key presses they stand for.

/// Takes hold of standard input. On a terminal this saves its settings and switches it to the
/// game's mode: keys arrive one at a time and are not echoed.
void OpenKeyInput();

/// Waits for the next input event and stores it in Event. Answers false when input has ended.
/// A failed read ends the program with a report and exit status 1.
bool ReadInputEvent(ConsoleEvent& Event);

/// Gives standard input back as it was found, so that the player sees what they type.
void CloseKeyInput();

/// Waits for one line (Enter) or the end of input; the text is thrown away. A failed read ends
/// the program with a report and exit status 1.
void ReadFinalLine();
