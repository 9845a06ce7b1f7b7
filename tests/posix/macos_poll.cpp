// SPDX-License-Identifier: MIT
// Preloaded into the program (LD_PRELOAD), this library gives poll() and ppoll() the answer that
// macOS's poll gives for a terminal, whose manual says "poll() currently does not support
// devices": POLLNVAL in revents at once, whatever was asked and however long the caller would
// wait. The other descriptors of the same call are looked at without waiting, as a call that has
// an answer already does not wait; a call with no terminal is the C library's own.

#include <cerrno>
#include <csignal>
#include <ctime>
#include <vector>

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

namespace {

/// Whether Fd is a terminal, leaving errno as it was.
bool IsTerminal(int Fd) {
    const int SavedErrno = errno;
    const bool Terminal = Fd >= 0 && isatty(Fd) == 1;
    errno = SavedErrno;
    return Terminal;
}

/// The terminals among Fds, hidden from the call that follows: a negative descriptor is one that
/// poll skips. Answers their places.
std::vector<nfds_t> HideTerminals(pollfd* Fds, nfds_t Count) {
    std::vector<nfds_t> Hidden;
    for (nfds_t Index = 0; Index < Count; ++Index) {
        if (IsTerminal(Fds[Index].fd)) {
            Hidden.push_back(Index);
            Fds[Index].fd = -1 - Fds[Index].fd;
        }
    }
    return Hidden;
}

/// Shows the hidden terminals again with macOS's answer for them, and counts them in Ready, the
/// answer of the call on the rest.
int RefuseTerminals(pollfd* Fds, const std::vector<nfds_t>& Hidden, int Ready) {
    for (const nfds_t Index : Hidden) {
        Fds[Index].fd = -1 - Fds[Index].fd;
        Fds[Index].revents = POLLNVAL;
    }
    return Ready < 0 ? Ready : Ready + static_cast<int>(Hidden.size());
}

template <typename Function>
Function* Next(const char* Name) {
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, Name));
}

} // namespace

// The C library's own names of the parameters are reserved to it.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int poll(pollfd* Fds, nfds_t Count, int Timeout) {
    static auto* const SystemPoll = Next<int(pollfd*, nfds_t, int)>("poll");
    const std::vector<nfds_t> Hidden = HideTerminals(Fds, Count);
    if (Hidden.empty()) {
        return SystemPoll(Fds, Count, Timeout);
    }
    return RefuseTerminals(Fds, Hidden, SystemPoll(Fds, Count, 0));
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int ppoll(pollfd* Fds, nfds_t Count, const timespec* Timeout, const sigset_t* Mask) {
    static auto* const SystemPpoll =
        Next<int(pollfd*, nfds_t, const timespec*, const sigset_t*)>("ppoll");
    const std::vector<nfds_t> Hidden = HideTerminals(Fds, Count);
    if (Hidden.empty()) {
        return SystemPpoll(Fds, Count, Timeout, Mask);
    }
    const timespec NoWait{};
    return RefuseTerminals(Fds, Hidden, SystemPpoll(Fds, Count, &NoWait, Mask));
}
