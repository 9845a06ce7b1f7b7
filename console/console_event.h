// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

/// One console input event, as the game loop sees it: only key presses count, and of them only
/// the virtual-key code.
struct ConsoleEvent {
    bool IsKeyEvent = false;
    bool KeyDown = false;
    std::uint16_t VirtualKeyCode = 0;
};
