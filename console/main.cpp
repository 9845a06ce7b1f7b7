// SPDX-License-Identifier: MIT
#include "game_loop.h"
#include "text_output.h"

int main() {
    OpenTextOutput();
    RunGame();
    FlushOutput(); // a failure here still ends with a report and status 1
    return 0;
}
