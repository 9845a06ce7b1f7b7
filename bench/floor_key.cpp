// SPDX-License-Identifier: MIT
#include <algorithm>
#include <array>
#include <cstring>

#include <termios.h>
#include <unistd.h>

// The floor for the key-to-drawing latency: the least a program can do in the place of a turn.
// It reads the terminal one byte at a time and answers each byte with the ten lines of one
// fixed drawing, one write per line as the game writes them to a terminal. Q or the end of
// input ends it, with the terminal settings put back.

namespace {

constexpr std::array Drawing = {
    "Score=1024\r\n",
    "\xe2\x94\x8f\xe2\x94\x81\xe2\x94\x81\xe2\x94\xb3\xe2\x94\x81\xe2\x94\x81\xe2\x94\xb3"
    "\xe2\x94\x81\xe2\x94\x81\xe2\x94\xb3\xe2\x94\x81\xe2\x94\x81\xe2\x94\x93\r\n",
    "\xe2\x94\x83   2\xe2\x94\x83    \xe2\x94\x83  16\xe2\x94\x83    \xe2\x94\x83\r\n",
    "\xe2\x94\xa0\xe2\x94\x80\xe2\x94\x80\xe2\x95\x82\xe2\x94\x80\xe2\x94\x80\xe2\x95\x82"
    "\xe2\x94\x80\xe2\x94\x80\xe2\x95\x82\xe2\x94\x80\xe2\x94\x80\xe2\x94\xa8\r\n",
    "\xe2\x94\x83   4\xe2\x94\x83 128\xe2\x94\x83    \xe2\x94\x83   2\xe2\x94\x83\r\n",
    "\xe2\x94\xa0\xe2\x94\x80\xe2\x94\x80\xe2\x95\x82\xe2\x94\x80\xe2\x94\x80\xe2\x95\x82"
    "\xe2\x94\x80\xe2\x94\x80\xe2\x95\x82\xe2\x94\x80\xe2\x94\x80\xe2\x94\xa8\r\n",
    "\xe2\x94\x83    \xe2\x94\x83   8\xe2\x94\x83  32\xe2\x94\x83    \xe2\x94\x83\r\n",
    "\xe2\x94\xa0\xe2\x94\x80\xe2\x94\x80\xe2\x95\x82\xe2\x94\x80\xe2\x94\x80\xe2\x95\x82"
    "\xe2\x94\x80\xe2\x94\x80\xe2\x95\x82\xe2\x94\x80\xe2\x94\x80\xe2\x94\xa8\r\n",
    "\xe2\x94\x83   2\xe2\x94\x83    \xe2\x94\x83    \xe2\x94\x83 512\xe2\x94\x83\r\n",
    "\xe2\x94\x97\xe2\x94\x81\xe2\x94\x81\xe2\x94\xbb\xe2\x94\x81\xe2\x94\x81\xe2\x94\xbb"
    "\xe2\x94\x81\xe2\x94\x81\xe2\x94\xbb\xe2\x94\x81\xe2\x94\x81\xe2\x94\x9b\r\n",
};

bool WriteDrawing() {
    return std::ranges::all_of(Drawing, [](const char* Line) {
        const std::size_t Length = std::strlen(Line);
        return write(STDOUT_FILENO, Line, Length) == static_cast<ssize_t>(Length);
    });
}

} // namespace

int main() {
    termios Saved{};
    const bool IsTerminal = tcgetattr(STDIN_FILENO, &Saved) == 0;
    if (IsTerminal) {
        termios Raw = Saved;
        Raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
        Raw.c_cc[VMIN] = 1;
        Raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &Raw);
    }
    char Byte = 0;
    int Status = 0;
    while (read(STDIN_FILENO, &Byte, 1) == 1 && Byte != 'q') {
        if (!WriteDrawing()) {
            Status = 1;
            break;
        }
    }
    if (IsTerminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &Saved);
    }
    return Status;
}
