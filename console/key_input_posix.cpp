// SPDX-License-Identifier: MIT
#include "key_input.h"

#include <cerrno>
#include <cstddef>

#include <unistd.h>

#include "byte_input.h"
#include "console_event.h"
#include "failure.h"
#include "stream_wait_posix.h"
#include "terminal_posix.h"
#include "text_output.h"

namespace {

/// Whether the reads report a return to the terminal's foreground: only where the screen is
/// the terminal's, standard output as well as input. A drawing again in a file would only be a
/// copy.
bool ReportReturns = false;

std::size_t ReadStandardInput(unsigned char* Buffer, std::size_t Capacity) {
    FlushOutput(); // what was written shows before the program waits
    for (;;) {
        if (ReportReturns && WaitForInputOrReturn()) {
            return SourceResumed;
        }
        const ssize_t Count = read(STDIN_FILENO, Buffer, Capacity);
        if (Count >= 0) {
            return static_cast<std::size_t>(Count);
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // Standard input was handed over non-blocking: wait for it instead of spinning.
            WaitForStream(STDIN_FILENO, Readiness::Readable, nullptr);
        } else if (errno != EINTR) {
            ExitOnFailure("cannot read standard input", errno);
        }
    }
}

ByteInput StandardInput{ReadStandardInput};
/// Whether standard input is a terminal, which stays in the game mode until the program is
/// done with it.
bool FromTerminal = false;

} // namespace

void OpenKeyInput() {
    FromTerminal = EnterGameMode();
    ReportReturns = FromTerminal && isatty(STDOUT_FILENO) != 0;
}

bool ReadInputEvent(ConsoleEvent& Event) {
    return NextKeyPress(StandardInput, Event);
}

void CloseKeyInput() {
    LeaveGameMode();
}

void ReadFinalLine() {
    if (FromTerminal) {
        // Keys typed now show nothing, and Enter counts whether the terminal sends it as a
        // carriage return or a line feed.
        SkipPastEnterKey(StandardInput, TerminalEndOfFile());
    } else {
        SkipLine(StandardInput);
    }
}
