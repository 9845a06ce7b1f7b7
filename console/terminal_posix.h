// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

// The terminal on standard input while the game runs. Every termios call and signal handler of
// the program lives behind these routines.
//
// The terminal belongs to whichever process group is its foreground. The program changes it
// only from there: started in the background it stops at its first change, as every terminal
// program does, until the shell brings it to the foreground. Every later change, the settings
// given back included, is made only while the program is in the foreground, so that it never
// overwrites what another program runs with, and never stops the program: not inside a signal
// handler, where a stop would keep the signals that end the program from ending it, and not on
// any way out.

/// If standard input is a terminal: once the program is in the terminal's foreground, saves
/// its settings, arranges that they come back on every way out (including Ctrl+C, SIGTERM,
/// SIGHUP and SIGQUIT, after which the program ends by that same signal, and Ctrl+Z, after
/// which the game mode returns with the program), and switches to the game mode: no echo, one
/// key at a time, Ctrl+Q and Ctrl+S passed through as keys, Ctrl+C and Ctrl+Z still signals.
/// Answers whether standard input is a terminal; anything else is left alone.
bool EnterGameMode();

/// The end-of-file character (normally Ctrl+D) of the settings found on the terminal, if they
/// have one. In the game mode it reaches the program as a plain byte.
std::optional<unsigned char> TerminalEndOfFile();

/// Waits until standard input has something to read, or the program has come back to the
/// terminal's foreground after the terminal was another's: continued after a stop (Ctrl+Z, or a
/// stop it could not see after which the terminal holds other settings). Answers true for such
/// a return, once for each, and false when input is there or the program is in the background,
/// where the read that follows stops it. Returns that came before the call count too.
bool WaitForInputOrReturn();

/// Puts the saved settings back for good: from now on nothing brings the game mode back. Safe
/// to call at any time and repeatedly.
void LeaveGameMode();
