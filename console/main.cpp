// SPDX-License-Identifier: MIT
#include "command_line.h"
#include "game_loop.h"
#include "text_output.h"

int main(int ArgumentCount, char** Arguments) {
    OpenTextOutput();
    const CommandLine Line = ReadCommandLine(ArgumentCount, Arguments);
    if (Line.Action != CommandLineAction::Play) {
        return AnswerCommandLine(Line);
    }
    RunGame();
    FlushOutput(); // a failure here still ends with a report and status 1
    return 0;
}
