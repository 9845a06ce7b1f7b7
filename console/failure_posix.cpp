// SPDX-License-Identifier: MIT
#include "failure.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <unistd.h>

#include "stream_wait_posix.h"
#include "terminal_posix.h"

namespace {

/// Writes Text whole, or gives up where standard error takes no more: there is nowhere left
/// to report to.
void WriteToStandardError(std::string_view Text) {
    while (!Text.empty()) {
        const ssize_t Written = write(STDERR_FILENO, Text.data(), Text.size());
        if (Written > 0) {
            // A pipe takes a report's few bytes whole or not at all; a socket or a terminal
            // handed over non-blocking may take part of them.
            Text.remove_prefix(static_cast<std::size_t>(Written));
        } else if (Written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Handed over non-blocking and full: wait until the reader makes room.
            WaitForStream(STDERR_FILENO, Readiness::Writable, nullptr);
        } else if (Written == 0 || errno != EINTR) {
            // EINTR comes only where a handler lacks SA_RESTART (SIGCONT's, on a terminal), or
            // from a socket with a send timeout that a signal cuts into. Either is tried again.
            return;
        }
    }
}

} // namespace

void ExitOnFailure(const char* WhatFailed, int ErrorCode) {
    LeaveGameMode();
    WriteToStandardError("tilemerge: ");
    WriteToStandardError(WhatFailed);
    WriteToStandardError(": ");
    WriteToStandardError(std::strerror(ErrorCode));
    WriteToStandardError("\n");
    std::_Exit(1);
}

void WriteErrorLine(std::string_view Text) {
    WriteToStandardError(Text);
    WriteToStandardError("\n");
}
