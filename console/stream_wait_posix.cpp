// SPDX-License-Identifier: MIT
#include "stream_wait_posix.h"

#include <sys/select.h>

int WaitForStream(int Stream, Readiness Wanted, const sigset_t* Mask) {
    // The standard streams are 0 to 2, always below FD_SETSIZE.
    fd_set Streams;
    FD_ZERO(&Streams);
    FD_SET(Stream, &Streams);
    fd_set* const ForReading = Wanted == Readiness::Readable ? &Streams : nullptr;
    fd_set* const ForWriting = Wanted == Readiness::Writable ? &Streams : nullptr;
    return pselect(Stream + 1, ForReading, ForWriting, nullptr, nullptr, Mask);
}
