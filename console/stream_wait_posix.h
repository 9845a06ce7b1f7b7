// SPDX-License-Identifier: MIT
#pragma once

#include <csignal>

// The one wait of the program for a standard stream: for a key, or for room to write. It waits
// in pselect, not poll: macOS's poll answers POLLNVAL at once for a terminal ("poll() currently
// does not support devices"), so a program that waited there would spin at a whole core, while
// select and pselect wait on a terminal as on anything else on every POSIX system.

/// What a wait for a stream waits for.
enum class Readiness { Readable, Writable };

/// Waits until Stream (standard input, output or error) is Wanted, with the signal mask set to
/// Mask while it waits (nullptr: the mask as it is), and the mask of before put back as it ends.
/// Answers as pselect does: the count of streams ready, or -1 with errno, EINTR after a signal's
/// handler ran.
int WaitForStream(int Stream, Readiness Wanted, const sigset_t* Mask);
