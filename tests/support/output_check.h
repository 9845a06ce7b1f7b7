// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Judges what the program writes, line by line, without knowing the keys behind it: the start
// line, then whole drawings, then at most the end line; and answers which moves would change a
// drawn field. The one reader of drawings and the one move rule for every test, fuzz target and
// benchmark, so all of them hold the output to the same form.
//
// Besides the form of each line it checks what any game must keep to: the first field holds
// two 2s and the score 0; every later drawing follows a move that changed the field, so the
// field differs from the one before, its tile values add up to exactly 2 or 4 more (merges
// keep the sum, the new tile adds to it), and the score grows by the merged values only; the
// end line comes right after the first field on which no move is left, and nothing follows it.
// Lines are UTF-8, without their line end.

namespace OutputCheck {

inline constexpr std::string_view StartLine = "Initing......";
inline constexpr std::string_view EndLine = "=======End=========";
inline constexpr std::string_view ScorePrefix = "Score=";
inline constexpr std::string_view TopFrame = "┏━━┳━━┳━━┳━━┓";
inline constexpr std::string_view RowSeparator = "┠──╂──╂──╂──┨";
inline constexpr std::string_view BottomFrame = "┗━━┻━━┻━━┻━━┛";
inline constexpr std::string_view Bar = "┃";

/// Tile values by row, then column; 0 is an empty position.
using Field = std::array<std::array<std::int64_t, 4>, 4>;

/// The lines of one drawing: the score line, the frame and the four rows.
inline constexpr int DrawingLines = 10;

/// The most digits of a number read: far more than any game reaches, and far fewer than would
/// overflow a comparison.
inline constexpr std::size_t MaxDigits = 12;

/// Reads a decimal number without sign or leading zeros, small enough to compare safely.
inline bool ParseDecimal(std::string_view Text, std::int64_t& Value) {
    if (Text.empty() || Text.size() > MaxDigits || (Text[0] == '0' && Text.size() > 1)) {
        return false;
    }
    Value = 0;
    for (char Digit : Text) {
        if (Digit < '0' || Digit > '9') {
            return false;
        }
        Value = Value * 10 + (Digit - '0');
    }
    return true;
}

inline bool IsTileValue(std::int64_t Value) {
    return Value >= 2 && (Value & (Value - 1)) == 0;
}

/// One position of a row line: four spaces, or a tile value right-aligned in four columns (a
/// longer value in full, with no space before it).
inline bool ParsePosition(std::string_view Text, std::int64_t& Value) {
    if (Text == "    ") {
        Value = 0;
        return true;
    }
    const std::size_t Digits = Text.find_first_not_of(' ');
    if (Text.size() < 4 || Digits == std::string_view::npos || (Text.size() > 4 && Digits != 0)) {
        return false;
    }
    return ParseDecimal(Text.substr(Digits), Value) && IsTileValue(Value);
}

/// A row line: the bar, then four positions each closed by a bar.
inline bool ParseRow(std::string_view Line, std::array<std::int64_t, 4>& Row) {
    if (Line.substr(0, Bar.size()) != Bar) {
        return false;
    }
    Line.remove_prefix(Bar.size());
    for (std::int64_t& Value : Row) {
        const std::size_t Close = Line.find(Bar);
        if (Close == std::string_view::npos || !ParsePosition(Line.substr(0, Close), Value)) {
            return false;
        }
        Line.remove_prefix(Close + Bar.size());
    }
    return Line.empty();
}

/// Whether some move could still change Cells: an empty position or two equal neighbours.
inline bool AnyMoveLeft(const Field& Cells) {
    for (int Row = 0; Row < 4; ++Row) {
        for (int Column = 0; Column < 4; ++Column) {
            const std::int64_t Value = Cells[Row][Column];
            if (Value == 0 || (Column < 3 && Value == Cells[Row][Column + 1]) ||
                (Row < 3 && Value == Cells[Row + 1][Column])) {
                return true;
            }
        }
    }
    return false;
}

/// A move as the field sees it: the step of a tile toward the edge it slides to.
struct Step {
    int Column;
    int Row;
};

inline constexpr Step TowardLeft{-1, 0};
inline constexpr Step TowardTop{0, -1};
inline constexpr Step TowardRight{1, 0};
inline constexpr Step TowardBottom{0, 1};

/// Whether sliding toward Toward changes Cells: some tile has an empty position, or a tile of
/// its own value, next to it on that side.
inline bool MoveChanges(const Field& Cells, Step Toward) {
    for (int Row = 0; Row < 4; ++Row) {
        for (int Column = 0; Column < 4; ++Column) {
            const int NextRow = Row + Toward.Row;
            const int NextColumn = Column + Toward.Column;
            if (Cells[Row][Column] == 0 || NextRow < 0 || NextRow > 3 || NextColumn < 0 ||
                NextColumn > 3) {
                continue;
            }
            const std::int64_t Next = Cells[NextRow][NextColumn];
            if (Next == 0 || Next == Cells[Row][Column]) {
                return true;
            }
        }
    }
    return false;
}

/// The field of the last whole drawing in Lines (UTF-8, without line ends), if there is one.
inline std::optional<Field> LastDrawnField(const std::vector<std::string>& Lines) {
    for (std::size_t Index = Lines.size(); Index-- > 0;) {
        if (Lines[Index].rfind(ScorePrefix, 0) != 0 || Index + DrawingLines > Lines.size()) {
            continue;
        }
        Field Cells{};
        for (std::size_t Row = 0; Row < 4; ++Row) {
            if (!ParseRow(Lines[Index + 2 + 2 * Row], Cells[Row])) {
                return std::nullopt;
            }
        }
        return Cells;
    }
    return std::nullopt;
}

struct FieldSummary {
    int Tiles = 0;
    std::int64_t Sum = 0;
};

inline FieldSummary Summarize(const Field& Cells) {
    FieldSummary Summary;
    for (const auto& Row : Cells) {
        for (std::int64_t Value : Row) {
            if (Value != 0) {
                ++Summary.Tiles;
            }
            Summary.Sum += Value;
        }
    }
    return Summary;
}

class RunChecker {
  public:
    /// Takes the next line. Answers false from the first line that breaks the form on.
    bool Take(std::string_view Line) {
        if (FaultText != nullptr) {
            return false;
        }
        ++LineCount;
        const char* Problem = Judge(Line);
        if (Problem != nullptr) {
            FaultText = Problem;
            FaultLine = LineCount;
        }
        return FaultText == nullptr;
    }

