// SPDX-License-Identifier: MIT
#include "board_display.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "game_state.h"
#include "text_output.h"

namespace {

// Heavy lines outside and for the bars, light lines between the rows. Each box character is
// drawn two columns wide by the consoles the layout is made for, so every horizontal stroke
// pair spans one four-column position.
constexpr std::u16string_view TopFrame = u"┏━━┳━━┳━━┳━━┓";
constexpr std::u16string_view RowSeparator = u"┠──╂──╂──╂──┨";
constexpr std::u16string_view BottomFrame = u"┗━━┻━━┻━━┻━━┛";
constexpr std::u16string_view Bar = u"┃";
constexpr std::u16string_view EmptyPosition = u"    ┃";

/// Room for the longest line, a row of four ten-digit values and its five bars.
constexpr std::size_t LineCapacity = 64;

/// The columns a tile's value is right-aligned in.
constexpr std::size_t CellWidth = 4;

/// The text of one line, built in place before it is written whole.
struct LineText {
    std::array<char16_t, LineCapacity> Units{};
    std::size_t Length = 0;
};

void Append(LineText& Line, std::u16string_view Text) {
    for (char16_t Unit : Text) {
        Line.Units[Line.Length++] = Unit;
    }
}

/// Appends Value in decimal, right-aligned with spaces to at least Width characters. Tiles and
/// the score are never negative.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): called only below, Width 0 or CellWidth
void AppendNumber(LineText& Line, std::int32_t Value, std::size_t Width) {
    std::array<char16_t, 10> Digits{};
    std::size_t Count = 0;
    auto Rest = static_cast<std::uint32_t>(Value);
    do {
        Digits[Count++] = static_cast<char16_t>(u'0' + Rest % 10);
        Rest /= 10;
    } while (Rest != 0);
    for (std::size_t Pad = Count; Pad < Width; ++Pad) {
        Append(Line, u" ");
    }
    while (Count > 0) {
        Line.Units[Line.Length++] = Digits[--Count];
    }
}

void WriteText(const LineText& Line) {
    WriteLine(std::u16string_view(Line.Units.data(), Line.Length));
}

void WriteScoreLine() {
    LineText Line;
    Append(Line, u"Score=");
    AppendNumber(Line, Score, 0);
    WriteText(Line);
}

void WriteRow(const Rules::Grid& Field, int Y) {
    LineText Line;
    Append(Line, Bar);
    for (int X = 1; X <= Rules::FieldSize; ++X) {
        if (Field[X][Y] == 0) {
            Append(Line, EmptyPosition);
        } else {
            AppendNumber(Line, Field[X][Y], CellWidth);
            Append(Line, Bar);
        }
    }
    WriteText(Line);
}

} // namespace

void DrawBoard(const Rules::Grid& Field) {
    WriteScoreLine();
    WriteLine(TopFrame);
    for (int Y = 1; Y <= Rules::FieldSize; ++Y) {
        WriteRow(Field, Y);
        if (Y < Rules::FieldSize) {
            WriteLine(RowSeparator);
        }
    }
    WriteLine(BottomFrame);
}
