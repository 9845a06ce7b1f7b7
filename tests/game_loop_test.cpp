// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <ios>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "chunked_source.h"
#include "fake_platform.h"
#include "game_loop.h"
#include "game_state.h"
#include "grid.h"
#include "grid_fixture.h"
#include "slide_and_merge.h"
#include "test_cases.h"
#include "tile_placement.h"
#include "virtual_keys.h"

using namespace FakePlatform;
using TextLines = std::vector<std::u16string>;

namespace {

int CountTiles(const Rules::Grid& Field, Rules::Cell Value) {
    int Count = 0;
    for (const auto& Column : Field) {
        for (Rules::Cell Cell : Column) {
            if (Cell == Value) {
                ++Count;
            }
        }
    }
    return Count;
}

/// Puts Rows on the field and a known seed in the generator, between two reads.
Step SetField(const FieldRows& Rows, std::uint64_t Seed) {
    return Then([Rows, Seed] {
        Board = GridFromRows(Rows);
        Rules::SeedRandomWith(Seed);
    });
}

/// The lines written from line First on.
TextLines LinesFrom(std::size_t First) {
    const TextLines& All = FakePlatform::Written();
    return First < All.size()
               ? TextLines(All.begin() + static_cast<std::ptrdiff_t>(First), All.end())
               : TextLines{};
}

// Tiles packed to the left, no two equal neighbours in a row: a move left changes nothing, a
// move right does.
constexpr FieldRows PackedLeft = {{{2, 4, 0, 0}, {8, 0, 0, 0}, {}, {16, 2, 8, 0}}};

// A move left leaves one gap in the top right corner; whatever tile lands there, no move is
// left afterwards.
constexpr FieldRows OneMoveFromTheEnd = {{
    {0, 8, 16, 32},
    {16, 32, 8, 64},
    {8, 16, 32, 8},
    {32, 8, 16, 32},
}};

} // namespace

TEST(RunGame, StartsWithTheStartLineAndAFieldOfTwoTwos) {
    PlayEvents({});
    RunGame();
    const TextLines& Output = FakePlatform::Written();
    ASSERT_EQ(Output.size(), 11U);
    EXPECT_EQ(Output[0], u"Initing......");
    EXPECT_EQ(Score, 0);
    EXPECT_EQ(CountTiles(Board, 2), 2);
    EXPECT_EQ(CountTiles(Board, 0), 36 - 2);
    EXPECT_EQ(LinesFrom(1), DrawingOf(Board));
}

TEST(RunGame, TheEndOfInputEndsTheGameLikeQ) {
    PlayEvents({});
    RunGame();
    EXPECT_EQ(FakePlatform::InputCalls(),
              (std::vector<std::string>{"open", "final line", "close"}));
}

TEST(RunGame, AMoveThatChangesTheFieldPlacesATileThenDraws) {
    Rules::Grid Expected = GridFromRows(PackedLeft);
    Rules::Score ExpectedScore = 0;
    Rules::SlideAndMerge(Expected, ExpectedScore, Rules::DirRight);
    // The new tile's position is drawn first, then its value.
    Rules::SeedRandomWith(7);
    const Rules::CellPosition Position = Rules::PickEmptyCell(Expected);
    Expected[Position.X][Position.Y] = Rules::NewTileValue();

    PlayEvents({SetField(PackedLeft, 7), Press(VkRight)});
    RunGame();
    EXPECT_EQ(Board, Expected);
    EXPECT_EQ(LinesFrom(11), DrawingOf(Expected));
}

