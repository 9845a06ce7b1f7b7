// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>

#include "output_check.h"
#include "program_runner.h"

// The build that TILEMERGE_TEST_COMMAND starts, played on a pseudo-terminal through the console
// of its own system: the Windows build in a real Wine console, which turns the keys the terminal
// sends into key events for the program, reads the final line in the console's own line mode,
// and writes its screen back to the terminal. Natively there is no such build to play, and the
// tests are not run.

namespace {

using ProgramRunner::TerminalSession;
using ProgramRunner::TerminalStart;

/// The lines the console showed, each without its line end: Wine's console writes each line of
/// its screen as it fills, between sequences that hide and show the cursor, and ends it with CR
/// LF, which the terminal makes CR CR LF. A line still being written is left out.
std::vector<std::string> ConsoleLines(std::string_view Shown) {
    std::vector<std::string> Lines;
    std::string Line;
    for (std::size_t Index = 0; Index < Shown.size(); ++Index) {
        const char Char = Shown[Index];
        if (Char == '\x1b' && Shown.substr(Index + 1, 1) == "[") {
            // A control sequence: parameters and intermediates up to the final byte.
            Index += 2;
            while (Index < Shown.size() && (Shown[Index] < 0x40 || Shown[Index] > 0x7E)) {
                ++Index;
            }
        } else if (Char == '\n') {
            Lines.push_back(Line);
            Line.clear();
        } else if (Char != '\r') {
            Line += Char;
        }
    }
    return Lines;
}

/// An arrow key as the terminal sends it, and where it moves the tiles.
struct ArrowKey {
    std::string_view Name;
    std::string_view Keys;
    OutputCheck::Step Toward;
};

/// Every arrow, and one with Shift, which the console hands over as the arrow with a modifier.
constexpr std::array<ArrowKey, 5> Arrows = {
    {{"Right", "\x1b[C", OutputCheck::TowardRight},
     {"Left", "\x1b[D", OutputCheck::TowardLeft},
     {"Up", "\x1b[A", OutputCheck::TowardTop},
     {"Down", "\x1b[B", OutputCheck::TowardBottom},
     {"Shift+Right", "\x1b[1;2C", OutputCheck::TowardRight}}};

class ConsoleOfTestCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!ProgramRunner::UsingTestCommand()) {
            GTEST_SKIP() << "no TILEMERGE_TEST_COMMAND names a build to play in its console";
        }
        TerminalStart Options;
        Options.Arguments = ProgramRunner::TestCommandWords();
        // The console writes the frame in the locale's character set.
        Session.emplace(ProgramRunner::ProgramEnvironment({"LC_ALL=C.UTF-8"}), Options);
        ASSERT_EQ(Session->StartFault(), "");
    }

    /// Waits until the console has shown Count whole drawings in all.
    void WaitForDrawings(int Count) {
        while (DrawingsShown < Count) {
            const std::size_t Frame =
                Session->WaitForText(OutputCheck::BottomFrame, AfterLastDrawing);
            ASSERT_NE(Frame, std::string::npos)
                << "no drawing number " << DrawingsShown + 1 << "; the console showed:\n"
                << Session->Shown();
            const std::size_t LineEnd = Session->WaitForText("\n", Frame);
            ASSERT_NE(LineEnd, std::string::npos);
            AfterLastDrawing = LineEnd + 1;
            ++DrawingsShown;
        }
    }

    /// The lines of the drawings shown so far, the start line before them.
    [[nodiscard]] std::vector<std::string> DrawingLines() const {
        return ConsoleLines(Session->Shown().substr(0, AfterLastDrawing));
    }

    std::optional<TerminalSession> Session;
    int DrawingsShown = 0;
    std::size_t AfterLastDrawing = 0;
};

TEST_F(ConsoleOfTestCommand, PlaysEachMoveOnceAndEndsAtEnterAfterQWithTheTerminalAsFound) {
    // Keys typed before the console has taken the terminal over would be echoed by it.
    bool Raw = false;
    ASSERT_TRUE(Session->WaitForModeReport(Raw) && Raw)
        << "the console did not switch the terminal's flow control off";
    ASSERT_NO_FATAL_FAILURE(WaitForDrawings(1));
    ProgramRunner::DrawingReport Report = ProgramRunner::CheckDrawings(DrawingLines());
    ASSERT_EQ(Report.Fault, "") << Session->Shown();

    // A move that changes the field is drawn once; one that changes nothing draws nothing, which
    // the count at the next drawing, or at the end, shows.
    int Expected = 1;
    for (const ArrowKey& Key : Arrows) {
        const std::optional<OutputCheck::Field> Field = OutputCheck::LastDrawnField(DrawingLines());
        ASSERT_TRUE(Field.has_value()) << Session->Shown();
        const bool Changes = OutputCheck::MoveChanges(*Field, Key.Toward);
        Session->Send(Key.Keys);
        if (Changes) {
            ASSERT_NO_FATAL_FAILURE(WaitForDrawings(++Expected)) << "after " << Key.Name;
        }
    }
    ASSERT_GE(Expected, 2) << "no arrow changed the field";

    // After Q a move that would change the field draws nothing, and the console reads a line in
    // its own mode: a typed x shows, and Enter ends the program.
    const std::optional<OutputCheck::Field> Field = OutputCheck::LastDrawnField(DrawingLines());
    ASSERT_TRUE(Field.has_value());
    std::string_view ChangingMove;
    for (const ArrowKey& Key : Arrows) {
        if (ChangingMove.empty() && OutputCheck::MoveChanges(*Field, Key.Toward)) {
            ChangingMove = Key.Keys;
        }
    }
    Session->Send("q");
    Session->Send(ChangingMove);
    Session->Send("x");
    ASSERT_NE(Session->WaitForText("x", AfterLastDrawing), std::string::npos)
        << "the typed x did not show after q; the console showed:\n"
        << Session->Shown();
    Session->Send("\r");
    const int Status = Session->WaitForStatus();
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0)
        << ProgramRunner::DescribeStatus(Status);

    Report = ProgramRunner::CheckDrawings(DrawingLines());
    EXPECT_EQ(Report.Fault, "");
    EXPECT_EQ(Report.Drawings, Expected) << Session->Shown();
    EXPECT_FALSE(Report.EndLine);
    const std::vector<std::string> Lines = ConsoleLines(Session->Shown());
    EXPECT_EQ(std::vector<std::string>(
                  Lines.begin() + static_cast<std::ptrdiff_t>(DrawingLines().size()), Lines.end()),
              std::vector<std::string>{"x"})
        << "more than the typed line after the last drawing";

    // The console puts the terminal back when it ends, which may be after the program has.
    for (const pid_t Left : Session->OtherProcesses()) {
        EXPECT_TRUE(ProgramRunner::WaitForProcessEnd(Left)) << "process " << Left << " stays";
    }
    EXPECT_TRUE(ProgramRunner::SameSettings(Session->Settings(), Session->SettingsBefore()))
        << "now:    " << ProgramRunner::Describe(Session->Settings())
        << "\nbefore: " << ProgramRunner::Describe(Session->SettingsBefore());
}

} // namespace
