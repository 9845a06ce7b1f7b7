// SPDX-License-Identifier: MIT
// Writes lines through the Windows text output that the game's lines never reach: empty, longer
// than one piece, characters the code page lacks.
// scripts/test-windows runs it under Wine with standard output to a file and compares the bytes.

#include <string>

#include <windows.h>

#include "text_output.h"

int main() {
    OpenTextOutput();
    // The bytes expected below are those of the Western European code page.
    if (GetACP() != 1252) {
        WriteLine(u"ANSI code page is not 1252");
        FlushOutput();
        return 2;
    }
    WriteLine(u"");
    WriteLine(std::u16string(5000, u'x')); // many pieces, more than the output buffer holds
    // No look-alikes: the box characters become the default character, é is in the code page.
    WriteLine(u"┃─é");
    FlushOutput();
    return 0;
}
