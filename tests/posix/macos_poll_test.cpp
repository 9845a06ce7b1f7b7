// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "output_check.h"
#include "program_runner.h"

// The program on a terminal with macOS's poll, which answers POLLNVAL at once for a terminal
// (the preloaded library macos_poll), with standard input blocking and handed over
// non-blocking: every key arrives and draws, a return from a stop draws the field again, the
// wait for Enter ends at Enter, the terminal comes back as found, and the program takes no CPU
// time at all while it waits. A program that waited in poll would spin there at a whole core.

namespace {

using ProgramRunner::TerminalSession;
using ProgramRunner::TerminalStart;

// ---- What the system tells of the program's CPU time ------------------------------------------

/// A process as /proc shows it: its state, the clock ticks of CPU time it has taken in user
/// and system mode, and how often it has gone to sleep of its own accord.
struct CpuUse {
    char State = 0;
    long long Ticks = -1;
    long long Sleeps = -1;
};

CpuUse CpuUseOf(pid_t Process) {
    const ProgramRunner::ProcessStat Stat = ProgramRunner::StatOf(Process);
    return {Stat.State, Stat.Ticks, ProgramRunner::SleepsSoFar(Process)};
}

/// CPU time past which a program that has not yet gone to sleep to wait counts as spinning:
/// a whole second, where a program that draws and then waits needs well under a millisecond.
constexpr long long SpinningTicks = 100;

/// How many times, a millisecond apart, the program is looked at while it waits.
constexpr int IdleLooks = 50;

/// Expects the program of Session to take every key typed and go to sleep, more often than
/// SleepsBefore where a key it was sent shows nothing, and then to take no CPU time while it is
/// looked at again and again: it stays asleep and does not wake, so its count of clock ticks
/// stays as it was. No event tells a process that another has gone to sleep, so it is looked
/// for. A program that spins never sleeps: it fails once it has taken SpinningTicks, or at the
/// wait limit.
::testing::AssertionResult IdleWhileWaiting(const TerminalSession& Session,
                                            long long SleepsBefore = -1) {
    const pid_t Process = Session.Program();
    const CpuUse Start = CpuUseOf(Process);
    const auto Deadline = std::chrono::steady_clock::now() + ProgramRunner::WaitLimit();
    CpuUse Asleep = Start;
    // A key on its way from the keyboard counts as unread only once the terminal has taken it
    // in; the program's count of sleeps shows that it woke for it and has gone back to sleep.
    while (Asleep.State != 'S' || Asleep.Sleeps <= SleepsBefore || Session.UnreadInput() != 0) {
        if (Asleep.Ticks - Start.Ticks >= SpinningTicks ||
            std::chrono::steady_clock::now() > Deadline) {
            return ::testing::AssertionFailure()
                   << "the program did not take its keys and go to sleep: it took "
                   << Asleep.Ticks - Start.Ticks << " clock ticks of CPU time, state "
                   << Asleep.State;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Asleep = CpuUseOf(Process);
    }
    for (int Look = 0; Look < IdleLooks; ++Look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const CpuUse Now = CpuUseOf(Process);
        if (Now.State != 'S' || Now.Sleeps != Asleep.Sleeps || Now.Ticks != Asleep.Ticks) {
            return ::testing::AssertionFailure()
                   << "the program woke while it waited: state " << Now.State << ", "
                   << Now.Sleeps - Asleep.Sleeps << " more sleeps, " << Now.Ticks - Asleep.Ticks
                   << " more clock ticks of CPU time";
        }
    }
    return ::testing::AssertionSuccess();
}

// ---- The session ------------------------------------------------------------------------------

/// How the program's standard streams are handed over.
struct StreamCase {
    const char* Name;
    /// Standard input, and output where it is the terminal, are set O_NONBLOCK.
    bool NonBlocking;
    /// Standard output goes to a file, not the terminal; the program then draws nothing again
    /// after a stop.
    bool OutputToFile;
};

void PrintTo(const StreamCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

/// The keys of the arrows, in the order in which the first that changes a field is chosen.
struct Arrow {
    OutputCheck::Step Toward;
    std::string_view Keys;
};
constexpr std::array<Arrow, 4> Arrows = {{{OutputCheck::TowardLeft, "\x1b[D"},
                                          {OutputCheck::TowardTop, "\x1b[A"},
                                          {OutputCheck::TowardRight, "\x1b[C"},
                                          {OutputCheck::TowardBottom, "\x1b[B"}}};

/// The lines of Text, without their line ends. The terminal's own CR before each line feed of
/// what it shows is taken out again first.
std::vector<std::string> LinesOf(std::string_view Text, bool Shown) {
    std::string Written;
    for (std::size_t Index = 0; Index < Text.size(); ++Index) {
        if (!Shown || Text.substr(Index, 2) != "\r\n") {
            Written += Text[Index];
        }
    }
    std::string Rest;
    return ProgramRunner::SplitLines(Written, Rest);
}

class MacosPoll : public ::testing::TestWithParam<StreamCase> {
  protected:
    void SetUp() override {
        if (GetParam().OutputToFile) {
            OutputFile = ::testing::TempDir() + "macos_poll_output_XXXXXX";
            const int Fd = mkstemp(OutputFile.data());
            ASSERT_GE(Fd, 0) << OutputFile;
            close(Fd);
        }
    }

    void TearDown() override {
        if (!OutputFile.empty()) {
            unlink(OutputFile.c_str());
        }
    }

    void StartProgram() {
        TerminalStart Options;
        if (GetParam().NonBlocking) {
            Options.Arguments = {TILEMERGE_NONBLOCKING_START, ProgramRunner::BuiltProgram()};
        }
        Options.OutputPath = OutputFile;
        Session.emplace(ProgramRunner::ProgramEnvironment(
                            {"LANG=C", std::string("LD_PRELOAD=") + TILEMERGE_MACOS_POLL}),
                        Options);
        ASSERT_EQ(Session->StartFault(), "");
        if (OutputFile.empty()) {
            ASSERT_NO_FATAL_FAILURE(WaitForDrawing());
        } else {
            ASSERT_TRUE(WaitForFirstDrawingInTheFile());
        }
    }

    /// Nothing tells the test that a file has grown, so it is looked at again and again.
    [[nodiscard]] bool WaitForFirstDrawingInTheFile() const {
        const auto Deadline = std::chrono::steady_clock::now() + ProgramRunner::WaitLimit();
        while (!OutputCheck::LastDrawnField(OutputLines())) {
            if (std::chrono::steady_clock::now() > Deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    /// Waits for one more whole drawing on the terminal; DrawingStart and DrawingEnd then
    /// enclose it.
    void WaitForDrawing() {
        const std::optional<ProgramRunner::Span> Drawing = Session->WaitForDrawing(DrawingEnd);
        ASSERT_TRUE(Drawing.has_value()) << "no drawing; the terminal showed:\n"
                                         << Session->Shown();
        DrawingStart = Drawing->Start;
        DrawingEnd = Drawing->End;
    }

    [[nodiscard]] std::string LastDrawing() const {
        return Session->Shown().substr(DrawingStart, DrawingEnd - DrawingStart);
    }

    /// The lines the program has written so far, where it writes them.
    [[nodiscard]] std::vector<std::string> OutputLines() const {
        if (OutputFile.empty()) {
            return LinesOf(Session->Shown().substr(0, DrawingEnd), true);
        }
        std::ifstream File(OutputFile, std::ios::binary);
        const std::string Text{std::istreambuf_iterator<char>(File), {}};
        return LinesOf(Text, false);
    }

    /// Expects the lines written so far to be a game of Drawings drawings.
    void ExpectDrawings(int Drawings) const {
        const ProgramRunner::DrawingReport Report = ProgramRunner::CheckDrawings(OutputLines());
        EXPECT_EQ(Report.Fault, "") << "at line " << Report.FaultLine;
        EXPECT_EQ(Report.Drawings, Drawings);
    }

    /// Plays an arrow that changes the field as last drawn, once the program waits for it, and
    /// waits for its drawing; to a file, until the program has taken it and sleeps again.
    void PlayMove() {
        ASSERT_TRUE(IdleWhileWaiting(*Session)) << " (waiting for a key)";
        const std::optional<OutputCheck::Field> Cells = OutputCheck::LastDrawnField(OutputLines());
        ASSERT_TRUE(Cells.has_value()) << "no whole drawing";
        for (const Arrow& Move : Arrows) {
            if (OutputCheck::MoveChanges(*Cells, Move.Toward)) {
                if (OutputFile.empty()) {
                    Session->Send(Move.Keys);
                    ASSERT_NO_FATAL_FAILURE(WaitForDrawing());
                } else {
                    ASSERT_NO_FATAL_FAILURE(SendUnseenKey(Move.Keys));
                }
                return;
            }
        }
        FAIL() << "no move changes the field";
    }

    /// Types Key, which shows nothing on the terminal, and expects the program to take it and
    /// go back to sleep.
    void SendUnseenKey(std::string_view Key) {
        const long long SleepsBefore = CpuUseOf(Session->Program()).Sleeps;
        Session->Send(Key);
        ASSERT_TRUE(IdleWhileWaiting(*Session, SleepsBefore)) << " (after a key)";
    }

    /// Stops the program with Ctrl+Z and continues it; on the terminal, expects the field drawn
    /// again.
    void StopAndReturn() {
        const std::string Before = LastDrawing();
        Session->Send("\x1a");
        const int Stopped = Session->WaitForStatus();
        ASSERT_TRUE(WIFSTOPPED(Stopped)) << ProgramRunner::DescribeStatus(Stopped);
        kill(Session->Program(), SIGCONT);
        const int Continued = Session->WaitForStatus();
        ASSERT_TRUE(WIFCONTINUED(Continued)) << ProgramRunner::DescribeStatus(Continued);
        if (OutputFile.empty()) {
            ASSERT_NO_FATAL_FAILURE(WaitForDrawing());
            EXPECT_EQ(LastDrawing(), Before);
        }
    }

    std::string OutputFile;
    std::optional<TerminalSession> Session;
    std::size_t DrawingStart = 0;
    std::size_t DrawingEnd = 0;
};

TEST_P(MacosPoll, EveryKeyArrivesAndTheProgramSleepsWhileItWaits) {
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    constexpr int MovesBeforeTheStop = 6;
    for (int Move = 0; Move < MovesBeforeTheStop; ++Move) {
        ASSERT_NO_FATAL_FAILURE(PlayMove());
    }
    ExpectDrawings(MovesBeforeTheStop + 1);

    ASSERT_TRUE(IdleWhileWaiting(*Session)) << " (before the stop)";
    ASSERT_NO_FATAL_FAILURE(StopAndReturn());
    ASSERT_NO_FATAL_FAILURE(PlayMove());

    // Q ends play; the wait for Enter is as quiet, and ends at Enter and nothing before it.
    ASSERT_TRUE(IdleWhileWaiting(*Session)) << " (waiting for a key)";
    ASSERT_NO_FATAL_FAILURE(SendUnseenKey("q"));
    ASSERT_NO_FATAL_FAILURE(SendUnseenKey("x"));
    const std::size_t ShownBeforeEnter = Session->Shown().size();
    Session->Send("\r");
    const int Status = Session->WaitForStatus();
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0)
        << ProgramRunner::DescribeStatus(Status);
    EXPECT_EQ(Session->Shown().substr(ShownBeforeEnter), "");
    EXPECT_EQ(Session->UnreadInput(), 0) << "the program left keys unread";
    EXPECT_TRUE(ProgramRunner::SameSettings(Session->Settings(), Session->SettingsBefore()))
        << "now:    " << ProgramRunner::Describe(Session->Settings())
        << "\nbefore: " << ProgramRunner::Describe(Session->SettingsBefore());
    if (!OutputFile.empty()) {
        ExpectDrawings(MovesBeforeTheStop + 2); // nothing drawn again after the stop
    }
}

INSTANTIATE_TEST_SUITE_P(Terminal, MacosPoll,
                         ::testing::Values(StreamCase{"Blocking", false, false},
                                           StreamCase{"NonBlocking", true, false},
                                           StreamCase{"BlockingToAFile", false, true},
                                           StreamCase{"NonBlockingToAFile", true, true}),
                         [](const ::testing::TestParamInfo<StreamCase>& Info) {
                             return std::string(Info.param.Name);
                         });

} // namespace
