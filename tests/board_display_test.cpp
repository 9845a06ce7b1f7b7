// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "board_display.h"
#include "fake_platform.h"
#include "game_state.h"
#include "grid.h"
#include "grid_fixture.h"

using TextLines = std::vector<std::u16string>;

namespace {

// The frame spelled out by code point, since several of its characters look alike.
constexpr const char16_t* Top = u"\u250F\u2501\u2501\u2533\u2501\u2501\u2533\u2501\u2501\u2533"
                                u"\u2501\u2501\u2513";
constexpr const char16_t* Separator = u"\u2520\u2500\u2500\u2542\u2500\u2500\u2542\u2500\u2500"
                                      u"\u2542\u2500\u2500\u2528";
constexpr const char16_t* Bottom = u"\u2517\u2501\u2501\u253B\u2501\u2501\u253B\u2501\u2501\u253B"
                                   u"\u2501\u2501\u251B";
constexpr const char16_t* EmptyRow = u"\u2503    \u2503    \u2503    \u2503    \u2503";

class DrawBoardTest : public testing::Test {
  protected:
    void SetUp() override {
        FakePlatform::CallOnTheirOwn();
        Score = 0;
    }
};

} // namespace

TEST_F(DrawBoardTest, DrawsAClearedFieldAsScoreZeroAndFourEmptyRows) {
    EXPECT_EQ(FakePlatform::DrawingOf(Rules::Grid{}),
              (TextLines{u"Score=0", Top, EmptyRow, Separator, EmptyRow, Separator, EmptyRow,
                         Separator, EmptyRow, Bottom}));
}

TEST_F(DrawBoardTest, PutsEachTileInItsColumnAndRow) {
    Rules::Grid Field{};
    Field[2][1] = 2;
    Field[4][3] = 8;
    Score = 1234;
    EXPECT_EQ(
        FakePlatform::DrawingOf(Field),
        (TextLines{u"Score=1234", Top, u"\u2503    \u2503   2\u2503    \u2503    \u2503", Separator,
                   EmptyRow, Separator, u"\u2503    \u2503    \u2503    \u2503   8\u2503",
                   Separator, EmptyRow, Bottom}));
}

TEST_F(DrawBoardTest, RightAlignsValuesInFourColumnsAndNeverCutsLongerOnes) {
    const Rules::Grid Field = GridFromRows({{
        {2, 16, 128, 2048},
        {16384, 131072, 4, 0},
        {},
        {1073741824, 0, 0, 0},
    }});
    Score = 2147483647;
    const TextLines Drawing = FakePlatform::DrawingOf(Field);
    ASSERT_EQ(Drawing.size(), 10U);
    EXPECT_EQ(Drawing[0], u"Score=2147483647");
    EXPECT_EQ(Drawing[2], u"\u2503   2\u2503  16\u2503 128\u25032048\u2503");
    EXPECT_EQ(Drawing[4], u"\u250316384\u2503131072\u2503   4\u2503    \u2503");
    EXPECT_EQ(Drawing[8], u"\u25031073741824\u2503    \u2503    \u2503    \u2503");
}

TEST_F(DrawBoardTest, WritesEachDrawingBelowTheOneBefore) {
    Rules::Grid Field{};
    DrawBoard(Field);
    Field[1][1] = 4;
    Score = 4;
    DrawBoard(Field);
    const TextLines& Output = FakePlatform::Written();
    ASSERT_EQ(Output.size(), 20U);
    EXPECT_EQ(Output[0], u"Score=0");
    EXPECT_EQ(Output[10], u"Score=4");
    EXPECT_EQ(Output[12], u"\u2503   4\u2503    \u2503    \u2503    \u2503");
}
