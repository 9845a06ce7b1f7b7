// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "grid.h"
#include "grid_fixture.h"
#include "slide_and_merge.h"

using namespace Rules;

namespace {

using LineValues = std::array<Cell, FieldSize>;

/// The cell at position Position (1 = leading end) of line Index in a move toward Dir.
Cell& CellOfLine(Grid& Field, Direction Dir, int Index, int Position) {
    const int Far = FieldSize + 1 - Position;
    switch (Dir) {
    case DirLeft:
        return Field[Position][Index];
    case DirRight:
        return Field[Far][Index];
    case DirUp:
        return Field[Index][Position];
    case DirDown:
        return Field[Index][Far];
    }
    throw std::invalid_argument("not a direction");
}

void PutLine(Grid& Field, Direction Dir, int Index, const LineValues& Values) {
    for (int Position = 1; Position <= FieldSize; ++Position) {
        CellOfLine(Field, Dir, Index, Position) = Values[Position - 1];
    }
}

LineValues ReadLine(Grid& Field, Direction Dir, int Index) {
    LineValues Values{};
    for (int Position = 1; Position <= FieldSize; ++Position) {
        Values[Position - 1] = CellOfLine(Field, Dir, Index, Position);
    }
    return Values;
}

/// The move of one line done step by step the long way (compact, merge, compact again), to
/// check the real move against on every line that small values can make.
LineValues ReferenceMove(LineValues Line, Score& Total) {
    auto Compact = [&Line] {
        for (int Target = 0; Target < FieldSize - 1; ++Target) {
            for (int Source = Target + 1; Source < FieldSize; ++Source) {
                if (Line[Target] == 0) {
                    Line[Target] = Line[Source];
                    Line[Source] = 0;
                }
            }
        }
    };
    Compact();
    for (int Position = 0; Position < FieldSize - 1; ++Position) {
        if (Line[Position] != 0 && Line[Position] == Line[Position + 1]) {
            Line[Position] *= 2;
            Line[Position + 1] = 0;
            Total += Line[Position];
        }
    }
    Compact();
    return Line;
}

/// The twenty border cells, in a fixed order.
std::vector<Cell> BorderOf(const Grid& Field) {
    std::vector<Cell> Border;
    for (int X = 0; X < GridSize; ++X) {
        for (int Y = 0; Y < GridSize; ++Y) {
            if (X == 0 || Y == 0 || X == GridSize - 1 || Y == GridSize - 1) {
                Border.push_back(Field[X][Y]);
            }
        }
    }
    return Border;
}

constexpr std::array AllDirections = {DirLeft, DirUp, DirRight, DirDown};

const char* NameOf(Direction Dir) {
    constexpr std::array<const char*, 4> Names = {"left", "up", "right", "down"};
    return Names.at(static_cast<std::size_t>(Dir) - 1);
}

/// A line as a failure shows it, from its leading end: [2 2 0 4].
std::string Text(const LineValues& Line) {
    std::ostringstream Out;
    Out << '[' << Line[0] << ' ' << Line[1] << ' ' << Line[2] << ' ' << Line[3] << ']';
    return Out.str();
}

/// A field as a failure shows it, row by row from the top: [2 0 0 0] [0 4 0 0] ...
std::string Text(const Grid& Field) {
    std::string Rows;
    for (const auto& Row : RowsOf(Field)) {
        Rows += (Rows.empty() ? "" : " ") + Text(Row);
    }
    return Rows;
}

/// Where a line ends up after a move, and what the move adds to the score.
struct LineMove {
    LineValues After;
    Score Added;