    /// The output is over: answers whether it stopped after a whole drawing or the end line.
    bool Finish() {
        if (FaultText == nullptr) {
            const char* Problem = JudgeEnd();
            if (Problem != nullptr) {
                FaultText = Problem;
                FaultLine = LineCount + 1;
            }
        }
        return FaultText == nullptr;
    }

    /// What was wrong, or nullptr while all is well.
    [[nodiscard]] const char* Fault() const {
        return FaultText;
    }
    /// The line (from 1) at which the fault showed; one past the last line for a cut-off run.
    [[nodiscard]] int FaultLineNumber() const {
        return FaultLine;
    }
    [[nodiscard]] int Drawings() const {
        return DrawingCount;
    }
    [[nodiscard]] bool SawEndLine() const {
        return Stage == Place::AfterEndLine;
    }
    /// Whether the lines so far end with a whole drawing or the end line.
    [[nodiscard]] bool AtDrawingBoundary() const {
        return Stage == Place::BetweenDrawings || Stage == Place::AfterEndLine;
    }

  private:
    enum class Place { BeforeStartLine, BetweenDrawings, InDrawing, AfterEndLine };

    Place Stage = Place::BeforeStartLine;
    /// Which of the ten lines of the drawing comes next, 0 for the score line.
    int DrawingLine = 0;
    int DrawingCount = 0;
    int LineCount = 0;
    const char* FaultText = nullptr;
    int FaultLine = 0;
    std::int64_t NewScore = 0;
    Field NewField{};
    std::int64_t LastScore = 0;
    Field LastField{};

