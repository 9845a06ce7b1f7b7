// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>

#include "output_check.h"
#include "program_runner.h"

// The built program on a pseudo-terminal, as a person at a terminal meets it: the game mode and
// its keys, the final line typed with echo, and the terminal given back as it was found on
// every way out, signals and job control included.

namespace {

using ProgramRunner::Starter;
using ProgramRunner::TerminalSession;

// ---- Terminal settings --------------------------------------------------------------------

bool SameSettings(const termios& Left, const termios& Right) {
    return Left.c_iflag == Right.c_iflag && Left.c_oflag == Right.c_oflag &&
           Left.c_cflag == Right.c_cflag && Left.c_lflag == Right.c_lflag &&
           Left.c_line == Right.c_line &&
           std::equal(std::begin(Left.c_cc), std::end(Left.c_cc), std::begin(Right.c_cc)) &&
           cfgetispeed(&Left) == cfgetispeed(&Right) && cfgetospeed(&Left) == cfgetospeed(&Right);
}

std::string Describe(const termios& Settings) {
    std::ostringstream Text;
    Text << std::hex << "iflag " << Settings.c_iflag << ", oflag " << Settings.c_oflag << ", cflag "
         << Settings.c_cflag << ", lflag " << Settings.c_lflag << ", cc";
    for (const cc_t Char : Settings.c_cc) {
        Text << ' ' << static_cast<int>(Char);
    }
    return Text.str();
}

/// Whether Session's terminal has the settings it had before the program started.
::testing::AssertionResult SettingsAsBefore(const TerminalSession& Session) {
    const termios Now = Session.Settings();
    if (SameSettings(Now, Session.SettingsBefore())) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the terminal's settings differ from before:\n"
                                         << "now:    " << Describe(Now) << "\n"
                                         << "before: " << Describe(Session.SettingsBefore());
}

bool InGameMode(const termios& Settings) {
    const bool LocalOff = (Settings.c_lflag & (ECHO | ICANON | IEXTEN)) == 0;
    const bool SignalsOn = (Settings.c_lflag & ISIG) != 0;
    const bool FlowOff = (Settings.c_iflag & IXON) == 0;
    return LocalOff && SignalsOn && FlowOff && Settings.c_cc[VMIN] == 1 &&
           Settings.c_cc[VTIME] == 0;
}

// ---- What the terminal shows ----------------------------------------------------------------

/// What the program and the echo wrote, from what the terminal showed: on its way out the
/// terminal turns every line feed into CR LF, which is undone here. The program's own CR LF
/// line ends stay.
std::string Written(std::string_view Shown) {
    std::string Text;
    for (std::size_t Index = 0; Index < Shown.size(); ++Index) {
        if (Shown.substr(Index, 2) != "\r\n") {
            Text += Shown[Index];
        }
    }
    return Text;
}

std::vector<std::string> WrittenLines(std::string_view Shown) {
    std::string Rest;
    return ProgramRunner::SplitLines(Written(Shown), Rest);
}

// ---- Moves ----------------------------------------------------------------------------------

using OutputCheck::Field;

/// A direction: where a tile goes, and the arrow key's bytes.
struct Move {
    int ColumnStep;
    int RowStep;
    std::string_view Keys;
};

constexpr Move DirLeft{-1, 0, "\x1b[D"};
constexpr Move DirUp{0, -1, "\x1b[A"};
constexpr Move DirRight{1, 0, "\x1b[C"};
constexpr Move DirDown{0, 1, "\x1b[B"};
constexpr std::array<Move, 4> Moves = {DirLeft, DirUp, DirRight, DirDown};

/// Whether Dir changes Cells: some tile has room, or an equal tile, next to it on that side.
bool Changes(const Field& Cells, const Move& Dir) {
    for (int Row = 0; Row < 4; ++Row) {
        for (int Column = 0; Column < 4; ++Column) {
            const int NextRow = Row + Dir.RowStep;
            const int NextColumn = Column + Dir.ColumnStep;
            if (Cells[Row][Column] == 0 || NextRow < 0 || NextRow > 3 || NextColumn < 0 ||
                NextColumn > 3) {
                continue;
            }
            const std::int64_t Next = Cells[NextRow][NextColumn];
            if (Next == 0 || Next == Cells[Row][Column]) {
                return true;
            }
        }
    }
    return false;
}

/// The field of the last whole drawing in Lines.
std::optional<Field> LastField(const std::vector<std::string>& Lines) {
    for (std::size_t Index = Lines.size(); Index-- > 0;) {
        if (Lines[Index].rfind(OutputCheck::ScorePrefix, 0) != 0 || Index + 10 > Lines.size()) {
            continue;
        }
        Field Cells{};
        for (int Row = 0; Row < 4; ++Row) {
            if (!OutputCheck::ParseRow(Lines[Index + 2 + 2 * Row], Cells[Row])) {
                return std::nullopt;
            }
        }
        return Cells;
    }
    return std::nullopt;
}

// ---- The session ----------------------------------------------------------------------------

class ProgramOnTerminal : public ::testing::Test {
  protected:
    void StartProgram(Starter How = Starter::JobControl) {
        Session.emplace(ProgramRunner::ProgramEnvironment({"LANG=C"}), How);
        ASSERT_EQ(Session->StartFault(), "");
        ASSERT_NO_FATAL_FAILURE(ExpectModeReport(true));
        DrawingsSeen = 0;
        WaitForDrawing();
    }

