// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console_event.h"
#include "grid.h"

// Stands in for the platform below the game loop and the options: key input comes from a
// script, text output and reports to standard error are kept as lines, and the seed is fixed.

namespace FakeConsole {

/// One step of the script: an event for the next read, or something to do between reads, such
/// as setting up the field or checking what has happened so far.
struct Step {
    ConsoleEvent Event{};
    std::function<void()> Action;
};

/// A key press.
Step Press(std::uint16_t VirtualKeyCode);
/// A key release.
Step Release(std::uint16_t VirtualKeyCode);
/// An event that is not a key event, such as the mouse or a window resize.
Step OtherEvent(std::uint16_t VirtualKeyCode);
/// The program's return to its terminal's foreground.
Step Resume();
/// Something to do before the next read.
Step Then(std::function<void()> Action);

/// Starts a fresh run: the script the reads follow (its end is the end of input), and the seed
/// that SeedRandom uses.
void Start(std::vector<Step> Script, std::uint64_t Seed = 1);

/// Every line written, in order.
const std::vector<std::u16string>& Written();
/// Every line of the help or version written, in order.
const std::vector<std::u16string>& InformationLines();
/// Every line written to standard error, in order.
const std::vector<std::string>& ErrorLines();
/// How many events the game loop has read.
int EventsRead();
/// What happened to the key input, in order: "open", "close", "final line".
const std::vector<std::string>& InputCalls();

/// The ten lines DrawBoard writes for Field with Score as it is now.
std::vector<std::u16string> DrawingOf(const Rules::Grid& Field);

} // namespace FakeConsole
