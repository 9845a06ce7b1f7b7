// SPDX-License-Identifier: MIT
#include "grid.h"

namespace Rules {

void ClearGrid(Grid& Field) {
    for (auto& Column : Field) {
        Column.fill(0);
    }
}

bool GridChanged(const Grid& Before, const Grid& After) {
    return Before != After;
}

bool GridFull(const Grid& Field) {
    for (int X = 1; X <= FieldSize; ++X) {
        for (int Y = 1; Y <= FieldSize; ++Y) {
            if (Field[X][Y] == 0) {
                return false;
            }
        }
    }
    return true;
}

bool CanGoOn(const Grid& Field) {
    for (int X = 1; X <= FieldSize; ++X) {
        for (int Y = 1; Y <= FieldSize; ++Y) {
            const Cell Value = Field[X][Y];
            // Any empty position lets some tile slide into it, wherever it lies. Comparing it
            // with its neighbours would miss a lone gap in the middle ringed by tiles.
            if (Value == 0) {
                return true;
            }
            // The border holds 0 and Value does not, so edge tiles never match their border.
            if (Value == Field[X + 1][Y] || Value == Field[X - 1][Y] || Value == Field[X][Y + 1] ||
                Value == Field[X][Y - 1]) {
                return true;
            }
        }
    }
    return false;
}

} // namespace Rules