    /// Waits for the next report of a switch of the game mode and expects it to be Game.
    void ExpectModeReport(bool Game) {
        bool Reported = !Game;
        ASSERT_TRUE(Session->WaitForModeReport(Reported))
            << "the terminal was not switched " << (Game ? "into" : "out of") << " the game mode";
        ASSERT_EQ(Reported, Game) << "the terminal was switched the other way";
    }

    /// Waits for one more whole drawing. DrawingEnd is then just after its last line.
    void WaitForDrawing() {
        const std::size_t Frame = Session->WaitForText(OutputCheck::BottomFrame, DrawingEnd);
        ASSERT_NE(Frame, std::string::npos)
            << "no drawing number " << DrawingsSeen + 1 << "; the terminal showed:\n"
            << Session->Shown();
        const std::size_t LineEnd = Session->WaitForText("\n", Frame);
        ASSERT_NE(LineEnd, std::string::npos);
        DrawingStart = Session->Shown().rfind(OutputCheck::ScorePrefix, Frame);
        DrawingEnd = LineEnd + 1;
        ++DrawingsSeen;
    }

    /// The keys of a move that changes the field as last drawn.
    std::string_view ChangingMove() {
        const std::optional<Field> Cells = LastField(WrittenLines(Session->Shown()));
        EXPECT_TRUE(Cells.has_value()) << "no whole drawing to move on:\n" << Session->Shown();
        for (const Move& Dir : Moves) {
            if (Cells && Changes(*Cells, Dir)) {
                return Dir.Keys;
            }
        }
        ADD_FAILURE() << "no move changes the field:\n" << Session->Shown();
        return "";
    }

    /// Plays a move that changes the field and waits for its drawing.
    void PlayMove() {
        Session->Send(ChangingMove());
        WaitForDrawing();
    }

    /// Quits with QuitKey, waits for the terminal's own settings, and types Line, waiting for
    /// its echo. Answers where the echo starts.
    std::size_t QuitAndType(std::string_view QuitKey, std::string_view Line) {
        Session->Send(QuitKey);
        ExpectModeReport(false);
        if (HasFatalFailure()) {
            return std::string::npos;
        }
        EXPECT_TRUE(SettingsAsBefore(*Session)) << " (while the final line is read)";
        Session->Send(Line);
        const std::size_t Echo = Session->WaitForText(Line, DrawingEnd);
        EXPECT_NE(Echo, std::string::npos) << "no echo of the final line; shown:\n"
                                           << Session->Shown();
        return Echo;
    }

    /// Ends the final line with Enter and expects the program to exit with status 0, leaving
    /// the terminal as it was.
    void PressEnterAndExpectExit() {
        Session->Send("\r");
        const int Status = Session->WaitForStatus();
        EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0)
            << ProgramRunner::DescribeStatus(Status);
        EXPECT_TRUE(SettingsAsBefore(*Session));
    }

    /// Continues the stopped program, expects the game mode back, and plays on to the end.
    void ContinueAndPlayOn(std::string_view Marker) {
        kill(Session->Program(), SIGCONT);
        const int Continued = Session->WaitForStatus();
        ASSERT_TRUE(WIFCONTINUED(Continued)) << ProgramRunner::DescribeStatus(Continued);
        ASSERT_NO_FATAL_FAILURE(ExpectModeReport(true));
        ExpectToPlayOn(Marker);
    }

    /// Expects the game mode, a move that draws once and nothing else, then a q, the final line
    /// Marker, and Enter ending the program with status 0.
    void ExpectToPlayOn(std::string_view Marker) {
        EXPECT_TRUE(InGameMode(Session->Settings())) << Describe(Session->Settings());
        const std::size_t Before = DrawingEnd;
        ASSERT_NO_FATAL_FAILURE(PlayMove());
        EXPECT_EQ(ShownBetween(Before, DrawingStart), "");
        QuitAndType("q", Marker);
        PressEnterAndExpectExit();
    }

