// SPDX-License-Identifier: MIT
#include "random_source.h"

#include <cstdint>

#ifdef __linux__
#include <cerrno>

#include <linux/random.h>
#include <syscall.h>
#include <unistd.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#ifdef __linux__

/// 64 bits from the kernel's random pool, or 0 where it has none to give: early at boot, when
/// the pool is not ready and waiting for it would hold up the game, or before Linux 3.17. Asked
/// for through syscall(2), because the C library's getrandom, and the C++ library's random
/// device that calls it or arc4random, would have the program need a newer C library (2.25,
/// 2.36) than anything else in it does.
std::uint64_t SystemRandomBits() {
    std::uint64_t Bits = 0;
#if defined(SYS_getrandom) && defined(GRND_NONBLOCK)
    for (;;) {
        const long Count = syscall(SYS_getrandom, &Bits, sizeof Bits, GRND_NONBLOCK);
        if (Count == static_cast<long>(sizeof Bits)) {
            return Bits;
        }
        if (Count >= 0 || errno != EINTR) {
            return 0;
        }
    }
#else
    return Bits;
#endif
}

#else

/// 64 bits from the system's random device, which every POSIX system that this program builds
/// for has (macOS and the BSDs), or 0 where it cannot be read: the clock has to do then.
std::uint64_t SystemRandomBits() {
    std::uint64_t Bits = 0;
    const int Device = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (Device < 0) {
        return 0;
    }
    const ssize_t Count = read(Device, &Bits, sizeof Bits);
    close(Device);
    return Count == static_cast<ssize_t>(sizeof Bits) ? Bits : 0;
}

#endif
