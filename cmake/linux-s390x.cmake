# SPDX-License-Identifier: MIT
# Cross build for IBM Z Linux (Debian s390x), the big-endian target, with g++-s390x-linux-gnu,
# run under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TILEMERGE_CROSS_TRIPLET s390x-linux-gnu)
set(TILEMERGE_CROSS_QEMU qemu-s390x)
set(TILEMERGE_CROSS_LOADER ld64.so.1)
set(TILEMERGE_DEBIAN_ARCH s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
