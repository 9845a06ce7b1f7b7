# SPDX-License-Identifier: MIT
# Run by CPack on the Debian package it has just built (CPACK_POST_BUILD_SCRIPTS).
#
# The package is an ar archive of three members, and CPack writes each member's mode from the
# file it was made from, which follows the umask of whoever builds: 100600 under umask 077. The
# modes are set to 100644 here, as dpkg-deb writes them, so that the package's bytes do not
# depend on the umask. dpkg ignores these modes either way.

if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()

set(Mode "${CPACK_TOPLEVEL_DIRECTORY}/ar-member-mode")
file(WRITE "${Mode}" "100644  ")

foreach(Package IN LISTS CPACK_PACKAGE_FILES)
    file(SIZE "${Package}" Length)
    # After the 8-byte magic, every member has a 60-byte header, its mode in the 8 bytes at 40
    # and its size in the 10 at 48, and then its data, padded to an even length.
    set(Offset 8)
    while(Offset LESS Length)
        file(READ "${Package}" Header OFFSET ${Offset} LIMIT 60)
        string(SUBSTRING "${Header}" 48 10 Size)
        string(STRIP "${Size}" Size)
        if(NOT Size MATCHES "^[0-9]+$")
            message(FATAL_ERROR "${Package}: no ar member header at ${Offset}")
        endif()
        math(EXPR ModeOffset "${Offset} + 40")
        execute_process(COMMAND dd "of=${Package}" bs=1 seek=${ModeOffset} conv=notrunc status=none
                        INPUT_FILE "${Mode}" RESULT_VARIABLE Status)
        if(NOT Status EQUAL 0)
            message(FATAL_ERROR "${Package}: cannot set the mode of the member at ${Offset}")
        endif()
        math(EXPR Offset "${Offset} + 60 + ${Size} + ${Size} % 2")
    endwhile()
endforeach()