    /// What the terminal showed from First up to Last.
    std::string ShownBetween(std::size_t First, std::size_t Last) const {
        return Session->Shown().substr(First, Last - First);
    }

    std::optional<TerminalSession> Session;
    int DrawingsSeen = 0;
    std::size_t DrawingStart = 0;
    std::size_t DrawingEnd = 0;
};

TEST_F(ProgramOnTerminal, StartsInGameModeWithTheStartLineAndTwoTiles) {
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const std::vector<std::string> Lines = WrittenLines(Session->Shown());
    ASSERT_EQ(Lines.size(), 11u) << Session->Shown();
    EXPECT_EQ(Lines[0], OutputCheck::StartLine);
    const ProgramRunner::DrawingReport Report = ProgramRunner::CheckDrawings(Lines);
    EXPECT_EQ(Report.Fault, "");
    EXPECT_EQ(Report.Drawings, 1);

    const termios Game = Session->Settings();
    EXPECT_TRUE(InGameMode(Game)) << Describe(Game);
    // Only the input side changes: line ends and the rest of the output stay the terminal's.
    EXPECT_EQ(Game.c_oflag, Session->SettingsBefore().c_oflag);
    EXPECT_EQ(Game.c_cflag, Session->SettingsBefore().c_cflag);

    QuitAndType("q", "x");
    PressEnterAndExpectExit();
}

TEST_F(ProgramOnTerminal, IgnoredKeysPrintNothingAndAMoveDrawsOnce) {
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const std::size_t FirstEnd = DrawingEnd;
    // '%' to '(' are the codes of the arrow keys on another system; Ctrl+S would stop the
    // output if the terminal still took it for flow control.
    Session->Send("%&'(xX \r\t\x13\x7f"
                  "\x1b[15~\x1bOP\x1b[1;5H\x1b[200~\x1b[?1;2c\x1b[M !!\x1bx\x1b\x1b");
    ASSERT_NO_FATAL_FAILURE(PlayMove());
    EXPECT_EQ(ShownBetween(FirstEnd, DrawingStart), "");

    // The marker: after Q the terminal echoes again, so whatever the move drew more would
    // show before it.
    const std::size_t Echo = QuitAndType("q", "m");
    EXPECT_EQ(ShownBetween(DrawingEnd, Echo), "");
    const ProgramRunner::DrawingReport Report =
        ProgramRunner::CheckDrawings(WrittenLines(Session->Shown().substr(0, Echo)));
    EXPECT_EQ(Report.Fault, "");
    EXPECT_EQ(Report.Drawings, 2);
    PressEnterAndExpectExit();
}

/// A key that ends the game.
struct QuitKey {
    const char* Name;
    const char* Key;
};

