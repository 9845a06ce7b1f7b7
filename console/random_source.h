// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

/// 64 bits from the system's random device, or 0 where it has none to give. The seed of a
/// real run mixes them with a clock reading (seed_random.cpp).
std::uint64_t SystemRandomBits();
