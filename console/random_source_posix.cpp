// SPDX-License-Identifier: MIT
#include "random_source.h"

#ifdef __linux__
#include <cerrno>

#include <linux/random.h>
#include <syscall.h>
#include <unistd.h>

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

/// No random bits on other systems: the clock has to do.
std::uint64_t SystemRandomBits() {
    return 0;
}

#endif
