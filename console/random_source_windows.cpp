// SPDX-License-Identifier: MIT
#include "random_source.h"

#include <cstdint>
#include <exception>
#include <limits>
#include <random>

/// 64 bits from the system's random device, or 0 where it has none to give.
std::uint64_t SystemRandomBits() {
    try {
        std::random_device Device;
        constexpr int DrawBits = std::numeric_limits<std::random_device::result_type>::digits;
        return (std::uint64_t{Device()} << DrawBits) ^ Device();
    } catch (const std::exception&) {
        return 0;
    }
}
