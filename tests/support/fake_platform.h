// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "chunked_source.h"
#include "console_event.h"
#include "grid.h"

// The platform below the game loop and the options, for every test, fuzz target and benchmark
// that plays in-process: it defines the key input, text output and error report routines, and
// links the fixed seed. Input is a script of events, or a byte stream read through the
// program's own byte input and key decoder, whole or in chunks. Output is kept, judged and
// hashed, or dropped, as the user of the fake asks.
//
// Every routine checks that the game loop calls it in order, and a broken order ends the
// program (require.h): no line before the key input is opened, no read after the key loop has
// ended or after the end line, no line after an event that is no move, the final line read
// before the key input is closed, the generator seeded once.
//
// The routines below the game loop have no failure to answer: a failed read or write ends the
// program inside the platform layer. The one outcome a game loop sees, the end of input, is the
// end of every script and stream.

namespace FakePlatform {

/// One step of an event script: an event for the next read, or something to do between reads,
/// such as setting up the field or checking what has happened so far.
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

/// What becomes of the lines the game writes.
enum class Output {
    /// Kept for the test to read (Written).
    Kept,
    /// Judged line by line as any game's output must be (output_check.h), then hashed. For games
    /// without a resume, whose drawing again the judge would take for a move that changed nothing.
    Hashed,
    /// Only counted: nothing is kept and nothing allocated, so that a benchmark counts the
    /// game's own allocations.
    Dropped,
};

/// Sets up a fresh run whose reads follow Script; its end is the end of input. The fixed seed
/// is Seed.
void PlayEvents(std::vector<Step> Script, Output Mode = Output::Kept, std::uint64_t Seed = 1);

/// The same with a script that the caller keeps alive until the run has ended: nothing copied.
void PlayEvents(std::span<const Step> Script, Output Mode, std::uint64_t Seed);

/// Sets up a fresh run that reads the stream of Input in its chunks, as from a pipe: keys until
/// the key loop ends, then the final line up to a line feed.
void PlayBytes(const SplitInput& Input, Output Mode, std::uint64_t Seed);

/// Sets up the fake for routines called on their own, outside a game, such as the display or
/// the options: their lines are kept, and no order of calls is checked.
void CallOnTheirOwn();

/// Calls Hook at every read of an event and when the key input is closed, so that what lies
/// between two calls is one turn. None by default.
void SetReadHook(void (*Hook)());

/// What one game wrote, in short, to compare games with.
struct RunSummary {
    /// A hash of every line; only in Output::Hashed.
    std::uint64_t OutputHash = 0;
    int Lines = 0;
    /// Whole drawings and the end line; only in Output::Hashed.
    int Drawings = 0;
    bool SawEndLine = false;

    bool operator==(const RunSummary&) const = default;
};

/// Checks that the game ended in order (the key input closed, the generator seeded once, and
/// in Output::Hashed a well-formed end of the output), and answers what it wrote.
RunSummary EndRun();

/// Every line written, in order (Output::Kept, and outside a game).
const std::vector<std::u16string>& Written();
/// Every line of the help or version written, in order.
const std::vector<std::u16string>& InformationLines();
/// Every line written to standard error, in order.
const std::vector<std::string>& ErrorLines();
/// How many events the game loop has read.
int EventsRead();
/// What happened to the key input, in order: "open", "close", "final line".
std::vector<std::string> InputCalls();

/// The ten lines DrawBoard writes for Field with Score as it is now; not counted as written.
std::vector<std::u16string> DrawingOf(const Rules::Grid& Field);

} // namespace FakePlatform
