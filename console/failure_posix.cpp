// SPDX-License-Identifier: MIT
#include "failure.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <unistd.h>

#include "terminal_posix.h"

namespace {

void WriteToStandardError(std::string_view Text) {
    while (!Text.empty()) {
        const ssize_t Written = write(STDERR_FILENO, Text.data(), Text.size());
        if (Written <= 0) {
            if (Written < 0 && errno == EINTR) {
                continue;
            }
            return; // nowhere left to report to
        }
        Text.remove_prefix(static_cast<std::size_t>(Written));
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
