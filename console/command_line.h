// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

// The program's arguments. It takes only the options that ask about the program itself; without
// arguments it plays.

/// What the arguments ask the program to do.
enum class CommandLineAction {
    Play,
    ShowHelp,
    ShowVersion,
    /// An argument the program does not take.
    UsageError,
};

struct CommandLine {
    CommandLineAction Action = CommandLineAction::Play;
    /// For a usage error, the first argument the program does not take.
    std::string_view Offending;
    /// Whether that argument came after "--", where even a known option is no option.
    bool AfterEndOfOptions = false;
};

/// Reads main's arguments, the program's name first. --help and -h ask for the help (and so does
/// /? on Windows), --version for the version; "--" ends the options, as with other programs, and
/// any argument after it is one the program does not take. When every argument is one the
/// program takes, the first decides; none plays.
CommandLine ReadCommandLine(int ArgumentCount, const char* const* Arguments);

/// Carries out a command line that does not play: writes the help or the version to standard
/// output, or the report of a usage error to standard error, a line that names the argument (an
/// unknown option, or after "--" and where it is no option an unexpected argument) and a line
/// that points to the help. Answers the program's exit status: 0, or 2 for a usage error.
/// A failed write ends the program with a report and status 1.
int AnswerCommandLine(const CommandLine& Line);
