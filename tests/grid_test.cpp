// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <ostream>
#include <string>

#include "grid.h"
#include "grid_fixture.h"
#include "slide_and_merge.h"
#include "test_cases.h"

using namespace Rules;

TEST(ClearGrid, EmptiesEveryCellBorderIncluded) {
    Grid Field;
    for (auto& Column : Field) {
        Column.fill(8);
    }
    ClearGrid(Field);
    EXPECT_EQ(Field, Grid{});
}

TEST(GridChanged, FalseForACopyTrueAfterAnyOneCellChanges) {
    const Grid Original = GridFromRows(Chessboard);
    Grid Copy = Original;
    EXPECT_FALSE(GridChanged(Original, Copy));
    // Grids are compared whole, so a change anywhere counts, the border included.
    for (int X = 0; X < GridSize; ++X) {
        for (int Y = 0; Y < GridSize; ++Y) {
            Copy = Original;
            Copy[X][Y] += 2;
            EXPECT_TRUE(GridChanged(Original, Copy)) << "cell " << X << "," << Y;
        }
    }
}

TEST(GridFull, TellsAFieldWithAGapFromAFullOne) {
    EXPECT_FALSE(GridFull(Grid{}));
    EXPECT_TRUE(GridFull(GridFromRows(Chessboard)));
    for (int X = 1; X <= FieldSize; ++X) {
        for (int Y = 1; Y <= FieldSize; ++Y) {
            Grid Field = GridFromRows(Chessboard);
            Field[X][Y] = 0;
            EXPECT_FALSE(GridFull(Field)) << "gap at " << X << "," << Y;
        }
    }
}

struct EndCase {
    const char* Name;
    FieldRows Rows;
    bool GoesOn;
};

void PrintTo(const EndCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class CanGoOnTest : public testing::TestWithParam<EndCase> {};

TEST_P(CanGoOnTest, AnswersWhetherAMoveIsLeft) {
    EXPECT_EQ(CanGoOn(GridFromRows(GetParam().Rows)), GetParam().GoesOn);
}

INSTANTIATE_TEST_SUITE_P(
    EndTest, CanGoOnTest,
    testing::Values(
        EndCase{"ClearedField", {}, true}, EndCase{"FullWithoutEqualNeighbours", Chessboard, false},
        EndCase{
            "EqualPairInARow", {{{2, 4, 2, 4}, {4, 2, 4, 2}, {2, 4, 4, 8}, {4, 2, 8, 2}}}, true},
        EndCase{
            "EqualPairInAColumn", {{{2, 4, 2, 4}, {4, 2, 4, 2}, {2, 8, 2, 4}, {4, 8, 4, 2}}}, true},
        EndCase{"EqualPairInTheLastColumn",
                {{{2, 4, 2, 4}, {4, 2, 4, 8}, {2, 4, 2, 8}, {4, 2, 4, 2}}},
                true},
        EndCase{
            "OnlyGapInACorner", {{{2, 4, 2, 4}, {4, 2, 4, 2}, {2, 4, 2, 4}, {4, 2, 4, 0}}}, true},
        EndCase{
            "OnlyGapOnAnEdge", {{{2, 4, 0, 4}, {4, 2, 4, 2}, {2, 4, 2, 4}, {4, 2, 4, 2}}}, true},
        EndCase{"TwoGapsSideBySideInTheMiddle",
                {{{2, 4, 2, 4}, {4, 0, 0, 2}, {2, 4, 2, 4}, {4, 2, 4, 2}}},
                true},
        // A lone gap ringed by tiles, with no equal neighbours anywhere: a slide still fills it.
        EndCase{"OnlyGapInTheMiddle",
                {{{2, 4, 2, 4}, {4, 2, 0, 2}, {2, 4, 2, 4}, {4, 2, 4, 2}}},
                true}),
    TestCases::ByName);

// A position reached in ordinary play: the only gap is in the middle and no neighbours are
// equal, yet three of the four moves still change the field, so the game must go on.
TEST(CanGoOn, GoesOnWhileALoneGapInTheMiddleCanBeFilled) {
    Grid Field = GridFromRows({{{4, 8, 16, 32}, {8, 0, 16, 0}, {4, 8, 64, 32}, {8, 16, 32, 64}}});
    Score Total = 0;
    SlideAndMerge(Field, Total, DirLeft);
    ASSERT_EQ(RowsOf(Field)[1], (std::array<Cell, 4>{8, 16, 0, 0}));
    Field[4][2] = 2; // the new tile lands in column 4

    EXPECT_TRUE(CanGoOn(Field));
    for (Direction Dir : {DirUp, DirRight, DirDown}) {
        Grid Moved = Field;
        SlideAndMerge(Moved, Total, Dir);
        EXPECT_TRUE(GridChanged(Field, Moved)) << "direction " << Dir;
    }
}
