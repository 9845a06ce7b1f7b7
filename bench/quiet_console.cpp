// SPDX-License-Identifier: MIT
#include "quiet_console.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "allocation_counter.h"
#include "console_event.h"
#include "key_input.h"
#include "text_output.h"
#include "tile_placement.h"

namespace {

std::span<const std::uint16_t> KeysLeft;
std::uint64_t GameSeed = 0;
QuietConsole::GameTally Counts;
std::uint64_t AllocationsAtStart = 0;
std::uint64_t AllocationsAtLastRead = 0;
bool ReadBefore = false;
/// The start of the latest line, which is enough for the checksum.
constexpr std::size_t LineRoom = 128;
std::array<char16_t, LineRoom> LastLine{};
constexpr std::uint64_t ChecksumFactor = 31;

/// Closes the span since the last read: the start of the game, or one turn.
void CloseSpan() {
    const std::uint64_t Now = AllocationCount();
    if (ReadBefore) {
        const std::uint64_t InTurn = Now - AllocationsAtLastRead;
        ++Counts.Turns;
        Counts.TurnAllocations += InTurn;
        Counts.MostInOneTurn = std::max(Counts.MostInOneTurn, InTurn);
    } else {
        Counts.StartAllocations = Now - AllocationsAtStart;
    }
    ReadBefore = true;
    AllocationsAtLastRead = Now;
}

} // namespace

namespace QuietConsole {

void StartGame(std::span<const std::uint16_t> Keys, std::uint64_t Seed) {
    KeysLeft = Keys;
    GameSeed = Seed;
    Counts = GameTally{};
    ReadBefore = false;
    AllocationsAtStart = AllocationCount();
}

const GameTally& Tally() {
    return Counts;
}

} // namespace QuietConsole

void Rules::SeedRandom() {
    Rules::SeedRandomWith(GameSeed);
}

void OpenKeyInput() {}

bool ReadInputEvent(ConsoleEvent& Event) {
    CloseSpan();
    if (KeysLeft.empty()) {
        return false;
    }
    Event = ConsoleEvent{true, true, KeysLeft.front()};
    KeysLeft = KeysLeft.subspan(1);
    return true;
}

void CloseKeyInput() {
    CloseSpan(); // the last turn, the one that ended the game
}

void ReadFinalLine() {}

void OpenTextOutput() {}

void WriteLine(std::u16string_view Text) {
    const std::size_t Length = std::min(Text.size(), LastLine.size());
    std::copy_n(Text.begin(), Length, LastLine.begin());
    ++Counts.Lines;
    Counts.Checksum = Counts.Checksum * ChecksumFactor + Length + LastLine[Length / 2];
}

void FlushOutput() {}
