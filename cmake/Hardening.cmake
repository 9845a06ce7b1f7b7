# SPDX-License-Identifier: MIT
# Linux builds are hardened the way Debian hardens its packages: every program and test is a
# position-independent executable, with the stack protector on functions that hold arrays or
# take addresses of locals, a read-only relocation table resolved at start (RELRO, BIND_NOW),
# and, when optimising, the C library's checked variants of calls whose buffer sizes the
# compiler knows. Included before any target exists, so that all of them get it. The Windows
# build has none of these: they are the ELF and glibc ones.

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

# PIE from the compiler's default is not enough: a compiler configured without it would give
# a fixed-address program without a word.
include(CheckPIESupported)
check_pie_supported(OUTPUT_VARIABLE TilemergePieOutput LANGUAGES CXX)
if(CMAKE_CXX_LINK_PIE_SUPPORTED)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
else()
    message(WARNING "no position-independent executables: ${TilemergePieOutput}")
endif()

add_compile_options(-fstack-protector-strong)
add_link_options(LINKER:-z,relro LINKER:-z,now)

# _FORTIFY_SOURCE needs the optimiser to know buffer sizes, so only optimised configurations
# get it; the sanitizer and fuzz builds do without, as the checked calls would bypass the
# sanitizers' own, finer checks. A definition that comes with the flags (a distribution's
# CPPFLAGS) is left as it is; one the compiler makes on its own is replaced, not redefined.
if(NOT TILEMERGE_SANITIZE AND NOT TILEMERGE_FUZZ AND NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    add_compile_options(
        "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()
