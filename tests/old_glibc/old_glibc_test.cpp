// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/wait.h>
#include <termios.h>

#include "output_check.h"
#include "program_runner.h"

// The packaged program on a C library older than 2.34, the only place where its start takes the
// older C library's way (program_start_glibc.cpp): TILEMERGE_TEST_COMMAND starts it there. It
// answers --version, plays a game through pipes, and on a terminal stops, comes back and plays
// on, leaving the terminal as it found it.

namespace {

using ProgramRunner::PipeResult;
using ProgramRunner::PipeRun;
using ProgramRunner::TerminalSession;

std::string Describe(const PipeResult& Result) {
    return ProgramRunner::DescribeStatus(Result.Status) + "\nstandard error: " + Result.Errors +
           "\nstandard output:\n" + Result.Output;
}

bool ExitedWith(int Status, int Code) {
    return Status != ProgramRunner::NoStatus && WIFEXITED(Status) && WEXITSTATUS(Status) == Code;
}

class OnOldGlibc : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(ProgramRunner::UsingTestCommand())
            << "TILEMERGE_TEST_COMMAND names no command that starts the program there";
    }
};

TEST_F(OnOldGlibc, VersionPrintsTheProjectsVersion) {
    PipeRun Run;
    Run.Arguments = {"--version"};
    const PipeResult Result = ProgramRunner::RunOnPipes(Run);
    ASSERT_TRUE(ExitedWith(Result.Status, 0)) << Describe(Result);
    EXPECT_EQ(Result.Output, "tilemerge " TILEMERGE_VERSION "\n");
    EXPECT_EQ(Result.Errors, "");
}

/// Left, right, up and down, over and over: far more moves than a game lasts, then Enter.
std::string WholeGame() {
    std::string Keys;
    for (int Round = 0; Round < 3000; ++Round) {
        Keys += "\x1b[D\x1b[C\x1b[A\x1b[B";
    }
    return Keys + "\n";
}

TEST_F(OnOldGlibc, AGameThroughPipesGivesWholeDrawingsUpToTheEndLine) {
    PipeRun Run;
    Run.Input = WholeGame();
    const PipeResult Result = ProgramRunner::RunOnPipes(Run);
    ASSERT_TRUE(ExitedWith(Result.Status, 0)) << Describe(Result);
    EXPECT_EQ(Result.Errors, "");
    std::string Rest;
    const std::vector<std::string> Lines = ProgramRunner::SplitLines(Result.Output, Rest);
    EXPECT_EQ(Rest, "") << "the output does not end with CR LF";
    const ProgramRunner::DrawingReport Report = ProgramRunner::CheckDrawings(Lines);
    EXPECT_EQ(Report.Fault, "") << Result.Output;
    EXPECT_GE(Report.Drawings, 2);
    EXPECT_TRUE(Report.EndLine) << Result.Output;
}

// ---- On a terminal ----------------------------------------------------------------------------

/// What the program wrote, from what the terminal showed, which turns a line feed into CR LF.
std::vector<std::string> WrittenLines(std::string_view Shown) {
    std::string Text;
    for (std::size_t Index = 0; Index < Shown.size(); ++Index) {
        if (Shown.substr(Index, 2) != "\r\n") {
            Text += Shown[Index];
        }
    }
    std::string Rest;
    return ProgramRunner::SplitLines(Text, Rest);
}

/// The arrow keys' bytes for a move that changes the field of the last drawing; empty if none.
std::string_view ChangingMove(std::string_view Shown) {
    struct Move {
        OutputCheck::Step Toward;
        std::string_view Keys;
    };
    static constexpr std::array<Move, 4> Moves = {{{OutputCheck::TowardLeft, "\x1b[D"},
                                                   {OutputCheck::TowardTop, "\x1b[A"},
                                                   {OutputCheck::TowardRight, "\x1b[C"},
                                                   {OutputCheck::TowardBottom, "\x1b[B"}}};
    const std::optional<OutputCheck::Field> Cells =
        OutputCheck::LastDrawnField(WrittenLines(Shown));
    for (const Move& Dir : Moves) {
        if (Cells && OutputCheck::MoveChanges(*Cells, Dir.Toward)) {
            return Dir.Keys;
        }
    }
    return "";
}

