// SPDX-License-Identifier: MIT
// nonblocking_start PROGRAM ARGUMENT...: runs PROGRAM with those of its standard streams that are
// its terminal opened anew with O_NONBLOCK, as a program that set the terminal non-blocking and
// ended leaves it to the next one the shell starts. Only the streams of the new program see the
// flag; a stream sent elsewhere stays there.

#include <cstdio>
#include <initializer_list>

#include <fcntl.h>
#include <unistd.h>

int main(int ArgumentCount, char** Arguments) {
    if (ArgumentCount < 2) {
        (void)std::fputs("usage: nonblocking_start PROGRAM ARGUMENT...\n", stderr);
        return 2;
    }
    const int Terminal = open("/dev/tty", O_RDWR | O_NONBLOCK);
    if (Terminal < 0) {
        std::perror("nonblocking_start: /dev/tty");
        return 127;
    }
    for (const int Stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (isatty(Stream) == 1) {
            dup2(Terminal, Stream);
        }
    }
    if (Terminal > STDERR_FILENO) {
        close(Terminal);
    }
    execvp(Arguments[1], Arguments + 1);
    std::perror("nonblocking_start: exec");
    return 127;
}
