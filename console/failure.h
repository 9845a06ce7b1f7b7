// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

/// Ends the program after a failed read or write: gives the terminal back as it was found,
/// reports on standard error what failed and the system's reason for ErrorCode, and exits with
/// status 1.
[[noreturn]] void ExitOnFailure(const char* WhatFailed, int ErrorCode);

/// Writes Text and the system's line end to standard error, as one line of a report. A failed
/// write is passed over: there is nowhere left to report it.
void WriteErrorLine(std::string_view Text);
