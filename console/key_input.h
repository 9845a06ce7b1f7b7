// SPDX-License-Identifier: MIT
#pragma once

#include "console_event.h"

// Key presses from standard input, one event per read. A console delivers real key events; a
// terminal, pipe or file delivers bytes, which are decoded into the key presses they stand for.

/// Takes hold of standard input. On a terminal this saves its settings and switches it to the
/// game's mode until CloseKeyInput: keys arrive one at a time and are not echoed.
void OpenKeyInput();

/// Waits for the next input event and stores it in Event. Answers false when input has ended.
/// A failed read ends the program with a report and exit status 1. Where standard input and
/// output are a POSIX terminal, a return to its foreground after the terminal was another's is
/// an event too (Resumed); ReadFinalLine waits on through one.
bool ReadInputEvent(ConsoleEvent& Event);

/// Waits for Enter or the end of input; whatever comes before is thrown away. A console reads
/// a line in its own mode. A terminal stays in the game's mode, so that keys show nothing, and
/// its end-of-file character (Ctrl+D) ends the wait too; a return to its foreground draws
/// nothing, as the game is over and its last drawing, or the end line, is the last word. A pipe
/// or file is read up to a line feed. A failed read ends the program with a report and exit
/// status 1.
void ReadFinalLine();

/// Gives standard input back as it was found, once the program is done with it.
void CloseKeyInput();
