#include "slide_and_merge.h"

namespace Rules {
namespace {

/// The four cells of one row or column, the one at the leading edge first.
using Line = std::array<Cell*, FieldSize>;

/// Line number Index (1..4) of the move Dir: rows for sideways moves, columns for vertical ones.
Line LineOf(Grid& Field, Direction Dir, int Index) {
    Line Cells{};
    for (int Position = 1; Position <= FieldSize; ++Position) {
        const int FromFarEdge = FieldSize + 1 - Position;
        Cell* Target = nullptr;
        switch (Dir) {
        case DirLeft:
            Target = &Field[Position][Index];
            break;
        case DirRight:
            Target = &Field[FromFarEdge][Index];
            break;
        case DirUp:
            Target = &Field[Index][Position];
            break;
        case DirDown:
            Target = &Field[Index][FromFarEdge];
            break;
        }
        Cells[Position - 1] = Target;
    }
    return Cells;
}

/// Packs the tiles of one line toward its leading end, merging equal neighbours on the way.
void SlideLine(const Line& Cells, Score& Total) {
    std::array<Cell, FieldSize> Tiles{};
    int TileCount = 0;
    for (const Cell* Position : Cells) {
        if (*Position != 0) {
            Tiles[TileCount++] = *Position;
        }
    }

    std::array<Cell, FieldSize> Result{};
    int ResultCount = 0;
    for (int K = 0; K < TileCount; ++K) {
        if (K + 1 < TileCount && Tiles[K] == Tiles[K + 1]) {
            Result[ResultCount] = Tiles[K] * 2;
            Total += Result[ResultCount];
            ++K; // the partner is used up: no tile merges twice in one move
        } else {
            Result[ResultCount] = Tiles[K];
        }
        ++ResultCount;
    }

    for (int Position = 0; Position < FieldSize; ++Position) {
        *Cells[Position] = Result[Position];
    }
}

} // namespace

void SlideAndMerge(Grid& Field, Score& Total, Direction Dir) {
    if (Dir != DirLeft && Dir != DirUp && Dir != DirRight && Dir != DirDown) {
        return;
    }
    for (int Index = 1; Index <= FieldSize; ++Index) {
        SlideLine(LineOf(Field, Dir, Index), Total);
    }
}

} // namespace Rules
