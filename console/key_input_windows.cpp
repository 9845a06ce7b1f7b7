// SPDX-License-Identifier: MIT
#include "key_input.h"

#include <array>
#include <cstddef>

#include <windows.h>

#include "byte_input.h"
#include "console_event.h"
#include "failure.h"
#include "text_output.h"
#include "virtual_keys.h"

// The game loop compares the codes it is handed with these names, and a console delivers the
// platform's own codes; the byte decoder must answer the very same numbers.
static_assert(VkReturn == VK_RETURN);
static_assert(VkEscape == VK_ESCAPE);
static_assert(VkLeft == VK_LEFT);
static_assert(VkUp == VK_UP);
static_assert(VkRight == VK_RIGHT);
static_assert(VkDown == VK_DOWN);
static_assert(VkQ == 'Q');

// The Windows API answers BOOL, an int that is non-zero for success, and is tested as it
// documents its own results.
// NOLINTBEGIN(readability-implicit-bool-conversion)

namespace {

HANDLE StdInHandle = nullptr;
INPUT_RECORD InputRecord{};
DWORD EventsRead = 0;
/// Whether standard input is a console, which hands over key events. Anything else (a pipe, a
/// file) hands over the bytes a terminal would send.
bool FromConsole = false;

[[noreturn]] void ExitOnReadFailure(DWORD Error) {
    ExitOnFailure("cannot read standard input", static_cast<int>(Error));
}

std::size_t ReadStandardInput(unsigned char* Buffer, std::size_t Capacity) {
    FlushOutput(); // what was written shows before the program waits
    DWORD Count = 0;
    if (ReadFile(StdInHandle, Buffer, static_cast<DWORD>(Capacity), &Count, nullptr)) {
        return Count;
    }
    const DWORD Error = GetLastError();
    if (Error == ERROR_BROKEN_PIPE) {
        return 0; // the writer closed its end: the input has ended
    }
    ExitOnReadFailure(Error);
}

ByteInput StandardInput{ReadStandardInput};

/// Takes the event in InputRecord as the game loop sees it. Releases, mouse, focus, menu and
/// window-size events come through too; the game loop passes over them.
ConsoleEvent EventOfRecord() {
    ConsoleEvent Event;
    Event.IsKeyEvent = EventsRead == 1 && InputRecord.EventType == KEY_EVENT;
    if (Event.IsKeyEvent) {
        Event.KeyDown = InputRecord.Event.KeyEvent.bKeyDown != 0;
        Event.VirtualKeyCode = InputRecord.Event.KeyEvent.wVirtualKeyCode;
    }
    return Event;
}

/// Characters of the final line read at a time; the rest of a longer line comes with the next.
constexpr std::size_t LinePieceLength = 256;

/// A console line read in its normal mode ends with Enter. Should the mode have no line
/// editing, characters come as typed, so the loop goes on until the line end arrives.
void ReadConsoleLine() {
    std::array<wchar_t, LinePieceLength> Line{};
    for (;;) {
        DWORD Count = 0;
        if (!ReadConsoleW(StdInHandle, Line.data(), static_cast<DWORD>(Line.size()), &Count,
                          nullptr)) {
            ExitOnReadFailure(GetLastError());
        }
        if (Count == 0) {
            return;
        }
        for (DWORD Index = 0; Index < Count; ++Index) {
            if (Line[Index] == L'\r' || Line[Index] == L'\n') {
                return;
            }
        }
    }
}

} // namespace

void OpenKeyInput() {
    StdInHandle = GetStdHandle(STD_INPUT_HANDLE);
    DWORD Mode = 0;
    // The console's modes stay as they are: line editing does not matter to event reads, and
    // Ctrl+C keeps ending the program.
    FromConsole = GetConsoleMode(StdInHandle, &Mode) != 0;
}

bool ReadInputEvent(ConsoleEvent& Event) {
    if (FromConsole) {
        FlushOutput(); // what was written shows before the program waits
        if (ReadConsoleInputW(StdInHandle, &InputRecord, 1, &EventsRead)) {
            Event = EventOfRecord();
            return true;
        }
        // No event can come from this handle: read it as bytes, which ends the input or
        // reports why it cannot be read.
        FromConsole = false;
    }
    return NextKeyPress(StandardInput, Event);
}

void CloseKeyInput() {
    // Nothing to give back: the console's modes were never changed.
}

void ReadFinalLine() {
    if (FromConsole) {
        FlushOutput();
        ReadConsoleLine();
    } else {
        SkipLine(StandardInput);
    }
}

// NOLINTEND(readability-implicit-bool-conversion)