/// Names the case in the test list, in place of the bytes of the struct.
void PrintTo(const QuitKey& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class QuitKeys : public ProgramOnTerminal, public ::testing::WithParamInterface<QuitKey> {};

TEST_P(QuitKeys, GiveTheTerminalBackAndEnterExits) {
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const std::size_t Echo = QuitAndType(GetParam().Key, "bye");
    EXPECT_EQ(ShownBetween(DrawingEnd, Echo), "");
    PressEnterAndExpectExit();
    // Enter is echoed as a line end too; the terminal makes it CR LF.
    EXPECT_EQ(Session->WaitForText("bye\r\n", Echo), Echo) << Session->Shown();
}

// Ctrl+Q reaches the program only while the terminal does not take it for flow control.
INSTANTIATE_TEST_SUITE_P(ProgramOnTerminal, QuitKeys,
                         ::testing::Values(QuitKey{"LowerQ", "q"}, QuitKey{"UpperQ", "Q"},
                                           QuitKey{"CtrlQ", "\x11"}),
                         [](const ::testing::TestParamInfo<QuitKey>& Info) {
                             return std::string(Info.param.Name);
                         });

/// A way to end the program from outside: a key the terminal turns into a signal, or a signal
/// sent to the program.
struct Ending {
    const char* Name;
    const char* Key;
    int Signal;
};

void PrintTo(const Ending& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class EndingSignals : public ProgramOnTerminal, public ::testing::WithParamInterface<Ending> {};

TEST_P(EndingSignals, EndTheProgramBySignalWithTheTerminalGivenBack) {
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_NO_FATAL_FAILURE(PlayMove()); // well into the game
    if (GetParam().Key != nullptr) {
        Session->Send(GetParam().Key);
    } else {
        kill(Session->Program(), GetParam().Signal);
    }
    const int Status = Session->WaitForStatus();
    ASSERT_TRUE(WIFSIGNALED(Status)) << ProgramRunner::DescribeStatus(Status);
    EXPECT_EQ(WTERMSIG(Status), GetParam().Signal) << ProgramRunner::DescribeStatus(Status);
    EXPECT_TRUE(SettingsAsBefore(*Session));
}

INSTANTIATE_TEST_SUITE_P(
    ProgramOnTerminal, EndingSignals,
    ::testing::Values(Ending{"CtrlC", "\x03", SIGINT}, Ending{"CtrlBackslash", "\x1c", SIGQUIT},
                      Ending{"SIGTERM", nullptr, SIGTERM}, Ending{"SIGHUP", nullptr, SIGHUP},
                      Ending{"SIGQUIT", nullptr, SIGQUIT}, Ending{"SIGINT", nullptr, SIGINT}),
    [](const ::testing::TestParamInfo<Ending>& Info) { return std::string(Info.param.Name); });

/// A way to stop the program: Ctrl+Z at the keyboard or SIGTSTP sent to it.
struct Stop {
    const char* Name;
    const char* Key;
};

void PrintTo(const Stop& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class Suspend : public ProgramOnTerminal, public ::testing::WithParamInterface<Stop> {
  protected:
    void SendStop() {
        if (GetParam().Key != nullptr) {
            Session->Send(GetParam().Key);
        } else {
            kill(Session->Program(), SIGTSTP);
        }
    }
};

TEST_P(Suspend, StopsWithTheTerminalGivenBackAndContinuesInGameMode) {
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    SendStop();
    const int Stopped = Session->WaitForStatus();
    ASSERT_TRUE(WIFSTOPPED(Stopped)) << ProgramRunner::DescribeStatus(Stopped);
    EXPECT_EQ(WSTOPSIG(Stopped), SIGTSTP);
    ASSERT_NO_FATAL_FAILURE(ExpectModeReport(false));
    EXPECT_TRUE(SettingsAsBefore(*Session)) << " (while stopped)";

    ContinueAndPlayOn("z");
}

// Started with no shell-like parent in its session, the program's process group is orphaned:
// the system discards the stop, and the program has to put its game mode back by itself.
TEST_P(Suspend, WithoutJobControlTheGameGoesOnInGameMode) {
    ASSERT_NO_FATAL_FAILURE(StartProgram(Starter::OrphanedSession));
    SendStop();
    // The switch out of the game mode and back may come as one report of the last.
    bool Game = false;
    while (!Game) {
        ASSERT_TRUE(Session->WaitForModeReport(Game)) << "the game mode did not come back";
    }
    ExpectToPlayOn("z"); // and never stopped: the exit is the first change reported
}

// SIGSTOP gives the program no say, and a shell puts its own settings on the terminal while a
// job is stopped: on SIGCONT the program has to put the game mode back all the same.
TEST_F(ProgramOnTerminal, AfterAStopItCouldNotSeeTheGameModeComesBack) {
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    kill(Session->Program(), SIGSTOP);
    const int Stopped = Session->WaitForStatus();
    ASSERT_TRUE(WIFSTOPPED(Stopped)) << ProgramRunner::DescribeStatus(Stopped);
    ASSERT_EQ(tcsetattr(Session->Master(), TCSANOW, &Session->SettingsBefore()), 0);
    ASSERT_NO_FATAL_FAILURE(ExpectModeReport(false));

    ContinueAndPlayOn("s");
}

INSTANTIATE_TEST_SUITE_P(ProgramOnTerminal, Suspend,
                         ::testing::Values(Stop{"CtrlZ", "\x1a"}, Stop{"SIGTSTP", nullptr}),
                         [](const ::testing::TestParamInfo<Stop>& Info) {
                             return std::string(Info.param.Name);
                         });

TEST_F(ProgramOnTerminal, ANewWindowSizePrintsNothingAndTheGameGoesOn) {
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const std::size_t FirstEnd = DrawingEnd;
    winsize Size{};
    Size.ws_row = 50;
    Size.ws_col = 132;
    ASSERT_EQ(ioctl(Session->Master(), TIOCSWINSZ, &Size), 0); // SIGWINCH to the foreground
    kill(Session->Program(), SIGWINCH);
    ASSERT_NO_FATAL_FAILURE(PlayMove());
    EXPECT_EQ(ShownBetween(FirstEnd, DrawingStart), "");
    QuitAndType("q", "w");
    PressEnterAndExpectExit();
}

} // namespace