namespace {

struct ArrowCase {
    const char* Name;
    std::uint16_t Key;
    /// The field after the move, before the new tile.
    FieldRows Moved;
};

void PrintTo(const ArrowCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

// Two tiles away from every edge, so that each arrow moves them, each toward its own edge.
constexpr FieldRows InTheMiddle = {{{}, {0, 2, 0, 0}, {0, 0, 4, 0}, {}}};

constexpr auto ArrowCases = std::to_array<ArrowCase>({
    {"Left", VkLeft, {{{}, {2, 0, 0, 0}, {4, 0, 0, 0}, {}}}},
    {"Up", VkUp, {{{0, 2, 4, 0}, {}, {}, {}}}},
    {"Right", VkRight, {{{}, {0, 0, 0, 2}, {0, 0, 0, 4}, {}}}},
    {"Down", VkDown, {{{}, {}, {}, {0, 2, 4, 0}}}},
});

class ArrowKeys : public testing::TestWithParam<ArrowCase> {};

} // namespace

TEST_P(ArrowKeys, MoveTheTilesTowardTheirEdge) {
    Rules::Grid Expected = GridFromRows(GetParam().Moved);
    Rules::SeedRandomWith(7);
    const Rules::CellPosition Position = Rules::PickEmptyCell(Expected);
    Expected[Position.X][Position.Y] = Rules::NewTileValue();

    PlayEvents({SetField(InTheMiddle, 7), Press(GetParam().Key)});
    RunGame();
    EXPECT_EQ(RowsOf(Board), RowsOf(Expected));
    EXPECT_EQ(FakePlatform::Written().size(), 21U);
}

INSTANTIATE_TEST_SUITE_P(RunGame, ArrowKeys, testing::ValuesIn(ArrowCases), TestCases::ByName);

TEST(RunGame, AddsMergedValuesToTheScoreAndDrawsIt) {
    PlayEvents({SetField({{{2, 2, 4, 4}, {}, {}, {8, 8, 0, 0}}}, 3), Press(VkLeft)});
    RunGame();
    EXPECT_EQ(Score, 4 + 8 + 16);
    EXPECT_EQ(RowsOf(Board)[0][0], 4);
    EXPECT_EQ(RowsOf(Board)[0][1], 8);
    ASSERT_EQ(FakePlatform::Written().size(), 21U);
    EXPECT_EQ(FakePlatform::Written()[11], u"Score=28");
}

TEST(RunGame, AMoveThatChangesNothingWritesNothingAndPlacesNothing) {
    std::size_t LinesBefore = 0;
    PlayEvents({SetField(PackedLeft, 5),
                Then([&] { LinesBefore = FakePlatform::Written().size(); }), Press(VkLeft),
                Then([&] {
                    EXPECT_EQ(FakePlatform::Written().size(), LinesBefore);
                    EXPECT_EQ(Board, GridFromRows(PackedLeft));
                    EXPECT_EQ(Score, 0);
                }),
                Press(VkRight)});
    RunGame();
    EXPECT_EQ(FakePlatform::Written().size(), LinesBefore + 10) << "the next key still moves";
}

TEST(RunGame, EveryRepeatedPressIsATurn) {
    PlayEvents({SetField({{{2, 0, 0, 0}, {}, {}, {}}}, 11), Press(VkRight), Press(VkLeft),
                Press(VkRight)});
    RunGame();
    EXPECT_EQ(FakePlatform::Written().size(), 11U + 3 * 10);
}

TEST(RunGame, IgnoresReleasesOtherEventsAndOtherKeys) {
    std::vector<Step> Script = {SetField(PackedLeft, 5)};
    for (std::uint16_t Code : {VkLeft, VkUp, VkRight, VkDown, VkQ}) {
        Script.push_back(Release(Code));
        Script.push_back(OtherEvent(Code));
    }
    // Codes just outside the arrows, and keys that mean something elsewhere.
    for (int Code : {0x00, 0x24, 0x29, 0x41, 0x51 - 36, int{VkEscape}, int{VkReturn}, 0xFFFF}) {
        Script.push_back(Press(static_cast<std::uint16_t>(Code)));
    }
    PlayEvents(Script);
    RunGame();
    EXPECT_EQ(FakePlatform::Written().size(), 11U);
    EXPECT_EQ(Board, GridFromRows(PackedLeft));
    EXPECT_EQ(FakePlatform::EventsRead(), static_cast<int>(Script.size()) - 1);
}

// Back in the foreground, the field is drawn again as it is: no move, no new tile, the score
// the same. Each return draws once.
TEST(RunGame, AResumeDrawsTheFieldAgainAndChangesNothing) {
    TextLines Placed;
    TextLines Moved;
    Rules::Grid MovedField{};
    PlayEvents({SetField(PackedLeft, 5), Then([&] { Placed = DrawingOf(Board); }), Resume(),
                Press(VkRight), Then([&] {
                    Moved = DrawingOf(Board);
                    MovedField = Board;
                }),
                Resume(), Resume()});
    RunGame();
    ASSERT_EQ(FakePlatform::Written().size(), 11U + 4 * 10);
    const TextLines After = LinesFrom(11);
    EXPECT_EQ(TextLines(After.begin(), After.begin() + 10), Placed);
    EXPECT_EQ(TextLines(After.begin() + 10, After.begin() + 20), Moved);
    EXPECT_EQ(TextLines(After.begin() + 20, After.begin() + 30), Moved);
    EXPECT_EQ(TextLines(After.begin() + 30, After.end()), Moved);
    EXPECT_EQ(Board, MovedField);
}

TEST(RunGame, QEndsTheKeyLoopWithNothingMoreWritten) {
    PlayEvents({SetField(PackedLeft, 5), Press(VkQ), Press(VkRight)});
    RunGame();
    EXPECT_EQ(FakePlatform::Written().size(), 11U);
    EXPECT_EQ(FakePlatform::EventsRead(), 1) << "nothing is read after Q";
    EXPECT_EQ(FakePlatform::InputCalls(),
              (std::vector<std::string>{"open", "final line", "close"}));
}

TEST(RunGame, WritesTheEndLineRightUnderTheLastDrawingAndTakesNoMoreMoves) {
    PlayEvents({SetField(OneMoveFromTheEnd, 9), Press(VkLeft), Press(VkRight), Press(VkDown)});
    RunGame();
    const TextLines Written = LinesFrom(11);
    ASSERT_EQ(Written.size(), 11U);
    EXPECT_EQ(TextLines(Written.begin(), Written.end() - 1), DrawingOf(Board));
    EXPECT_EQ(Written.back(), u"=======End=========");
    EXPECT_EQ(FakePlatform::EventsRead(), 1) << "keys after the end are not moves";
    EXPECT_EQ(FakePlatform::InputCalls(),
              (std::vector<std::string>{"open", "final line", "close"}));
}

TEST(RunGame, GoesOnWhileALoneGapInTheMiddleRemains) {
    // A move left opens two gaps in row 2; after the new tile one of them may be the only gap,
    // ringed by unequal tiles. Play goes on, since a slide still fills it.
    const FieldRows Rows = {{{4, 8, 16, 32}, {8, 0, 16, 0}, {4, 8, 64, 32}, {8, 16, 32, 64}}};
    for (std::uint64_t Seed = 0; Seed < 20; ++Seed) {
        PlayEvents({SetField(Rows, Seed), Press(VkLeft)});
        RunGame();
        EXPECT_NE(FakePlatform::Written().back(), u"=======End=========") << "seed " << Seed;
    }
}

namespace FakePlatform {

void PrintTo(const RunSummary& Summary, std::ostream* Out) {
    *Out << Summary.Lines << " lines, " << Summary.Drawings << " drawings, "
         << (Summary.SawEndLine ? "the end line, " : "") << "hash " << std::hex
         << Summary.OutputHash << std::dec;
}

} // namespace FakePlatform

namespace {

/// The bytes a terminal sends for each arrow (ANSI cursor keys), and the arrow's key.
struct ArrowBytes {
    const char* Bytes;
    std::uint16_t Key;
};

constexpr auto TerminalArrows = std::to_array<ArrowBytes>({
    {"\x1b[D", VkLeft},
    {"\x1b[A", VkUp},
    {"\x1b[C", VkRight},
    {"\x1b[B", VkDown},
});

FakePlatform::RunSummary PlayJudged(const std::vector<Step>& Script, std::uint64_t Seed) {
    PlayEvents(std::span<const Step>(Script), Output::Hashed, Seed);
    RunGame();
    return EndRun();
}

FakePlatform::RunSummary PlayJudged(const SplitInput& Input, std::uint64_t Seed) {
    PlayBytes(Input, Output::Hashed, Seed);
    RunGame();
    return EndRun();
}

} // namespace

// The same arrows as key events and as the bytes a terminal sends, read whole or cut in the
// middle of every sequence, play one game: the output is the same, line for line.
TEST(RunGame, PlaysTheSameGameFromKeyEventsAndFromBytesWholeOrSplit) {
    constexpr std::uint64_t Seed = 21;
    std::vector<Step> Script;
    std::string Stream;
    for (int Turn = 0; Turn < 60; ++Turn) {
        const ArrowBytes& Arrow = TerminalArrows[(Turn * 7 + Turn / 5) % TerminalArrows.size()];
        Script.push_back(Press(Arrow.Key));
        Stream += Arrow.Bytes;
    }
    const auto* Bytes = reinterpret_cast<const std::uint8_t*>(Stream.data());
    // Chunks of 1, 2 and 4 bytes, in turn.
    constexpr std::array<std::uint8_t, 3> ChunkLengths = {0, 1, 3};

    const FakePlatform::RunSummary FromEvents = PlayJudged(Script, Seed);
    EXPECT_GT(FromEvents.Drawings, 10);
    EXPECT_EQ(PlayJudged(SplitInput{nullptr, 0, Bytes, Stream.size()}, Seed), FromEvents);
    EXPECT_EQ(PlayJudged(SplitInput{ChunkLengths.data(), ChunkLengths.size(), Bytes, Stream.size()},
                         Seed),
              FromEvents);
}