class OnOldGlibcTerminal : public OnOldGlibc {
  protected:
    /// Waits for the next whole drawing after the last, and expects it. DrawingStart and
    /// DrawingEnd then hold where it lies.
    void ExpectDrawing() {
        const std::optional<ProgramRunner::Span> Drawing = Session->WaitForDrawing(DrawingEnd);
        ASSERT_TRUE(Drawing.has_value()) << "no further drawing:\n" << Session->Shown();
        DrawingStart = Drawing->Start;
        DrawingEnd = Drawing->End;
    }

    [[nodiscard]] std::string LastDrawing() const {
        return Session->Shown().substr(DrawingStart, DrawingEnd - DrawingStart);
    }

    /// Waits for the report of a switch of the game mode, and expects it to be Game.
    void ExpectModeReport(bool Game) {
        bool Reported = !Game;
        ASSERT_TRUE(Session->WaitForModeReport(Reported)) << "no switch of the game mode";
        ASSERT_EQ(Reported, Game) << "the terminal was switched the other way";
    }

    void ExpectSettingsAsFound(const char* When) {
        EXPECT_TRUE(ProgramRunner::SameSettings(Session->Settings(), Session->SettingsBefore()))
            << When << ": " << ProgramRunner::Describe(Session->Settings())
            << "\nnot as found: " << ProgramRunner::Describe(Session->SettingsBefore());
    }

    void PlayMove() {
        const std::string_view Keys = ChangingMove(Session->Shown());
        ASSERT_FALSE(Keys.empty()) << "no move changes the field:\n" << Session->Shown();
        Session->Send(Keys);
        ExpectDrawing();
    }

    std::optional<TerminalSession> Session;
    std::size_t DrawingStart = 0;
    std::size_t DrawingEnd = 0;
};

// Ctrl+Z stops it with the terminal as found; after SIGCONT it is back in the game mode, shows the
// field again, and only that, and takes the next move; q and Enter end it with status 0 and the
// terminal as found.
TEST_F(OnOldGlibcTerminal, StopsAndComesBackAndLeavesTheTerminalAsFound) {
    ProgramRunner::TerminalStart Options;
    Options.Arguments = ProgramRunner::TestCommandWords();
    Session.emplace(ProgramRunner::ProgramEnvironment({"LANG=C"}), Options);
    ASSERT_EQ(Session->StartFault(), "");
    ASSERT_NO_FATAL_FAILURE(ExpectModeReport(true));
    ASSERT_NO_FATAL_FAILURE(ExpectDrawing());
    ASSERT_NO_FATAL_FAILURE(PlayMove());

    Session->Send("\x1a");
    const int Stopped = Session->WaitForStatus();
    ASSERT_TRUE(WIFSTOPPED(Stopped) && WSTOPSIG(Stopped) == SIGTSTP)
        << ProgramRunner::DescribeStatus(Stopped);
    ExpectSettingsAsFound("while stopped");
    ASSERT_NO_FATAL_FAILURE(ExpectModeReport(false));

    kill(Session->Program(), SIGCONT);
    const int Continued = Session->WaitForStatus();
    ASSERT_TRUE(WIFCONTINUED(Continued)) << ProgramRunner::DescribeStatus(Continued);
    ASSERT_NO_FATAL_FAILURE(ExpectModeReport(true));
    const std::string BeforeTheStop = LastDrawing();
    const std::size_t StopEnd = DrawingEnd;
    ASSERT_NO_FATAL_FAILURE(ExpectDrawing());
    EXPECT_EQ(DrawingStart, StopEnd) << "more than the field shown again:\n" << Session->Shown();
    EXPECT_EQ(LastDrawing(), BeforeTheStop);
    const std::size_t Redrawn = DrawingEnd;
    ASSERT_NO_FATAL_FAILURE(PlayMove());

    Session->Send("q\r");
    const int Ended = Session->WaitForStatus();
    EXPECT_TRUE(ExitedWith(Ended, 0)) << ProgramRunner::DescribeStatus(Ended);
    ExpectSettingsAsFound("after the exit");
    // Without the field shown again, one game: the start, a move, and a move.
    const std::string Game = Session->Shown().substr(0, StopEnd) + Session->Shown().substr(Redrawn);
    const ProgramRunner::DrawingReport Report = ProgramRunner::CheckDrawings(WrittenLines(Game));
    EXPECT_EQ(Report.Fault, "") << Session->Shown();
    EXPECT_EQ(Report.Drawings, 3) << Session->Shown();
}

} // namespace
