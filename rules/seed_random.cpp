// SPDX-License-Identifier: MIT
#include "tile_placement.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <limits>
#include <random>

// The seed of a real run, kept in a library of its own: tests and fuzz targets link their own
// SeedRandom in its place so that the games they play are the same every time.

namespace Rules {
namespace {

/// Another 64 bits from the system's random device, or 0 where it has none to give.
std::uint64_t RandomDeviceBits() {
    try {
        std::random_device Device;
        constexpr int DrawBits = std::numeric_limits<std::random_device::result_type>::digits;
        return (std::uint64_t{Device()} << DrawBits) ^ Device();
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace

void SeedRandom() {
    const auto Ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    SeedRandomWith(static_cast<std::uint64_t>(Ticks) ^ RandomDeviceBits());
}

} // namespace Rules
