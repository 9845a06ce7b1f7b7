// SPDX-License-Identifier: MIT
#include "command_line.h"

#include <array>
#include <cstddef>
#include <span>

#include "failure.h"
#include "text_output.h"

namespace {

#ifdef _WIN32
/// Windows programs answer /? with their help too, and list it with the other ways to ask.
constexpr std::array<std::string_view, 3> HelpOptions = {"--help", "-h", "/?"};
constexpr std::u16string_view UsageLine = u"Usage: tilemerge [-h | --help | /? | --version] [--]";
constexpr std::u16string_view HelpOptionsLine = u"  -h, --help, /?      show this help and exit";
// A console reads the final line in its own mode, and has no quit character.
constexpr std::u16string_view EnterKeysLine =
    u"  Enter               after the game: leave the program";
constexpr std::u16string_view LeaveKeysLine = u"  Ctrl+C              leave at once";
#else
constexpr std::array<std::string_view, 2> HelpOptions = {"--help", "-h"};
constexpr std::u16string_view UsageLine = u"Usage: tilemerge [-h | --help | --version] [--]";
constexpr std::u16string_view HelpOptionsLine = u"  -h, --help          show this help and exit";
/// The terminal's end-of-file character, and its quit character, which ends the program by
/// SIGQUIT.
constexpr std::u16string_view EnterKeysLine =
    u"  Enter, Ctrl+D       after the game: leave the program";
constexpr std::u16string_view LeaveKeysLine = u"  Ctrl+C, Ctrl+\\      leave at once";
#endif

constexpr std::string_view VersionOption = "--version";
constexpr std::string_view EndOfOptions = "--";

/// The help: what the game is, its keys, options and exit statuses, and where to read more. The
/// lines fit a terminal 80 columns wide, and the whole of it one 24 lines high.
constexpr std::array<std::u16string_view, 23> HelpLines = {
    UsageLine,
    u"A puzzle game for the terminal. The arrow keys slide all tiles of a 4x4 field",
    u"toward that edge; two tiles of the same value that meet merge into one of",
    u"twice the value, which is added to the score. No move left ends the game.",
    u"",
    u"Keys:",
    u"  Left Up Right Down  slide the tiles (with Shift, Ctrl or Alt too)",
    u"  q, Q, Ctrl+Q        stop the game",
    EnterKeysLine,
    LeaveKeysLine,
    u"  Ctrl+Z              suspend, where the shell has job control; fg resumes",
    u"",
    u"Options:",
    HelpOptionsLine,
    u"      --version       show the version and exit",
    u"",
    u"Exit status:",
    u"  0      the game is over and Enter came, or the input ended",
    u"  1      a read of standard input or a write to standard output failed",
    u"  2      an argument the program does not take",
    u"  128+N  ended by signal N, on POSIX systems: 130 Ctrl+C, 131 Ctrl+\\, 143 kill",
    u"",
    u"More in the manual page: man 6 tilemerge (on Windows, in README.txt).",
};

constexpr std::u16string_view VersionLine = u"tilemerge " TILEMERGE_VERSION;

/// What a single argument asks for, or UsageError.
CommandLineAction ActionOf(std::string_view Argument) {
    for (const std::string_view Help : HelpOptions) {
        if (Argument == Help) {
            return CommandLineAction::ShowHelp;
        }
    }
    return Argument == VersionOption ? CommandLineAction::ShowVersion
                                     : CommandLineAction::UsageError;
}

/// The most bytes of an argument the report shows: an argument as long as a whole command line
/// is cut short, with "..." after it.
constexpr std::size_t ShownArgumentBytes = 120;
/// Room for the longest report line.
constexpr std::size_t ReportCapacity = 200;

/// The first line of the report of a usage error, built in place.
struct ReportLine {
    std::array<char, ReportCapacity> Bytes{};
    std::size_t Length = 0;

    void Append(std::string_view Text) {
        for (const char Byte : Text) {
            Bytes[Length++] = Byte;
        }
    }
};

/// Whether Byte is a control character, which would end the line or steer the terminal.
bool IsControl(char Byte) {
    const auto Code = static_cast<unsigned char>(Byte);
    constexpr unsigned char FirstPrintable = 0x20;
    constexpr unsigned char Delete = 0x7F;
    return Code < FirstPrintable || Code == Delete;
}

/// Whether Byte continues a UTF-8 character, so that cutting before it would split one.
bool IsContinuation(char Byte) {
    constexpr unsigned char ContinuationMask = 0xC0;
    constexpr unsigned char ContinuationMark = 0x80;
    return (static_cast<unsigned char>(Byte) & ContinuationMask) == ContinuationMark;
}

/// Appends Argument as the report shows it: control characters as '?', so that the report stays
/// one line of plain text, and cut short between two characters where it is long.
void AppendShown(ReportLine& Line, std::string_view Argument) {
    std::size_t Shown = Argument.size();
    if (Shown > ShownArgumentBytes) {
        Shown = ShownArgumentBytes;
        while (Shown > 0 && IsContinuation(Argument[Shown])) {
            --Shown;
        }
    }
    for (const char Byte : Argument.substr(0, Shown)) {
        Line.Append(IsControl(Byte) ? "?" : std::string_view(&Byte, 1));
    }
    if (Shown < Argument.size()) {
        Line.Append("...");
    }
}

void ReportUsageError(std::string_view Argument, bool AfterEndOfOptions) {
    const bool LooksLikeAnOption =
        !AfterEndOfOptions && Argument.size() > 1 && Argument.front() == '-';
    ReportLine Line;
    Line.Append(LooksLikeAnOption ? "tilemerge: unknown option '"
                                  : "tilemerge: unexpected argument '");
    AppendShown(Line, Argument);
    Line.Append("'");
    WriteErrorLine(std::string_view(Line.Bytes.data(), Line.Length));
    WriteErrorLine("Try 'tilemerge --help'.");
}

} // namespace

CommandLine ReadCommandLine(int ArgumentCount, const char* const* Arguments) {
    CommandLine Line;
    bool OptionsEnded = false;
    const auto Count = static_cast<std::size_t>(ArgumentCount > 0 ? ArgumentCount : 0);
    for (const std::string_view Argument : std::span(Arguments, Count).subspan(Count > 0 ? 1 : 0)) {
        if (!OptionsEnded && Argument == EndOfOptions) {
            OptionsEnded = true;
            continue;
        }
        const CommandLineAction Action =
            OptionsEnded ? CommandLineAction::UsageError : ActionOf(Argument);
        if (Action == CommandLineAction::UsageError) {
            return {Action, Argument, OptionsEnded};
        }
        if (Line.Action == CommandLineAction::Play) {
            Line.Action = Action;
        }
    }
    return Line;
}

int AnswerCommandLine(const CommandLine& Line) {
    switch (Line.Action) {
    case CommandLineAction::ShowHelp:
        for (const std::u16string_view Text : HelpLines) {
            WriteInformationLine(Text);
        }
        break;
    case CommandLineAction::ShowVersion:
        WriteInformationLine(VersionLine);
        break;
    case CommandLineAction::UsageError:
        ReportUsageError(Line.Offending, Line.AfterEndOfOptions);
        return 2;
    case CommandLineAction::Play:
        break;
    }
    FlushOutput();
    return 0;
}
