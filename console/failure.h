// SPDX-License-Identifier: MIT
#pragma once

/// Ends the program after a failed read or write: gives the terminal back as it was found,
/// reports on standard error what failed and the system's reason for ErrorCode, and exits with
/// status 1.
[[noreturn]] void ExitOnFailure(const char* WhatFailed, int ErrorCode);
