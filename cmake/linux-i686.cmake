# SPDX-License-Identifier: MIT
# Cross build for 32-bit x86 Linux (Debian i386) with g++-i686-linux-gnu, run under qemu-i386.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TILEMERGE_CROSS_TRIPLET i686-linux-gnu)
set(TILEMERGE_CROSS_QEMU qemu-i386)
set(TILEMERGE_CROSS_LOADER ld-linux.so.2)
set(TILEMERGE_DEBIAN_ARCH i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
