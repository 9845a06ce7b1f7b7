// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// The part ECMA-48 gives a 7-bit byte in a control sequence, read from the column of its code
// table that the byte stands in (03/11 is ';': column 3, row 11), not from the key decoder's own
// ranges: the one independent model of byte classes for the decoder's tests and its fuzz target.

namespace EcmaRoles {

/// Columns 0 and 1 hold control functions, column 2 intermediate bytes, column 3 parameter
/// bytes, columns 4 to 7 final bytes, all but 07/15, which is DEL. A byte beyond column 7 is no
/// part of a 7-bit sequence either.
enum class EcmaRole : std::uint8_t { Control, Intermediate, Parameter, Final, Delete, Beyond };

inline constexpr int RowsPerColumn = 16;
inline constexpr int LastColumn = 7;
inline constexpr int LastRow = 15;

/// The byte in the given column and row of the code table.
constexpr std::uint8_t Cell(int Column, int Row) {
    return static_cast<std::uint8_t>(Column * RowsPerColumn + Row);
}

constexpr EcmaRole RoleOf(std::uint8_t Byte) {
    const int Column = Byte / RowsPerColumn;
    const int Row = Byte % RowsPerColumn;
    if (Column > LastColumn) {
        return EcmaRole::Beyond;
    }
    if (Column < 2) {
        return EcmaRole::Control;
    }
    if (Column == 2) {
        return EcmaRole::Intermediate;
    }
    if (Column == 3) {
        return EcmaRole::Parameter;
    }
    return Column == LastColumn && Row == LastRow ? EcmaRole::Delete : EcmaRole::Final;
}

} // namespace EcmaRoles