    bool operator==(const LineMove&) const = default;
};

std::string Text(const LineMove& Move) {
    return Text(Move.After) + " (+" + std::to_string(Move.Added) + ")";
}

/// A result that a move gave where another was expected, and the directions that gave it.
struct WrongMove {
    LineMove Got;
    std::string Directions;
};

/// Whether the move of Before toward every direction gives Expected: one line of report for
/// each wrong result, with the directions that gave it. Move(Before, Dir) makes the move.
template <typename MoveFunction>
testing::AssertionResult MovesEveryWayTo(const LineValues& Before, const LineMove& Expected,
                                         MoveFunction Move) {
    std::vector<WrongMove> Wrong;
    for (const Direction Dir : AllDirections) {
        const LineMove Got = Move(Before, Dir);
        if (Got == Expected) {
            continue;
        }
        const auto Same = std::find_if(Wrong.begin(), Wrong.end(),
                                       [&Got](const WrongMove& Seen) { return Seen.Got == Got; });
        if (Same == Wrong.end()) {
            Wrong.push_back({Got, NameOf(Dir)});
        } else {
            Same->Directions += std::string(", ") + NameOf(Dir);
        }
    }
    if (Wrong.empty()) {
        return testing::AssertionSuccess();
    }
    testing::AssertionResult Failure = testing::AssertionFailure();
    Failure << Text(Before) << " should become " << Text(Expected);
    for (const WrongMove& Each : Wrong) {
        Failure << "\n  toward " << Each.Directions << " it became " << Text(Each.Got);
    }
    return Failure;
}

struct LineCase {
    LineValues Before;
    LineValues After;
    Score Added;
};

// Each line is read from its leading end, so one case stands for all four directions.
constexpr auto LineCases = std::to_array<LineCase>({
    {{2, 2, 2, 2}, {4, 4, 0, 0}, 8},
    {{2, 2, 2, 0}, {4, 2, 0, 0}, 4},
    {{0, 2, 0, 2}, {4, 0, 0, 0}, 4},
    {{2, 0, 0, 2}, {4, 0, 0, 0}, 4},
    {{4, 4, 8, 8}, {8, 16, 0, 0}, 24},
    {{4, 2, 2, 0}, {4, 4, 0, 0}, 4},
    {{8, 4, 4, 8}, {8, 8, 8, 0}, 8},
    {{2, 4, 8, 16}, {2, 4, 8, 16}, 0},
    {{0, 0, 0, 0}, {0, 0, 0, 0}, 0},
});

/// The move of a field whose four lines all hold Before: the line they became, or the first line
/// that came out otherwise than the others, and what the score gained for each line.
LineMove MoveOfFourLikeLines(const LineValues& Before, Direction Dir) {
    Grid Field{};
    for (int Index = 1; Index <= FieldSize; ++Index) {
        PutLine(Field, Dir, Index, Before);
    }
    Score Total = 10;
    SlideAndMerge(Field, Total, Dir);
    LineMove Move{ReadLine(Field, Dir, 1), (Total - 10) / FieldSize};
    for (int Index = 2; Index <= FieldSize; ++Index) {
        if (ReadLine(Field, Dir, Index) != Move.After) {
            Move.After = ReadLine(Field, Dir, Index);
            break;
        }
    }
    if ((Total - 10) % FieldSize != 0) {
        Move.Added = -1; // the lines did not gain alike
    }
    return Move;
}

/// The move of Before as line 2 of an otherwise empty field.
LineMove MoveOfOneLine(const LineValues& Before, Direction Dir) {
    Grid Field{};
    PutLine(Field, Dir, 2, Before);
    Score Total = 0;
    SlideAndMerge(Field, Total, Dir);
    return {ReadLine(Field, Dir, 2), Total};
}

} // namespace

TEST(SlideAndMerge, MovesEveryLineOfTheTableInEveryDirection) {
    for (const LineCase& Case : LineCases) {
        EXPECT_TRUE(MovesEveryWayTo(Case.Before, {Case.After, Case.Added}, MoveOfFourLikeLines));
    }
}

TEST(SlideAndMerge, TreatsTheLinesOfAMoveIndependently) {
    for (Direction Dir : AllDirections) {
        Grid Field{};
        Grid Expected{};
        Score Added = 0;
        for (int Index = 1; Index <= FieldSize; ++Index) {
            PutLine(Field, Dir, Index, LineCases[Index - 1].Before);
            PutLine(Expected, Dir, Index, LineCases[Index - 1].After);
            Added += LineCases[Index - 1].Added;
        }
        const Grid Before = Field;
        Score Total = 0;
        SlideAndMerge(Field, Total, Dir);
        EXPECT_TRUE(Field == Expected && Total == Added)
            << "toward " << NameOf(Dir) << ":\n  before   " << Text(Before) << "\n  expected "
            << Text(Expected) << " (+" << Added << ")\n  got      " << Text(Field) << " (+" << Total
            << ")";
    }
}

