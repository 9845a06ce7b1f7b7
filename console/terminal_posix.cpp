// SPDX-License-Identifier: MIT
#include "terminal_posix.h"

#include <cerrno>
#include <csignal>

#include <termios.h>
#include <unistd.h>

namespace {

/// Whether SavedSettings hold the terminal's settings from before the game. Set once, before
/// any handler that reads it is installed.
bool Saved = false;
termios SavedSettings{};
termios GameSettings{};
/// Whether the game mode is to come back when the program continues after a stop.
volatile std::sig_atomic_t GameModeWanted = 0;

/// Signals that end the program; the terminal is restored first.
constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void ApplySettings(const termios& Settings) {
    while (tcsetattr(STDIN_FILENO, TCSANOW, &Settings) != 0 && errno == EINTR) {
    }
}

void SetHandler(int Signal, void (*Handler)(int)) {
    struct sigaction Action {};
    Action.sa_handler = Handler;
    Action.sa_flags = SA_RESTART;
    // No other handled signal cuts into a handler while it changes the terminal.
    sigemptyset(&Action.sa_mask);
    for (int Other : EndingSignals) {
        sigaddset(&Action.sa_mask, Other);
    }
    sigaddset(&Action.sa_mask, SIGTSTP);
    sigaddset(&Action.sa_mask, SIGCONT);
    sigaction(Signal, &Action, nullptr);
}

/// Lets Signal act with its default effect right now, from inside its own handler.
void RaiseWithDefaultEffect(int Signal) {
    SetHandler(Signal, SIG_DFL);
    sigset_t Only;
    sigemptyset(&Only);
    sigaddset(&Only, Signal);
    raise(Signal);
    sigprocmask(SIG_UNBLOCK, &Only, nullptr);
}

void OnEndingSignal(int Signal) {
    RestoreTerminal();
    RaiseWithDefaultEffect(Signal);
}

void OnStop(int Signal) {
    const int SavedErrno = errno;
    RestoreTerminal();
    RaiseWithDefaultEffect(Signal); // the program stops here until it is continued
    SetHandler(Signal, OnStop);
    // Also when the stop did not happen, as in a process group that no shell looks after.
    if (GameModeWanted) {
        ApplySettings(GameSettings);
    }
    errno = SavedErrno;
}

void OnContinue(int) {
    const int SavedErrno = errno;
    if (GameModeWanted) {
        ApplySettings(GameSettings);
    }
    errno = SavedErrno;
}

/// Installs Handler unless the signal was ignored when the program started: whoever started
/// it wanted it that way (nohup, a background job).
void HandleUnlessIgnored(int Signal, void (*Handler)(int)) {
    struct sigaction Current {};
    if (sigaction(Signal, nullptr, &Current) == 0 && Current.sa_handler == SIG_IGN) {
        return;
    }
    SetHandler(Signal, Handler);
}

} // namespace

void EnterGameMode() {
    if (tcgetattr(STDIN_FILENO, &SavedSettings) != 0) {
        return; // not a terminal: a pipe or a file is read as it is
    }
    Saved = true;

    GameSettings = SavedSettings;
    GameSettings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    GameSettings.c_iflag &= ~static_cast<tcflag_t>(IXON);
    GameSettings.c_cc[VMIN] = 1;
    GameSettings.c_cc[VTIME] = 0;

    for (int Signal : EndingSignals) {
        HandleUnlessIgnored(Signal, OnEndingSignal);
    }
    HandleUnlessIgnored(SIGTSTP, OnStop);
    HandleUnlessIgnored(SIGCONT, OnContinue);

    GameModeWanted = 1;
    ApplySettings(GameSettings);
}

void LeaveGameMode() {
    GameModeWanted = 0;
    RestoreTerminal();
}

void RestoreTerminal() {
    if (Saved) {
        ApplySettings(SavedSettings);
    }
}
