// SPDX-License-Identifier: MIT
#include "fake_platform.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <string_view>

#include "byte_input.h"
#include "console_event.h"
#include "fuzz_check.h"
#include "key_input.h"
#include "output_check.h"
#include "text_encoding_posix.h"
#include "text_output.h"
#include "tile_placement.h"
#include "virtual_keys.h"

namespace {

constexpr std::uint64_t FixedSeed = 0x7115'3E26'0000'0001;

/// Room for one line of the display in UTF-8.
constexpr std::size_t LineCapacity = 256;
using LineBytes = std::array<char, LineCapacity>;

/// The units that are halves of a character beyond the Basic Multilingual Plane.
constexpr char16_t FirstSurrogate = 0xD800;
constexpr char16_t LastSurrogate = 0xDFFF;

/// The 64-bit FNV-1a hash's start value and prime.
constexpr std::uint64_t FnvOffsetBasis = 0xCBF29CE484222325;
constexpr std::uint64_t FnvPrime = 0x100000001B3;

/// Where the game stands with its key input.
enum class InputStage { Unopened, Open, KeyLoopOver, FinalLineRead, Closed };

ByteInput Keys;
InputStage Stage = InputStage::Unopened;
OutputCheck::RunChecker Checker;
FakePlatform::RunSummary Summary;
int Seedings = 0;
/// Whether the latest key read may be followed by a drawing: true before the first read too,
/// for the first drawing.
bool MayDraw = true;

bool IsArrow(std::uint16_t Key) {
    return Key >= VkLeft && Key <= VkDown;
}

/// Text from the display as UTF-8, the way the checker takes it, encoded as the program does.
/// The display writes only characters of the Basic Multilingual Plane.
std::string_view ToUtf8(std::u16string_view Text, LineBytes& Room) {
    std::size_t Length = 0;
    for (const char16_t Unit : Text) {
        Require(Unit < FirstSurrogate || Unit > LastSurrogate,
                "a surrogate in a line of the display");
        Require(Length + MaxCharacterBytes <= Room.size(), "a line longer than any drawing has");
        Length += EncodeCharacter(Unit, OutputCharset::Utf8, Room.data() + Length);
    }
    return {Room.data(), Length};
}

void AddToHash(std::string_view Line) {
    // FNV-1a, with the line end hashed too so that lines cannot run together.
    for (const char Byte : Line) {
        Summary.OutputHash = (Summary.OutputHash ^ static_cast<unsigned char>(Byte)) * FnvPrime;
    }
    Summary.OutputHash = (Summary.OutputHash ^ '\n') * FnvPrime;
}

[[noreturn]] void FailOutput(std::string_view Line) {
    // On the way to a crash report: should standard error fail, there is nowhere to say so.
    (void)std::fprintf(stderr, "line %d: \"%.*s\"\n", Checker.FaultLineNumber(),
                       static_cast<int>(Line.size()), Line.data());
    FailCheck(Checker.Fault());
}

} // namespace

namespace FakePlatform {

void BeginRun(const SplitInput& Input) {
    StartChunkedStream(Input);
    Keys = ByteInput{ReadChunk};
    Stage = InputStage::Unopened;
    Checker = OutputCheck::RunChecker{};
    Summary = RunSummary{};
    Summary.OutputHash = FnvOffsetBasis;
    Seedings = 0;
    MayDraw = true;
}

RunSummary EndRun() {
    Require(Stage == InputStage::Closed, "the game returned with the key input open");
    Require(Seedings == 1, "the generator was not seeded exactly once");
    if (!Checker.Finish()) {
        FailOutput("(end of output)");
    }
    Summary.Drawings = Checker.Drawings();
    Summary.SawEndLine = Checker.SawEndLine();
    return Summary;
}

} // namespace FakePlatform

void Rules::SeedRandom() {
    ++Seedings;
    Rules::SeedRandomWith(FixedSeed);
}

void OpenKeyInput() {
    Require(Stage == InputStage::Unopened, "the key input was opened twice");
    Stage = InputStage::Open;
}

bool ReadInputEvent(ConsoleEvent& Event) {
    Require(Stage == InputStage::Open, "a read outside the key loop");
    Require(!Checker.SawEndLine(), "a read after the end line");
    Require(Checker.AtDrawingBoundary(), "a read in the middle of a drawing");
    if (!NextKeyPress(Keys, Event)) {
        Stage = InputStage::KeyLoopOver;
        return false;
    }
    if (Event.VirtualKeyCode == VkQ) {
        Stage = InputStage::KeyLoopOver;
    }
    MayDraw = IsArrow(Event.VirtualKeyCode);
    return true;
}

void CloseKeyInput() {
    Require(Stage == InputStage::FinalLineRead, "the key input was closed before the final line");
    Stage = InputStage::Closed;
}

void ReadFinalLine() {
    Require(Stage == InputStage::KeyLoopOver || (Stage == InputStage::Open && Checker.SawEndLine()),
            "the final line was read while the key loop could go on");
    SkipLine(Keys);
    Stage = InputStage::FinalLineRead;
}

void OpenTextOutput() {}

void WriteLine(std::u16string_view Text) {
    // Opening the key input may wait for the terminal's foreground, which comes first.
    Require(Stage != InputStage::Unopened, "a line before the key input was opened");
    Require(Stage == InputStage::Open, "a line after the key loop had ended");
    Require(MayDraw, "a line after a key that is no move");
    LineBytes Room{};
    const std::string_view Line = ToUtf8(Text, Room);
    if (!Checker.Take(Line)) {
        FailOutput(Line);
    }
    ++Summary.Lines;
    AddToHash(Line);
}

void FlushOutput() {}
