// SPDX-License-Identifier: MIT
#include "failure.h"

#include <array>
#include <cstddef>
#include <string_view>

#include <windows.h>

namespace {

void WriteToStandardError(std::string_view Text) {
    const HANDLE StdErrHandle = GetStdHandle(STD_ERROR_HANDLE);
    while (!Text.empty()) {
        DWORD Written = 0;
        if (!WriteFile(StdErrHandle, Text.data(), static_cast<DWORD>(Text.size()), &Written,
                       nullptr) ||
            Written == 0) {
            return; // nowhere left to report to
        }
        Text.remove_prefix(Written);
    }
}

/// The decimal digits of Code, for an error the system has no message for.
std::string_view CodeText(DWORD Code, std::array<char, 16>& Digits) {
    std::size_t Start = Digits.size();
    do {
        Digits[--Start] = static_cast<char>('0' + Code % 10);
        Code /= 10;
    } while (Code != 0);
    return std::string_view(Digits.data() + Start, Digits.size() - Start);
}

void WriteSystemMessage(DWORD Code) {
    std::array<char, 512> Message{};
    DWORD Length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, Code, 0,
                       Message.data(), static_cast<DWORD>(Message.size()), nullptr);
    // The system's messages end with a line break of their own; the report is one line.
    while (Length > 0 && (Message[Length - 1] == '\r' || Message[Length - 1] == '\n')) {
        --Length;
    }
    if (Length == 0) {
        std::array<char, 16> Digits{};
        WriteToStandardError("error ");
        WriteToStandardError(CodeText(Code, Digits));
        return;
    }
    WriteToStandardError(std::string_view(Message.data(), Length));
}

} // namespace

void ExitOnFailure(const char* WhatFailed, int ErrorCode) {
    // The console's modes were never changed, so there is nothing to give back first.
    WriteToStandardError("tilemerge: ");
    WriteToStandardError(WhatFailed);
    WriteToStandardError(": ");
    WriteSystemMessage(static_cast<DWORD>(ErrorCode));
    WriteToStandardError("\r\n");
    ExitProcess(1);
}
