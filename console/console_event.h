// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

/// One console input event, as the game loop sees it: only key presses count, and of them only
/// the virtual-key code.
struct ConsoleEvent {
    bool IsKeyEvent = false;
    bool KeyDown = false;
    std::uint16_t VirtualKeyCode = 0;
    /// No key: the program came back to the foreground of its terminal while it waited, after
    /// the terminal was another's, so the screen may show anything now. Reported by a POSIX
    /// terminal only.
    bool Resumed = false;
};
