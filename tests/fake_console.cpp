// SPDX-License-Identifier: MIT
#include "fake_console.h"

#include <cstddef>
#include <string_view>
#include <utility>

#include "board_display.h"
#include "failure.h"
#include "key_input.h"
#include "text_output.h"
#include "tile_placement.h"

namespace FakeConsole {
namespace {

std::vector<Step> Script;
std::size_t NextStep = 0;
std::uint64_t FixedSeed = 1;
std::vector<std::u16string> WrittenLines;
std::vector<std::u16string> WrittenInformation;
std::vector<std::string> WrittenErrors;
int Reads = 0;
std::vector<std::string> Calls;

} // namespace

Step Press(std::uint16_t VirtualKeyCode) {
    return {ConsoleEvent{true, true, VirtualKeyCode}, nullptr};
}

Step Release(std::uint16_t VirtualKeyCode) {
    return {ConsoleEvent{true, false, VirtualKeyCode}, nullptr};
}

Step OtherEvent(std::uint16_t VirtualKeyCode) {
    return {ConsoleEvent{false, true, VirtualKeyCode}, nullptr};
}

Step Resume() {
    ConsoleEvent Event;
    Event.Resumed = true;
    return {Event, nullptr};
}

Step Then(std::function<void()> Action) {
    return {ConsoleEvent{}, std::move(Action)};
}

void Start(std::vector<Step> NewScript, std::uint64_t Seed) {
    Script = std::move(NewScript);
    NextStep = 0;
    FixedSeed = Seed;
    WrittenLines.clear();
    WrittenInformation.clear();
    WrittenErrors.clear();
    Reads = 0;
    Calls.clear();
}

const std::vector<std::u16string>& Written() {
    return WrittenLines;
}

const std::vector<std::u16string>& InformationLines() {
    return WrittenInformation;
}

const std::vector<std::string>& ErrorLines() {
    return WrittenErrors;
}

int EventsRead() {
    return Reads;
}

const std::vector<std::string>& InputCalls() {
    return Calls;
}

std::vector<std::u16string> DrawingOf(const Rules::Grid& Field) {
    const std::size_t Before = WrittenLines.size();
    DrawBoard(Field);
    std::vector<std::u16string> Drawing(WrittenLines.begin() + static_cast<std::ptrdiff_t>(Before),
                                        WrittenLines.end());
    WrittenLines.resize(Before);
    return Drawing;
}

} // namespace FakeConsole

using namespace FakeConsole;

void Rules::SeedRandom() {
    Rules::SeedRandomWith(FixedSeed);
}

void OpenKeyInput() {
    Calls.emplace_back("open");
}

bool ReadInputEvent(ConsoleEvent& Event) {
    while (NextStep < Script.size()) {
        Step& Next = Script[NextStep++];
        if (Next.Action) {
            Next.Action();
            continue;
        }
        ++Reads;
        Event = Next.Event;
        return true;
    }
    return false;
}

void CloseKeyInput() {
    Calls.emplace_back("close");
}

void ReadFinalLine() {
    Calls.emplace_back("final line");
}

void OpenTextOutput() {}

void WriteLine(std::u16string_view Text) {
    WrittenLines.emplace_back(Text);
}

void WriteInformationLine(std::u16string_view Text) {
    WrittenInformation.emplace_back(Text);
}

void FlushOutput() {}

void WriteErrorLine(std::string_view Text) {
    WrittenErrors.emplace_back(Text);
}
