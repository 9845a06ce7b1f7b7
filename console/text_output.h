// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

// Lines of text to standard output. On a terminal every line shows the moment it is written;
// to a file or pipe lines are gathered and written out before every wait for input and at the
// end. A failed write ends the program with a report on standard error and exit status 1.

/// Prepares standard output: finds out whether it is a terminal and which character set the
/// text is written in.
void OpenTextOutput();

/// Writes Text and a line end (carriage return, line feed): a line of the game.
void WriteLine(std::u16string_view Text);

/// Writes Text and the line end of the system's own text: a line feed on POSIX systems, a
/// carriage return and line feed on Windows. For the help and the version, which people read
/// with the system's tools and scripts compare as they compare other programs' output.
void WriteInformationLine(std::u16string_view Text);

/// Writes out any lines still gathered.
void FlushOutput();