    const char* Judge(std::string_view Line) {
        switch (Stage) {
        case Place::BeforeStartLine:
            Stage = Place::BetweenDrawings;
            return Line == StartLine ? nullptr : "the first line is not the start line";
        case Place::BetweenDrawings:
            return JudgeAfterDrawing(Line);
        case Place::InDrawing:
            return JudgeDrawingLine(Line);
        case Place::AfterEndLine:
            return "a line after the end line";
        }
        return "lost track";
    }

    const char* JudgeAfterDrawing(std::string_view Line) {
        const bool Stuck = DrawingCount > 0 && !AnyMoveLeft(LastField);
        if (Line == EndLine) {
            if (!Stuck) {
                return "the end line under a field that still has a move";
            }
            Stage = Place::AfterEndLine;
            return nullptr;
        }
        if (Stuck) {
            return "no end line under a field without a move";
        }
        Stage = Place::InDrawing;
        DrawingLine = 0;
        return JudgeDrawingLine(Line);
    }

    const char* JudgeDrawingLine(std::string_view Line) {
        const int Index = DrawingLine++;
        if (Index == 0) {
            return Line.substr(0, ScorePrefix.size()) == ScorePrefix &&
                           ParseDecimal(Line.substr(ScorePrefix.size()), NewScore)
                       ? nullptr
                       : "not a score line";
        }
        if (Index == 1) {
            return Line == TopFrame ? nullptr : "not the top frame line";
        }
        if (Index == DrawingLines - 1) {
            return Line == BottomFrame ? CompleteDrawing() : "not the bottom frame line";
        }
        if (Index % 2 == 1) {
            return Line == RowSeparator ? nullptr : "not a row separator line";
        }
        return ParseRow(Line, NewField[(Index - 2) / 2]) ? nullptr : "not a row line";
    }

    const char* CompleteDrawing() {
        const char* Problem = DrawingCount == 0 ? JudgeFirstDrawing() : JudgeFollowingDrawing();
        ++DrawingCount;
        LastScore = NewScore;
        LastField = NewField;
        Stage = Place::BetweenDrawings;
        return Problem;
    }

    [[nodiscard]] const char* JudgeFirstDrawing() const {
        const FieldSummary Summary = Summarize(NewField);
        if (NewScore != 0) {
            return "the first drawing has a score";
        }
        return Summary.Tiles == 2 && Summary.Sum == 4 ? nullptr : "the first field is not two 2s";
    }

    [[nodiscard]] const char* JudgeFollowingDrawing() const {
        if (NewField == LastField) {
            return "a drawing the same as the one before";
        }
        const FieldSummary Before = Summarize(LastField);
        const FieldSummary After = Summarize(NewField);
        const std::int64_t Added = After.Sum - Before.Sum;
        if (Added != 2 && Added != 4) {
            return "the tiles do not add up to the last field's and one new tile";
        }
        // Each merge takes one tile away and adds its new value, at least 4, to the score.
        const int Merges = Before.Tiles + 1 - After.Tiles;
        const std::int64_t Gained = NewScore - LastScore;
        if (Merges < 0 || Gained < 4 * std::int64_t{Merges} || (Merges == 0) != (Gained == 0) ||
            Gained % 4 != 0) {
            return "the score does not follow the merges";
        }
        return nullptr;
    }

    [[nodiscard]] const char* JudgeEnd() const {
        if (Stage == Place::BeforeStartLine) {
            return "no output at all";
        }
        if (Stage == Place::InDrawing) {
            return "the output stops inside a drawing";
        }
        if (DrawingCount == 0) {
            return "no drawing";
        }
        if (Stage == Place::BetweenDrawings && !AnyMoveLeft(LastField)) {
            return "no end line under a field without a move";
        }
        return nullptr;
    }
};

} // namespace OutputCheck
