# SPDX-License-Identifier: MIT
# Shared by the cross builds for Linux on other processors with Debian's cross compilers
# (g++-<triplet>); each small file beside it names its target and includes this one:
#   TILEMERGE_CROSS_TRIPLET  the GNU triplet, prefix of the compilers and folder of the libraries
#   TILEMERGE_CROSS_QEMU     the qemu-user program that runs the target's programs here
#   TILEMERGE_CROSS_LOADER   the file name of the target's dynamic loader
#   TILEMERGE_DEBIAN_ARCH    Debian's name for the architecture, for the package

set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${TILEMERGE_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TILEMERGE_CROSS_TRIPLET}-g++)

# Libraries, headers and packages come from the target's folder only, never from the build
# machine's; programs run during the build come from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TILEMERGE_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The target's programs run here under qemu-user, which looks for the paths they open in the
# target's folder first (-L) and then on this machine. CTest starts the tests through it, and
# the tests that start the program do the same; the build itself runs none of them.
#
# The dynamic loader is named, and given the target's folder to load libraries from: started by
# itself it would read this machine's /etc/ld.so.cache and load the C library listed there,
# such as /lib32/libc.so.6 (libc6-i386) or a multiarch /lib/<triplet>/libc.so.6, which is
# another build of the C library than its own. With such a pair a program hangs in fork() on
# aarch64 and i686, and on s390x the stack protector ends tilemerge at its start.
set(TilemergeCrossLibraries /usr/${TILEMERGE_CROSS_TRIPLET}/lib)
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${TILEMERGE_CROSS_QEMU} -L /usr/${TILEMERGE_CROSS_TRIPLET}
    ${TilemergeCrossLibraries}/${TILEMERGE_CROSS_LOADER} --library-path ${TilemergeCrossLibraries})
