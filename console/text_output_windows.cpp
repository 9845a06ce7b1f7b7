// SPDX-License-Identifier: MIT
#include "text_output.h"

#include <array>
#include <cstddef>
#include <string_view>

#include <windows.h>

#include "failure.h"

// The Windows API answers BOOL, an int that is non-zero for success, and is tested as it
// documents its own results.
// NOLINTBEGIN(readability-implicit-bool-conversion)

namespace {

HANDLE StdOutHandle = nullptr;
/// Whether standard output is a console, which takes UTF-16 as it is, whatever its code page.
bool ToConsole = false;
/// How WideCharToMultiByte is to treat characters the code page lacks: as its default
/// character, not a look-alike ('─' is not '-'). UTF-8 lacks none and takes no flags.
DWORD ConversionFlags = 0;

/// Up to this many units of a line are converted and written at once; the lines of a drawing
/// fit whole, longer ones go out in several pieces.
constexpr std::size_t PieceUnits = 128;

/// A piece of a line as the system calls take it, with room for the line end.
struct Piece {
    std::array<wchar_t, PieceUnits + 2> Units{};
    std::size_t Length = 0;
};

/// Bytes converted but not yet handed to the system, when standard output is a file or pipe.
constexpr std::size_t PendingCapacity = 4096;
std::array<char, PendingCapacity> Pending{};
std::size_t PendingLength = 0;

/// The most bytes one UTF-16 unit becomes in any code page (a surrogate pair takes two units).
constexpr std::size_t MaxBytesPerUnit = 4;

[[noreturn]] void ExitOnWriteFailure(DWORD Error) {
    ExitOnFailure("cannot write to standard output", static_cast<int>(Error));
}

/// The units that are the first half of a character beyond the Basic Multilingual Plane.
constexpr char16_t FirstHighSurrogate = 0xD800;
constexpr char16_t LastHighSurrogate = 0xDBFF;

bool IsHighSurrogate(char16_t Unit) {
    return Unit >= FirstHighSurrogate && Unit <= LastHighSurrogate;
}

/// Moves the front of Text into Part: at most PieceUnits units, and never the first half of a
/// surrogate pair without its second, which would come out as two default characters.
void TakePiece(std::u16string_view& Text, Piece& Part) {
    std::size_t Count = Text.size() < PieceUnits ? Text.size() : PieceUnits;
    if (Count < Text.size() && Count > 1 && IsHighSurrogate(Text[Count - 1])) {
        --Count;
    }
    for (Part.Length = 0; Part.Length < Count; ++Part.Length) {
        Part.Units[Part.Length] = static_cast<wchar_t>(Text[Part.Length]);
    }
    Text.remove_prefix(Count);
}

void WriteToConsole(const Piece& Part) {
    std::size_t Done = 0;
    while (Done < Part.Length) {
        DWORD Written = 0;
        if (!WriteConsoleW(StdOutHandle, Part.Units.data() + Done,
                           static_cast<DWORD>(Part.Length - Done), &Written, nullptr)) {
            ExitOnWriteFailure(GetLastError());
        }
        if (Written == 0) {
            ExitOnWriteFailure(ERROR_WRITE_FAULT); // would otherwise try forever
        }
        Done += Written;
    }
}

void Put(const char* Bytes, std::size_t Count) {
    for (std::size_t Index = 0; Index < Count; ++Index) {
        if (PendingLength == Pending.size()) {
            FlushOutput();
        }
        Pending[PendingLength++] = Bytes[Index];
    }
}

/// Converts Part to the system's code page, where characters it lacks become its default
/// character, and gathers the bytes.
void WriteConverted(const Piece& Part) {
    std::array<char, (PieceUnits + 2) * MaxBytesPerUnit> Bytes{};
    const int Count = WideCharToMultiByte(CP_ACP, ConversionFlags, Part.Units.data(),
                                          static_cast<int>(Part.Length), Bytes.data(),
                                          static_cast<int>(Bytes.size()), nullptr, nullptr);
    if (Count <= 0) {
        ExitOnWriteFailure(GetLastError());
    }
    Put(Bytes.data(), static_cast<std::size_t>(Count));
}

void WritePiece(const Piece& Part) {
    if (ToConsole) {
        WriteToConsole(Part);
    } else {
        WriteConverted(Part);
    }
}

} // namespace

void OpenTextOutput() {
    StdOutHandle = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD Mode = 0;
    ToConsole = GetConsoleMode(StdOutHandle, &Mode) != 0;
    ConversionFlags = GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
}

void WriteLine(std::u16string_view Text) {
    Piece Part;
    do {
        TakePiece(Text, Part);
        if (Text.empty()) {
            Part.Units[Part.Length++] = L'\r';
            Part.Units[Part.Length++] = L'\n';
        }
        WritePiece(Part);
    } while (!Text.empty());
}

void WriteInformationLine(std::u16string_view Text) {
    WriteLine(Text); // the game's line end is the system's own here
}

void FlushOutput() {
    std::size_t Done = 0;
    while (Done < PendingLength) {
        DWORD Written = 0;
        if (!WriteFile(StdOutHandle, Pending.data() + Done,
                       static_cast<DWORD>(PendingLength - Done), &Written, nullptr)) {
            ExitOnWriteFailure(GetLastError());
        }
        if (Written == 0) {
            ExitOnWriteFailure(ERROR_WRITE_FAULT);
        }
        Done += Written;
    }
    PendingLength = 0;
}

// NOLINTEND(readability-implicit-bool-conversion)
