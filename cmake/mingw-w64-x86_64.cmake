# SPDX-License-Identifier: MIT
# Cross build for 64-bit Windows with Debian's mingw-w64 toolchain (g++-mingw-w64-x86-64-posix).
# The posix flavour's C++ library is the complete one (its threads sit on winpthreads); the
# static link in console/CMakeLists.txt puts all of it into tilemerge.exe.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TILEMERGE_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TILEMERGE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TILEMERGE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TILEMERGE_MINGW_PREFIX}-windres)

# Libraries and headers come from the cross sysroot only; programs run during the build (none)
# come from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TILEMERGE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs of the build run here under Wine: CTest starts the tests through it.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
