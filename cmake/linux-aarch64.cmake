# SPDX-License-Identifier: MIT
# Cross build for 64-bit ARM Linux (Debian arm64) with g++-aarch64-linux-gnu, run under
# qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TILEMERGE_CROSS_TRIPLET aarch64-linux-gnu)
set(TILEMERGE_CROSS_QEMU qemu-aarch64)
set(TILEMERGE_CROSS_LOADER ld-linux-aarch64.so.1)
set(TILEMERGE_DEBIAN_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
