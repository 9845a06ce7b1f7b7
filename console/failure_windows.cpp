// SPDX-License-Identifier: MIT
#include "failure.h"

#include <array>
#include <cstddef>
#include <string_view>

#include <windows.h>

// The Windows API answers BOOL, an int that is non-zero for success, and is tested as it
// documents its own results.
// NOLINTBEGIN(readability-implicit-bool-conversion)

namespace {

/// The most decimal digits a DWORD has.
constexpr std::size_t MaxCodeDigits = 10;
using CodeDigits = std::array<char, MaxCodeDigits>;

/// Room for a system message; one that does not fit is reported by its number instead.
constexpr std::size_t MessageCapacity = 512;

void WriteToStandardError(std::string_view Text) {
    HANDLE StdErrHandle = GetStdHandle(STD_ERROR_HANDLE);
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
std::string_view CodeText(DWORD Code, CodeDigits& Digits) {
    std::size_t Start = Digits.size();
    do {
        Digits[--Start] = static_cast<char>('0' + Code % 10);
        Code /= 10;
    } while (Code != 0);
    return {Digits.data() + Start, Digits.size() - Start};
}

void WriteSystemMessage(DWORD Code) {
    std::array<char, MessageCapacity> Message{};
    DWORD Length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, Code, 0,
                       Message.data(), static_cast<DWORD>(Message.size()), nullptr);
    // The system's messages end with a line break of their own; the report is one line.
    while (Length > 0 && (Message[Length - 1] == '\r' || Message[Length - 1] == '\n')) {
        --Length;
    }
    if (Length == 0) {
        CodeDigits Digits{};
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

void WriteErrorLine(std::string_view Text) {
    WriteToStandardError(Text);
    WriteToStandardError("\r\n");
}

// NOLINTEND(readability-implicit-bool-conversion)
