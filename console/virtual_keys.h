// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// The platform's virtual-key codes for the keys the program knows by name. Letters use the
// code of the capital letter itself ('Q' is 0x51).

inline constexpr std::uint16_t VkReturn = 0x0D;
inline constexpr std::uint16_t VkEscape = 0x1B;
inline constexpr std::uint16_t VkLeft = 0x25;
inline constexpr std::uint16_t VkUp = 0x26;
inline constexpr std::uint16_t VkRight = 0x27;
inline constexpr std::uint16_t VkDown = 0x28;
inline constexpr std::uint16_t VkQ = 0x51;

/// Arrow keys lie next to each other: the code minus this gives the move's Direction.
inline constexpr int VkArrowBase = VkLeft - 1;