// Every line of 0, 2, 4 and 8: the first that goes wrong is reported, as the rest would repeat it.
TEST(SlideAndMerge, AgreesWithTheStepByStepMoveOnEveryLineOfSmallTiles) {
    constexpr std::array<Cell, 4> Values = {0, 2, 4, 8};
    for (Cell First : Values) {
        for (Cell Second : Values) {
            for (Cell Third : Values) {
                for (Cell Fourth : Values) {
                    const LineValues Before = {First, Second, Third, Fourth};
                    LineMove Expected{{}, 0};
                    Expected.After = ReferenceMove(Before, Expected.Added);
                    ASSERT_TRUE(MovesEveryWayTo(Before, Expected, MoveOfOneLine));
                }
            }
        }
    }
}

TEST(SlideAndMerge, RightMergesThePairNearestToTheRightEdge) {
    Grid Field = GridFromRows({{{2, 2, 2, 0}, {}, {}, {}}});
    Score Total = 0;
    SlideAndMerge(Field, Total, DirRight);
    EXPECT_EQ(RowsOf(Field)[0], (LineValues{0, 0, 2, 4}));
    EXPECT_EQ(Total, 4);
}

TEST(SlideAndMerge, NeitherReadsNorWritesTheBorder) {
    std::mt19937 Random(7); // NOLINT(cert-msc51-cpp): the same fields in every run
    std::uniform_int_distribution<int> Exponent(0, 5);
    for (int Round = 0; Round < 200; ++Round) {
        Grid Clean{};
        for (int X = 1; X <= FieldSize; ++X) {
            for (int Y = 1; Y <= FieldSize; ++Y) {
                const int Power = Exponent(Random);
                Clean[X][Y] = Power == 0 ? 0 : 1 << Power;
            }
        }
        // A border of odd values that no tile can equal shows any read of it as a wrong move,
        // and any write as a changed border.
        Grid Marked = Clean;
        for (int Index = 0; Index < GridSize; ++Index) {
            Marked[0][Index] = Marked[GridSize - 1][Index] = Marked[Index][0] =
                Marked[Index][GridSize - 1] = 3;
        }
        for (Direction Dir : AllDirections) {
            Grid FromClean = Clean;
            Grid FromMarked = Marked;
            Score CleanTotal = 0;
            Score MarkedTotal = 0;
            SlideAndMerge(FromClean, CleanTotal, Dir);
            SlideAndMerge(FromMarked, MarkedTotal, Dir);
            // The first field that shows it is enough.
            ASSERT_TRUE(RowsOf(FromMarked) == RowsOf(FromClean) && MarkedTotal == CleanTotal &&
                        BorderOf(FromClean) == BorderOf(Clean) &&
                        BorderOf(FromMarked) == BorderOf(Marked))
                << "toward " << NameOf(Dir) << " from " << Text(Clean)
                << ":\n  with an empty border " << Text(FromClean) << " (+" << CleanTotal
                << ")\n  with a border of 3s " << Text(FromMarked) << " (+" << MarkedTotal << ")";
        }
    }
}

TEST(SlideAndMerge, AMoveThatChangesNothingLeavesGridAndScoreAlone) {
    const Grid Packed = GridFromRows({{{2, 4, 0, 0}, {8, 0, 0, 0}, {}, {16, 2, 8, 4}}});
    const Grid Full = GridFromRows(Chessboard);
    struct NoChangeCase {
        const Grid& Field;
        Direction Dir;
    };
    const auto Cases = std::to_array<NoChangeCase>(
        {{Packed, DirLeft}, {Full, DirLeft}, {Full, DirUp}, {Full, DirRight}, {Full, DirDown}});
    for (const auto& Case : Cases) {
        Grid Field = Case.Field;
        Score Total = 36;
        SlideAndMerge(Field, Total, Case.Dir);
        EXPECT_FALSE(GridChanged(Case.Field, Field))
            << "toward " << NameOf(Case.Dir) << " from " << Text(Case.Field) << ": " << Text(Field);
        EXPECT_EQ(Total, 36);
    }
}

TEST(SlideAndMerge, ACodeOutsideOneToFourChangesNothing) {
    const Grid Original = GridFromRows({{{2, 2, 0, 4}, {0, 2, 2, 0}, {4, 0, 4, 0}, {2, 0, 0, 2}}});
    for (int Code : {0, 5, -1, 39, 81}) {
        Grid Field = Original;
        Score Total = 0;
        SlideAndMerge(Field, Total, static_cast<Direction>(Code));
        EXPECT_TRUE(Field == Original) << "code " << Code << ": " << Text(Field);
        EXPECT_EQ(Total, 0);
    }
}
