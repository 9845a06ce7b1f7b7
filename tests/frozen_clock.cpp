// SPDX-License-Identifier: MIT
// Preloaded into the program (LD_PRELOAD) by the tests of its seed: every clock stands still at
// the same moment in every run, so that whatever still differs from run to run comes from the
// system's random bits.

#include <ctime>

extern "C" int clock_gettime(clockid_t /*Clock*/, timespec* Time) {
    constexpr time_t FrozenSeconds = 1'000'000'000;
    Time->tv_sec = FrozenSeconds;
    Time->tv_nsec = 0;
    return 0;
}
