# SPDX-License-Identifier: MIT
# Cross build for 32-bit ARM Linux with hardware floating point (Debian armhf: ARMv7 and later,
# so Raspberry Pi 2 and later) with g++-arm-linux-gnueabihf, run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TILEMERGE_CROSS_TRIPLET arm-linux-gnueabihf)
set(TILEMERGE_CROSS_QEMU qemu-arm)
set(TILEMERGE_CROSS_LOADER ld-linux-armhf.so.3)
set(TILEMERGE_DEBIAN_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
