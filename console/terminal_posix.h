// SPDX-License-Identifier: MIT
#pragma once

// The terminal on standard input while the game runs. Every termios call and signal handler of
// the program lives behind these three routines.

/// If standard input is a terminal: saves its settings, arranges that they come back on every
/// way out (including Ctrl+C, SIGTERM, SIGHUP and SIGQUIT, after which the program ends by that
/// same signal, and Ctrl+Z, after which the game mode returns with the program), and switches
/// to the game mode: no echo, one key at a time, Ctrl+Q and Ctrl+S passed through as keys,
/// Ctrl+C and Ctrl+Z still signals. Anything else on standard input is left alone.
void EnterGameMode();

/// Puts the saved settings back for good.
void LeaveGameMode();

/// Puts the saved settings back, if there are any. Safe to call at any time, repeatedly, and
/// from a signal handler.
void RestoreTerminal();
