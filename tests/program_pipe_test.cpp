// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <sys/wait.h>

#include "output_check.h"
#include "program_runner.h"

// The program with no terminal: keys from a pipe or a file, output to a pipe or a device, and
// the failures of either side. With TILEMERGE_TEST_COMMAND set these run that command instead,
// such as the Windows build under Wine; run them alone with --gtest_filter=ProgramPipes*.

namespace {

using ProgramRunner::PipeResult;
using ProgramRunner::PipeRun;
using ProgramRunner::PipeSignalStart;

/// Stands for a whole frame line, all thirteen characters, in a character set without
/// box-drawing characters.
constexpr std::string_view QuestionFrame = "?????????????";

/// Lines read back with their frame in UTF-8: a line of question marks where a frame line
/// belongs is taken for that frame line, and in a row line every '?' for a bar. Rows hold
/// only digits and spaces besides their bars, so nothing else is changed.
std::vector<std::string> WithUtf8Frame(std::vector<std::string> Lines) {
    int LineOfDrawing = -1; // 0 for the score line
    for (std::string& Line : Lines) {
        if (Line.rfind(OutputCheck::ScorePrefix, 0) == 0) {
            LineOfDrawing = 0;
            continue;
        }
        if (LineOfDrawing < 0) {
            continue;
        }
        ++LineOfDrawing;
        if (Line == QuestionFrame) {
            Line = LineOfDrawing == 1   ? OutputCheck::TopFrame
                   : LineOfDrawing == 9 ? OutputCheck::BottomFrame
                                        : OutputCheck::RowSeparator;
        } else if (LineOfDrawing % 2 == 0 && Line.rfind('?', 0) == 0) {
            std::string Row;
            for (const char Char : Line) {
                Row += Char == '?' ? std::string(OutputCheck::Bar) : std::string(1, Char);
            }
            Line = Row;
        }
        if (LineOfDrawing == 9) {
            LineOfDrawing = -1;
        }
    }
    return Lines;
}

/// The lines of Output, each ending in CR LF. The Windows build writes in its ANSI code page,
/// in which box-drawing characters are '?': for a test command that form is taken as well.
std::vector<std::string> OutputLines(const std::string& Output) {
    std::string Rest;
    std::vector<std::string> Lines = ProgramRunner::SplitLines(Output, Rest);
    EXPECT_EQ(Rest, "") << "the output does not end with CR LF";
    return ProgramRunner::UsingTestCommand() ? WithUtf8Frame(Lines) : Lines;
}

std::string Describe(const PipeResult& Result) {
    return ProgramRunner::DescribeStatus(Result.Status) + "\nstandard error: " + Result.Errors +
           "\nstandard output:\n" + Result.Output;
}

bool ExitedWith(const PipeResult& Result, int Code) {
    return Result.Status != ProgramRunner::NoStatus && WIFEXITED(Result.Status) &&
           WEXITSTATUS(Result.Status) == Code;
}

/// Whether Errors is the one line of report of a failure: the program's name, what failed, and
/// the system's reason for Error as strerror words it. The Windows build words the reason as
/// its own system does, so for a test command the reason need only be there.
testing::AssertionResult IsReport(const std::string& Errors, std::string_view WhatFailed,
                                  int Error) {
    const std::string Start = "tilemerge: " + std::string(WhatFailed) + ": ";
    if (!ProgramRunner::UsingTestCommand()) {
        const std::string Expected = Start + std::strerror(Error) + "\n";
        if (Errors == Expected) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure()
               << "standard error holds \"" << Errors << "\", not \"" << Expected << "\"";
    }
    const std::size_t End = Errors.find('\n');
    const bool Reason = Errors.find_first_not_of("\r\n", Start.size()) < End;
    if (Errors.rfind(Start, 0) == 0 && Reason && End + 1 == Errors.size()) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "standard error holds \"" << Errors
                                       << "\", not one line of \"" << Start << "\" and a reason";
}

constexpr std::string_view WriteFailed = "cannot write to standard output";
constexpr std::string_view ReadFailed = "cannot read standard input";

/// Arrow Index of left, right, up, down, over and over. Of a left and a right after it at
/// least one moves any field that has room, so the game goes on changing.
std::string_view Arrow(int Index) {
    static constexpr std::array<std::string_view, 4> Cycle = {"\x1b[D", "\x1b[C", "\x1b[A",
                                                              "\x1b[B"};
    return Cycle[static_cast<std::size_t>(Index) % Cycle.size()];
}

/// The first Count arrows of that order.
std::string Arrows(int Count) {
    std::string Keys;
    for (int Index = 0; Index < Count; ++Index) {
        Keys += Arrow(Index);
    }
    return Keys;
}

/// The run's output taken apart and judged as a whole game; records a failure for a fault.
ProgramRunner::DrawingReport JudgedGame(const PipeResult& Result) {
    ProgramRunner::DrawingReport Report = ProgramRunner::CheckDrawings(OutputLines(Result.Output));
    EXPECT_EQ(Report.Fault, "") << Result.Output;
    return Report;
}

TEST(ProgramPipes, EmptyInputGivesTheStartLineAndOneDrawing) {
    PipeRun Run;
    Run.InputPath = "/dev/null";
    const PipeResult Result = ProgramRunner::RunOnPipes(Run);
    ASSERT_TRUE(ExitedWith(Result, 0)) << Describe(Result);
    EXPECT_EQ(Result.Errors, "");
    const std::vector<std::string> Lines = OutputLines(Result.Output);
    EXPECT_EQ(Lines.size(), 11U) << Result.Output;
    const ProgramRunner::DrawingReport Report = ProgramRunner::CheckDrawings(Lines);
    EXPECT_EQ(Report.Fault, "") << Result.Output;
    EXPECT_EQ(Report.Drawings, 1);
}

/// Thousands of arrow keys in the forms terminals send them, in a fixed order: far more moves
/// than any game lasts, so the game ends with the end line.
std::string LongPlayKeys() {
    static constexpr std::array<std::string_view, 12> Forms = {
        "\x1b[A", "\x1b[B", "\x1b[C",    "\x1b[D",    "\x1bOA",    "\x1bOB",
        "\x1bOC", "\x1bOD", "\x1b[1;2A", "\x1b[1;5B", "\x1b[1;3C", "\x1b\x1b[D"};
    std::minstd_rand Generator(2024); // NOLINT(cert-msc51-cpp): the same keys in every run
    std::uniform_int_distribution<std::size_t> Pick(0, Forms.size() - 1);
    std::string Keys;
    for (int Count = 0; Count < 6000; ++Count) {
        Keys += Forms[Pick(Generator)];
    }
    return Keys;
}

std::string LongPlay() {
    return LongPlayKeys() + "\n";
}

struct Script {
    const char* Name;
    std::string Input;
    int FewestDrawings;
    int MostDrawings;
    bool EndLine;
};

/// Names the case in the test list, in place of the bytes of the struct.
void PrintTo(const Script& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class ScriptedKeys : public ::testing::TestWithParam<Script> {};

TEST_P(ScriptedKeys, GiveWholeDrawingsAndExitZero) {
    PipeRun Run;
    Run.Input = GetParam().Input;
    const PipeResult Result = ProgramRunner::RunOnPipes(Run);
    ASSERT_TRUE(ExitedWith(Result, 0)) << Describe(Result);
    EXPECT_EQ(Result.Errors, "");
    const ProgramRunner::DrawingReport Report =
        ProgramRunner::CheckDrawings(OutputLines(Result.Output));
    EXPECT_EQ(Report.Fault, "") << Result.Output;
    EXPECT_GE(Report.Drawings, GetParam().FewestDrawings);
    EXPECT_LE(Report.Drawings, GetParam().MostDrawings);
    EXPECT_EQ(Report.EndLine, GetParam().EndLine);
}

// Of the four arrows at least one moves a field of two tiles.
INSTANTIATE_TEST_SUITE_P(
    ProgramPipes, ScriptedKeys,
    ::testing::Values(Script{"RightUpQuit", "\x1b[C\x1b[Aq\n", 1, 3, false},
                      Script{"KeysAfterQuitAreNotMoves", "q\x1b[C\x1b[A\x1b[D\x1b[B\n", 1, 1,
                             false},
                      Script{"EndOfInputActsAsQuit", "\x1b[C\x1b[A\x1b[D\x1b[B", 2, 5, false},
                      Script{"LongPlayEndsWithTheEndLine", LongPlay(), 2, 6001, true}),
    [](const ::testing::TestParamInfo<Script>& Info) { return std::string(Info.param.Name); });

// ---- Options ---------------------------------------------------------------------------------
// An option is answered at once: the game does not start and standard input is not read. The
// help and the version end their lines as the system's own tools do, a line feed on POSIX
// systems and CR LF on Windows, so that scripts can compare them and grep can read them.

/// The line end of the system the program under test runs on.
std::string SystemLineEnd() {
    return ProgramRunner::UsingTestCommand() ? "\r\n" : "\n";
}

/// A short game, which must stay unread.
constexpr std::string_view UnreadKeys = "\x1b[C\x1b[Aq\n";

PipeResult RunWithArguments(const std::vector<std::string>& Arguments) {
    PipeRun Run;
    Run.Arguments = Arguments;
    Run.Input = UnreadKeys;
    return ProgramRunner::RunOnPipes(Run);
}

struct OptionCase {
    const char* Name;
    std::vector<std::string> Arguments;
    /// Whether the system the program runs on takes the option: /? only on Windows.
    bool WindowsOnly = false;
};

void PrintTo(const OptionCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class HelpOptions : public ::testing::TestWithParam<OptionCase> {};

TEST_P(HelpOptions, PrintTheHelpInTheSystemsLinesAndReadNothing) {
    if (GetParam().WindowsOnly && !ProgramRunner::UsingTestCommand()) {
        GTEST_SKIP() << "a Windows option";
    }
    const PipeResult Result = RunWithArguments(GetParam().Arguments);
    ASSERT_TRUE(ExitedWith(Result, 0)) << Describe(Result);
    EXPECT_EQ(Result.Errors, "");
    EXPECT_EQ(Result.InputLeft, UnreadKeys.size()) << "standard input was read";
    const std::string LineEnd = SystemLineEnd();
    // The usage line's words are the in-process tests' to check; on Windows it names /? too.
    EXPECT_EQ(Result.Output.rfind("Usage: tilemerge [", 0), 0U) << Result.Output;
    EXPECT_TRUE(Result.Output.ends_with("man 6 tilemerge (on Windows, in README.txt)." + LineEnd))
        << Result.Output;
    // Every line feed comes with the carriage return of the system's line end, and no other.
    const auto CarriageReturns = std::count(Result.Output.begin(), Result.Output.end(), '\r');
    const auto LineFeeds = std::count(Result.Output.begin(), Result.Output.end(), '\n');
    EXPECT_EQ(CarriageReturns, LineEnd.size() == 2 ? LineFeeds : 0) << Result.Output;
}

INSTANTIATE_TEST_SUITE_P(ProgramPipes, HelpOptions,
                         ::testing::Values(OptionCase{"LongHelp", {"--help"}},
                                           OptionCase{"ShortHelp", {"-h"}},
                                           OptionCase{"HelpBeforeVersion", {"--help", "--version"}},
                                           OptionCase{"SlashQuestion", {"/?"}, true}),
                         [](const ::testing::TestParamInfo<OptionCase>& Info) {
                             return std::string(Info.param.Name);
                         });

TEST(ProgramPipes, VersionPrintsTheProjectsVersionAndReadsNothing) {
    const PipeResult Result = RunWithArguments({"--version"});
    ASSERT_TRUE(ExitedWith(Result, 0)) << Describe(Result);
    EXPECT_EQ(Result.Output, "tilemerge " TILEMERGE_VERSION + SystemLineEnd());
    EXPECT_EQ(Result.Errors, "");
    EXPECT_EQ(Result.InputLeft, UnreadKeys.size()) << "standard input was read";
}

struct UsageCase {
    const char* Name;
    std::vector<std::string> Arguments;
    const char* Report;
    bool PosixOnly = false;
};

void PrintTo(const UsageCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class UsageErrors : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrors, ReportTheArgumentOnStandardErrorWithStatus2AndReadNothing) {
    if (GetParam().PosixOnly && ProgramRunner::UsingTestCommand()) {
        GTEST_SKIP() << "the Windows build takes this argument";
    }
    const PipeResult Result = RunWithArguments(GetParam().Arguments);
    ASSERT_TRUE(ExitedWith(Result, 2)) << Describe(Result);
    const std::string LineEnd = SystemLineEnd();
    EXPECT_EQ(Result.Errors, GetParam().Report + LineEnd + "Try 'tilemerge --help'." + LineEnd);
    EXPECT_EQ(Result.Output, "");
    EXPECT_EQ(Result.InputLeft, UnreadKeys.size()) << "standard input was read";
}

INSTANTIATE_TEST_SUITE_P(
    ProgramPipes, UsageErrors,
    ::testing::Values(
        UsageCase{"UnknownOption", {"--bogus"}, "tilemerge: unknown option '--bogus'"},
        UsageCase{"Operand", {"game.txt"}, "tilemerge: unexpected argument 'game.txt'"},
        UsageCase{"OperandAfterAnOption", {"--version", "x"}, "tilemerge: unexpected argument 'x'"},
        UsageCase{
            "HelpAfterEndOfOptions", {"--", "--help"}, "tilemerge: unexpected argument '--help'"},
        UsageCase{"SlashQuestion", {"/?"}, "tilemerge: unexpected argument '/?'", true}),
    [](const ::testing::TestParamInfo<UsageCase>& Info) { return std::string(Info.param.Name); });

// The end of the options and nothing after it: the game as without arguments.
TEST(ProgramPipes, EndOfOptionsAlonePlays) {
    const PipeResult Result = RunWithArguments({"--"});
    ASSERT_TRUE(ExitedWith(Result, 0)) << Describe(Result);
    EXPECT_EQ(Result.Errors, "");
    EXPECT_GE(JudgedGame(Result).Drawings, 1);
    EXPECT_EQ(Result.InputLeft, 0U);
}

TEST(ProgramPipes, AHelpThatCannotBeWrittenEndsWithAReportAndStatusOne) {
    PipeRun Run;
    Run.Arguments = {"--help"};
    Run.InputPath = "/dev/null";
    Run.OutputPath = "/dev/full";
    const PipeResult Result = ProgramRunner::RunOnPipes(Run);
    EXPECT_TRUE(ExitedWith(Result, 1)) << Describe(Result);
    EXPECT_TRUE(IsReport(Result.Errors, WriteFailed, ENOSPC));
}

// ---- Waiting for the player ----------------------------------------------------------------

// A script that waits for each drawing before it sends the next key gets it: the drawings are
// written out before the program waits, not when it exits. A program that held them back
// would wait for keys that never come, until the test gives up.
TEST(ProgramPipes, ShowsEachDrawingBeforeItWaitsForTheNextKey) {
    PipeRun Run;
    Run.LaterInput = {{Arrows(2), 11}, {"q\n", 21}};
    const PipeResult Result = ProgramRunner::RunOnPipes(Run);
    ASSERT_TRUE(ExitedWith(Result, 0)) << Describe(Result);
    EXPECT_GE(JudgedGame(Result).Drawings, 2);
}

struct FinalLineCase {
    const char* Name;
    /// Keys after which the key loop is over: Q, or a game played to its end.
    std::string Keys;
    bool EndLine;
};

void PrintTo(const FinalLineCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class FinalLine : public testing::TestWithParam<FinalLineCase> {};

// After the key loop the program reads on to the end of the line, Enter, and then exits
// without reading the lines after it. Bytes it leaves in the pipe are counted when it has
// ended: the whole next line left means it did not wait for Enter, none left that it read on
// to the end of input. The line holds a carriage return, which is Enter at a terminal only:
// from a pipe or a file the line ends at its line feed, so that whatever reads on after the
// program, as in (tilemerge; cat) < file, starts after that line.
TEST_P(FinalLine, IsReadUpToItsLineFeedBeforeTheProgramExits) {
    const std::string Tail = std::string(3000, 'y') + "\n";
    PipeRun Run;
    Run.Input =
        GetParam().Keys + std::string(3000, 'x') + "\r" + std::string(3000, 'x') + "\n" + Tail;
    const PipeResult Result = ProgramRunner::RunOnPipes(Run);
    ASSERT_TRUE(ExitedWith(Result, 0)) << Describe(Result);
    ASSERT_EQ(JudgedGame(Result).EndLine, GetParam().EndLine);
    EXPECT_GT(Result.InputLeft, 0U) << "read on past the line feed to the end of input";
    EXPECT_LE(Result.InputLeft, Tail.size()) << "exited before the line feed";
}

INSTANTIATE_TEST_SUITE_P(ProgramPipes, FinalLine,
                         testing::Values(FinalLineCase{"AfterQ", Arrows(2) + "q", false},
                                         FinalLineCase{"AfterTheEndLine", LongPlayKeys(), true}),
                         [](const testing::TestParamInfo<FinalLineCase>& Info) {
                             return std::string(Info.param.Name);
                         });

// The generator is seeded afresh for every run: the same keys play a different game each time.
// Two games alike would need the same two start tiles and the same new tile after each of up
// to forty moves.
TEST(ProgramPipes, EveryRunPlaysADifferentGame) {
    PipeRun Run;
    Run.Input = Arrows(40) + "q\n";
    std::set<std::string> Games;
    for (int Count = 0; Count < 5; ++Count) {
        const PipeResult Result = ProgramRunner::RunOnPipes(Run);
        ASSERT_TRUE(ExitedWith(Result, 0)) << Describe(Result);
        Games.insert(Result.Output);
    }
    EXPECT_EQ(Games.size(), 5U);
}

#ifdef TILEMERGE_FROZEN_CLOCK
constexpr const char* FrozenClock = TILEMERGE_FROZEN_CLOCK;
#else
constexpr const char* FrozenClock = nullptr;
#endif

// The clock is not all there is to the seed: with every clock standing still at the same moment,
// the system's random bits still make each game another.
TEST(ProgramPipes, WithTheClockFrozenEveryRunStillPlaysADifferentGame) {
    if (FrozenClock == nullptr || ProgramRunner::UsingTestCommand()) {
        GTEST_SKIP() << "the built program of a native build only, with a library preloaded";
    }
    PipeRun Run;
    Run.Input = Arrows(40) + "q\n";
    Run.Environment = ProgramRunner::Preloading(FrozenClock);
    Run.Environment.emplace_back("LANG=C");
    std::set<std::string> Games;
    for (int Count = 0; Count < 3; ++Count) {
        const PipeResult Result = ProgramRunner::RunOnPipes(Run);
        ASSERT_TRUE(ExitedWith(Result, 0)) << Describe(Result);
        Games.insert(Result.Output);
    }
    EXPECT_EQ(Games.size(), 3U);
}

// ---- Streams left non-blocking ----------------------------------------------------------------
// Whoever starts the program may hand it a stream set O_NONBLOCK. Then a read finds no key yet,
// or a write finds no room, and the program has to wait for the stream to be ready:
// a program that tried again at once would spin. Spinning shows in the read or write calls the
// system counts for the program; they are held against a run of the same script on blocking
// streams, which needs one call where the non-blocking one needs two: one that finds nothing,
// and one after the wait.

const char* const PosixOnly = "O_NONBLOCK streams and the counts of calls are POSIX only";
const char* const NoCounts = "the system counts no calls of the program (/proc/<pid>/io)";

TEST(ProgramPipes, WaitsForNonBlockingInput) {
    if (ProgramRunner::UsingTestCommand()) {
        GTEST_SKIP() << PosixOnly;
    }
    // Each key only once the program waits for it, asleep: a program that spins never falls
    // asleep and never gets the next key, so the run ends at its limit; the count of read calls
    // holds one that waits to one wait for each key.
    constexpr int Keys = 10;
    PipeRun Blocking;
    for (int Key = 0; Key < Keys; ++Key) {
        Blocking.LaterInput.push_back({std::string(Arrow(Key)), 0, true});
    }
    Blocking.LaterInput.push_back({"q\n", 0, true});
    PipeRun NonBlocking = Blocking;
    NonBlocking.InputNonBlocking = true;

    const PipeResult Waited = ProgramRunner::RunOnPipes(NonBlocking);
    ASSERT_TRUE(ExitedWith(Waited, 0)) << Describe(Waited);
    EXPECT_GE(JudgedGame(Waited).Drawings, Keys / 2);
    const PipeResult Reference = ProgramRunner::RunOnPipes(Blocking);
    ASSERT_TRUE(ExitedWith(Reference, 0)) << Describe(Reference);
    if (Waited.ReadCalls == ProgramRunner::NoCount) {
        GTEST_SKIP() << NoCounts;
    }
    const auto Parts = static_cast<long long>(NonBlocking.LaterInput.size());
    EXPECT_LE(Waited.ReadCalls, Reference.ReadCalls + 2 * Parts)
        << "read calls on a blocking pipe: " << Reference.ReadCalls;
}

class SlowReader : public testing::TestWithParam<ProgramRunner::OutputStream> {};

// A reader that takes a kilobyte at a time, each time only once the program waits, behind a
// stream that holds a few kilobytes at most. Written non-blocking, the stream refuses writes, and
// the connection takes part of them: every byte has to arrive all the same, once and in order,
// which the checker of drawings sees as it follows the game from drawing to drawing.
TEST_P(SlowReader, GetsEveryByteInOrderWhileTheProgramWaits) {
    if (ProgramRunner::UsingTestCommand()) {
        GTEST_SKIP() << PosixOnly;
    }
    PipeRun Blocking;
    Blocking.Input = Arrows(60) + "q\n";
    Blocking.OutputKind = GetParam();
    Blocking.ReadPiece = 1024;
    PipeRun NonBlocking = Blocking;
    NonBlocking.OutputNonBlocking = true;

    const PipeResult Waited = ProgramRunner::RunOnPipes(NonBlocking);
    ASSERT_TRUE(ExitedWith(Waited, 0)) << Describe(Waited);
    EXPECT_EQ(Waited.Errors, "");
    // Some games end before the sixty arrows, but none of them before twenty drawings: output
    // enough to fill the stream a few times over.
    EXPECT_GE(JudgedGame(Waited).Drawings, 20);
    const PipeResult Reference = ProgramRunner::RunOnPipes(Blocking);
    ASSERT_TRUE(ExitedWith(Reference, 0)) << Describe(Reference);
    JudgedGame(Reference);
    if (Waited.ReadCalls == ProgramRunner::NoCount) {
        GTEST_SKIP() << NoCounts;
    }
    // Each read of the test makes room once: the program may write into it, find none left
    // once more, and wait again.
    EXPECT_LE(Waited.WriteCalls, Reference.WriteCalls + 2LL * (Waited.OutputReads + 1))
        << "write calls on a blocking stream: " << Reference.WriteCalls
        << "; reads of the test: " << Waited.OutputReads;
}

std::string StreamName(ProgramRunner::OutputStream Kind) {
    return Kind == ProgramRunner::OutputStream::SmallPipe ? "SmallPipe" : "SmallConnection";
}

} // namespace

namespace ProgramRunner {

void PrintTo(OutputStream Kind, std::ostream* Out) {
    *Out << StreamName(Kind);
}

} // namespace ProgramRunner

namespace {

INSTANTIATE_TEST_SUITE_P(ProgramPipes, SlowReader,
                         testing::Values(ProgramRunner::OutputStream::SmallPipe,
                                         ProgramRunner::OutputStream::SmallConnection),
                         [](const testing::TestParamInfo<ProgramRunner::OutputStream>& Info) {
                             return StreamName(Info.param);
                         });

// Output to a pipe or a file is gathered into writes of a buffer each: the program writes when
// the buffer is full, when it waits for keys, and at its end. A long game from a pipe, whose keys
// come in a few reads, takes a few dozen write calls, where a write for each drawing or line
// would take thousands.
TEST(ProgramPipes, OutputToAPipeGoesInWritesOfAWholeBuffer) {
    if (ProgramRunner::UsingTestCommand()) {
        GTEST_SKIP() << PosixOnly;
    }
    PipeRun Run;
    Run.Input = Arrows(400) + "q\n";
    const PipeResult Result = ProgramRunner::RunOnPipes(Run);
    ASSERT_TRUE(ExitedWith(Result, 0)) << Describe(Result);
    EXPECT_GE(JudgedGame(Result).Drawings, 20);
    if (Result.WriteCalls == ProgramRunner::NoCount) {
        GTEST_SKIP() << NoCounts;
    }
    constexpr long long BufferBytes = 4096;
    const auto Buffers = static_cast<long long>(Result.Output.size()) / BufferBytes + 1;
    EXPECT_LE(Result.WriteCalls, Buffers + Result.ReadCalls)
        << Result.Output.size() << " bytes, " << Result.ReadCalls << " read calls";
}

// ---- Failures -------------------------------------------------------------------------------

TEST(ProgramPipes, AFullOutputDeviceEndsWithAReportAndStatusOne) {
    PipeRun Run;
    Run.InputPath = "/dev/null";
    Run.OutputPath = "/dev/full";
    const PipeResult Result = ProgramRunner::RunOnPipes(Run);
    EXPECT_TRUE(ExitedWith(Result, 1)) << Describe(Result);
    EXPECT_TRUE(IsReport(Result.Errors, WriteFailed, ENOSPC));
}

// With nowhere to report to either, the program still ends at once; a hang is killed at the
// wait limit and has no exit status.
TEST(ProgramPipes, AFullErrorDeviceTooStillEndsWithStatusOne) {
    PipeRun Run;
    Run.InputPath = "/dev/null";
    Run.OutputPath = "/dev/full";
    Run.ErrorPath = "/dev/full";
    const PipeResult Result = ProgramRunner::RunOnPipes(Run);
    EXPECT_TRUE(ExitedWith(Result, 1)) << Describe(Result);
}

// Standard error handed over non-blocking and full takes no report at first: the report
// waits for the reader to make room, and comes whole after what filled the pipe. The
// test reads only once the program is asleep: a program that tried again at once would spin and
// never get the room, and its write calls show it against a run with standard error read as it
// fills: one more, the write that found no room.
TEST(ProgramPipes, AReportWaitsForRoomInAFullNonBlockingErrorStream) {
    if (ProgramRunner::UsingTestCommand()) {
        GTEST_SKIP() << PosixOnly;
    }
    PipeRun Prompt;
    Prompt.InputPath = "/dev/null";
    Prompt.OutputPath = "/dev/full";
    PipeRun Lagging = Prompt;
    Lagging.ErrorsFull = true;

    const PipeResult Result = ProgramRunner::RunOnPipes(Lagging);
    EXPECT_TRUE(ExitedWith(Result, 1)) << Describe(Result);
    const std::size_t Report = Result.Errors.find_first_not_of(ProgramRunner::ErrorFiller);
    ASSERT_NE(Report, std::string::npos) << "nothing after the bytes that filled the pipe";
    EXPECT_GT(Report, 0U) << "the pipe was not full";
    EXPECT_TRUE(IsReport(Result.Errors.substr(Report), WriteFailed, ENOSPC));

    const PipeResult Reference = ProgramRunner::RunOnPipes(Prompt);
    ASSERT_TRUE(ExitedWith(Reference, 1)) << Describe(Reference);
    if (Result.WriteCalls == ProgramRunner::NoCount) {
        GTEST_SKIP() << NoCounts;
    }
    EXPECT_LE(Result.WriteCalls, Reference.WriteCalls + 1)
        << "write calls with standard error read as it fills: " << Reference.WriteCalls;
}

std::string SignalStartName(PipeSignalStart Start) {
    switch (Start) {
    case PipeSignalStart::Default:
        return "Default";
    case PipeSignalStart::Ignored:
        return "Ignored";
    case PipeSignalStart::Blocked:
        return "Blocked";
    }
    return "Unknown";
}

} // namespace

namespace ProgramRunner {

// Found by argument-dependent lookup, so it lives with the type.
void PrintTo(PipeSignalStart Start, std::ostream* Out) {
    *Out << SignalStartName(Start);
}

} // namespace ProgramRunner

namespace {

class ReaderGone : public ::testing::TestWithParam<PipeSignalStart> {};

// Whatever the program inherits for SIGPIPE, a write nobody reads is a failure it reports; it
// does not die by the signal.
TEST_P(ReaderGone, EndsWithAReportAndStatusOne) {
    PipeRun Run;
    Run.InputPath = "/dev/null";
    Run.OutputReaderGone = true;
    Run.PipeSignal = GetParam();
    const PipeResult Result = ProgramRunner::RunOnPipes(Run);
    EXPECT_TRUE(ExitedWith(Result, 1)) << Describe(Result);
    EXPECT_TRUE(IsReport(Result.Errors, WriteFailed, EPIPE));
}

INSTANTIATE_TEST_SUITE_P(ProgramPipes, ReaderGone,
                         ::testing::Values(PipeSignalStart::Default, PipeSignalStart::Ignored,
                                           PipeSignalStart::Blocked),
                         [](const ::testing::TestParamInfo<PipeSignalStart>& Info) {
                             return "Signal" + SignalStartName(Info.param);
                         });

TEST(ProgramPipes, ADirectoryAsInputEndsWithAReportAndStatusOne) {
    PipeRun Run;
    Run.InputPath = std::filesystem::temp_directory_path().string();
    const PipeResult Result = ProgramRunner::RunOnPipes(Run);
    EXPECT_TRUE(ExitedWith(Result, 1)) << Describe(Result);
    EXPECT_TRUE(IsReport(Result.Errors, ReadFailed, EISDIR));
}

// ---- Character sets -------------------------------------------------------------------------

// The Windows build writes to a pipe in the system's ANSI code page, whatever the locale: its
// manifest sets no activeCodePage, which would make it UTF-8. Wine takes code page 1252 from a
// UTF-8 locale of no country, in which the frame's characters are '?'.
TEST(ProgramPipes, TheWindowsBuildWritesItsAnsiCodePage) {
    if (!ProgramRunner::UsingTestCommand()) {
        GTEST_SKIP() << "only the Windows build, through TILEMERGE_TEST_COMMAND, has a code page";
    }
    PipeRun Run;
    Run.InputPath = "/dev/null";
    Run.Environment = {"LC_ALL=C.UTF-8"};
    const PipeResult Result = ProgramRunner::RunOnPipes(Run);
    ASSERT_TRUE(ExitedWith(Result, 0)) << Describe(Result);
    std::string Rest;
    const std::vector<std::string> Lines = ProgramRunner::SplitLines(Result.Output, Rest);
    ASSERT_EQ(Lines.size(), 11U) << Result.Output;
    for (const std::size_t Frame : {2U, 4U, 6U, 8U, 10U}) {
        EXPECT_EQ(Lines[Frame], QuestionFrame);
    }
}

class Utf8Locales : public ::testing::TestWithParam<const char*> {};

TEST_P(Utf8Locales, WriteTheFrameInUtf8) {
    if (ProgramRunner::UsingTestCommand()) {
        GTEST_SKIP() << "the Windows build writes its ANSI code page, not the locale's";
    }
    PipeRun Run;
    Run.InputPath = "/dev/null";
    Run.Environment = {GetParam()};
    const PipeResult Result = ProgramRunner::RunOnPipes(Run);
    ASSERT_TRUE(ExitedWith(Result, 0)) << Describe(Result);
    const std::vector<std::string> Lines = OutputLines(Result.Output);
    ASSERT_EQ(Lines.size(), 11U) << Result.Output;
    EXPECT_EQ(Lines[2], OutputCheck::TopFrame);
    EXPECT_EQ(Lines[4], OutputCheck::RowSeparator);
    EXPECT_EQ(Lines[10], OutputCheck::BottomFrame);
    EXPECT_EQ(ProgramRunner::CheckDrawings(Lines).Fault, "");
}

// The plain C locale counts as UTF-8, and so does one that cannot be set.
INSTANTIATE_TEST_SUITE_P(ProgramPipes, Utf8Locales,
                         ::testing::Values("LANG=C", "LC_ALL=POSIX", "LC_ALL=C.UTF-8",
                                           "LC_ALL=xx_XX.NO-SUCH-CHARSET"),
                         [](const ::testing::TestParamInfo<const char*>& Info) {
                             std::string Name;
                             for (const char* Char = Info.param; *Char != '\0'; ++Char) {
                                 Name += std::isalnum(static_cast<unsigned char>(*Char)) != 0
                                             ? *Char
                                             : '_';
                             }
                             return Name;
                         });

/// A Latin-1 locale built for the test in a folder of its own, found through LOCPATH. Its files
/// are in the byte order of the machine the test is built for, which the C library there reads:
/// localedef writes its own machine's unless told, and runs on the build machine when the test
/// runs under an emulator.
class Latin1Locale {
  public:
    Latin1Locale() {
        std::string Pattern =
            (std::filesystem::temp_directory_path() / "tilemerge-locale-XXXXXX").string();
        if (mkdtemp(Pattern.data()) == nullptr) {
            return;
        }
        Folder = Pattern;
        const std::string ByteOrder =
            std::endian::native == std::endian::big ? "--big-endian" : "--little-endian";
        const std::string Command = "localedef " + ByteOrder + " -i en_US -f ISO-8859-1 '" +
                                    Folder + "/en_US.ISO-8859-1' >/dev/null 2>&1";
        // localedef may warn and answer 1 with a usable locale: the files tell. The command is
        // the test's own, with only the folder made above put in.
        // NOLINTNEXTLINE(cert-env33-c)
        [[maybe_unused]] const int Status = std::system(Command.c_str());
        Built = std::filesystem::exists(Folder + "/en_US.ISO-8859-1/LC_CTYPE");
    }
    ~Latin1Locale() {
        if (!Folder.empty()) {
            std::error_code Ignored;
            std::filesystem::remove_all(Folder, Ignored);
        }
    }
    Latin1Locale(const Latin1Locale&) = delete;
    Latin1Locale& operator=(const Latin1Locale&) = delete;

    [[nodiscard]] bool Ready() const {
        return Built;
    }
    [[nodiscard]] std::vector<std::string> Environment() const {
        return {"LOCPATH=" + Folder, "LANG=en_US.ISO-8859-1"};
    }

  private:
    std::string Folder;
    bool Built = false;
};

TEST(ProgramPipes, ALocaleWithoutBoxCharactersGetsQuestionMarks) {
    if (ProgramRunner::UsingTestCommand()) {
        GTEST_SKIP() << "the Windows build writes its ANSI code page, not the locale's";
    }
    const Latin1Locale Locale;
    if (!Locale.Ready()) {
        GTEST_SKIP() << "localedef could not build en_US.ISO-8859-1 (localedef or the en_US "
                        "source from the locales package is missing)";
    }
    PipeRun Run;
    Run.InputPath = "/dev/null";
    Run.Environment = Locale.Environment();
    const PipeResult Result = ProgramRunner::RunOnPipes(Run);
    ASSERT_TRUE(ExitedWith(Result, 0)) << Describe(Result);
    EXPECT_EQ(Result.Errors, "");
    EXPECT_TRUE(std::none_of(Result.Output.begin(), Result.Output.end(),
                             [](char Byte) { return static_cast<unsigned char>(Byte) >= 0x80; }))
        << "not plain ASCII; was the locale taken?\n"
        << Result.Output;
    std::string Rest;
    const std::vector<std::string> Lines = ProgramRunner::SplitLines(Result.Output, Rest);
    ASSERT_EQ(Lines.size(), 11U) << Result.Output;
    for (const std::size_t Frame : {2U, 4U, 6U, 8U, 10U}) {
        EXPECT_EQ(Lines[Frame], QuestionFrame);
    }
    EXPECT_EQ(ProgramRunner::CheckDrawings(WithUtf8Frame(Lines)).Fault, "") << Result.Output;
}

} // namespace
