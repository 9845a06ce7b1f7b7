// SPDX-License-Identifier: MIT
#include "text_output.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <string_view>

#include <unistd.h>

#include "failure.h"
#include "stream_wait_posix.h"
#include "text_encoding_posix.h"

namespace {

OutputCharset Charset = OutputCharset::Utf8;
bool ToTerminal = false;

/// Bytes written but not yet handed to the system. On a terminal it never holds more than the
/// line being written.
constexpr std::size_t PendingCapacity = 4096;
std::array<char, PendingCapacity> Pending{};
std::size_t PendingLength = 0;

void Put(const char* Bytes, std::size_t Count) {
    for (std::size_t Index = 0; Index < Count; ++Index) {
        if (PendingLength == Pending.size()) {
            FlushOutput();
        }
        Pending[PendingLength++] = Bytes[Index];
    }
}

/// A reader that went away is a failed write to report, not a reason to die silently. Should
/// the signal not let itself be ignored, no failed write could be reported either.
void IgnoreBrokenPipe() {
    struct sigaction Ignore {};
    Ignore.sa_handler = SIG_IGN;
    sigemptyset(&Ignore.sa_mask);
    if (sigaction(SIGPIPE, &Ignore, nullptr) != 0) {
        ExitOnFailure("cannot ignore SIGPIPE", errno);
    }
}

} // namespace

void OpenTextOutput() {
    IgnoreBrokenPipe();
    Charset = ChooseOutputCharset();
    ToTerminal = isatty(STDOUT_FILENO) != 0;
}

namespace {

void WriteWithLineEnd(std::u16string_view Text, std::string_view LineEnd) {
    std::array<char, MaxCharacterBytes> Encoded{};
    for (const char16_t Unit : Text) {
        Put(Encoded.data(), EncodeCharacter(Unit, Charset, Encoded.data()));
    }
    Put(LineEnd.data(), LineEnd.size());
    if (ToTerminal) {
        FlushOutput();
    }
}

} // namespace

void WriteLine(std::u16string_view Text) {
    WriteWithLineEnd(Text, "\r\n");
}

void WriteInformationLine(std::u16string_view Text) {
    WriteWithLineEnd(Text, "\n");
}

void FlushOutput() {
    std::size_t Done = 0;
    while (Done < PendingLength) {
        const ssize_t Written = write(STDOUT_FILENO, Pending.data() + Done, PendingLength - Done);
        if (Written < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // Standard output was handed over non-blocking: wait until it takes more.
                WaitForStream(STDOUT_FILENO, Readiness::Writable, nullptr);
                continue;
            }
            if (errno == EINTR) {
                continue;
            }
            ExitOnFailure("cannot write to standard output", errno);
        }
        Done += static_cast<std::size_t>(Written);
    }
    PendingLength = 0;
}
