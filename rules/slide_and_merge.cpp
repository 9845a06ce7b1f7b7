// SPDX-License-Identifier: MIT
#include "slide_and_merge.h"

#include <array>

namespace Rules {
namespace {

/// The four values of one row or column, the one at the leading edge first.
using LineValues = std::array<Cell, FieldSize>;

/// Moves one line toward its leading end: tiles close up past the gaps, and a tile that meets
/// an equal one merges with it, each tile at most once, pairs formed from the leading end on.
/// Inline, so that each direction's copy works on its cells where they lie.
inline LineValues MoveLine(const LineValues& Line, Score& Total) {
    LineValues Moved{};
    int Count = 0;
    // The tile that may still merge with the next one found.
    Cell Waiting = 0;
    // Unrolled: with each cell's place in the line fixed, the whole line stays in registers.
#pragma GCC unroll 4
    for (const Cell Value : Line) {
        if (Value == 0) {
            continue;
        }
        if (Value == Waiting) {
            Moved[Count++] = Value * 2;
            Total += Value * 2;
            Waiting = 0; // merged: it takes part in no other merge
        } else {
            if (Waiting != 0) {
                Moved[Count++] = Waiting;
            }
            Waiting = Value;
        }
    }
    if (Waiting != 0) {
        Moved[Count] = Waiting;
    }
    return Moved;
}

/// Cell Position (0 at the leading edge) of line Index (1..4) in a move toward Dir.
template <Direction Dir>
Cell& CellOfLine(Grid& Field, int Index, int Position) {
    if constexpr (Dir == DirLeft) {
        return Field[1 + Position][Index];
    } else if constexpr (Dir == DirRight) {
        return Field[FieldSize - Position][Index];
    } else if constexpr (Dir == DirUp) {
        return Field[Index][1 + Position];
    } else {
        return Field[Index][FieldSize - Position];
    }
}

/// The move in one direction. The direction is fixed when this is compiled, so every cell
/// address is worked out then too.
template <Direction Dir>
void MoveLines(Grid& Field, Score& Total) {
    for (int Index = 1; Index <= FieldSize; ++Index) {
        LineValues Line{};
        for (int Position = 0; Position < FieldSize; ++Position) {
            Line[Position] = CellOfLine<Dir>(Field, Index, Position);
        }
        const LineValues Moved = MoveLine(Line, Total);
        for (int Position = 0; Position < FieldSize; ++Position) {
            CellOfLine<Dir>(Field, Index, Position) = Moved[Position];
        }
    }
}

} // namespace

void SlideAndMerge(Grid& Field, Score& Total, Direction Dir) {
    switch (Dir) {
    case DirLeft:
        MoveLines<DirLeft>(Field, Total);
        break;
    case DirUp:
        MoveLines<DirUp>(Field, Total);
        break;
    case DirRight:
        MoveLines<DirRight>(Field, Total);
        break;
    case DirDown:
        MoveLines<DirDown>(Field, Total);
        break;
    }
}

} // namespace Rules
