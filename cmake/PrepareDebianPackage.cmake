# SPDX-License-Identifier: MIT
# Run by CPack between staging the installed tree and building the package from it
# (CPACK_PRE_BUILD_SCRIPTS); the CPACK_TILEMERGE_ variables come from cmake/Packaging.cmake.
# It gives the Debian package what Debian asks of one and cmake --install has no use for.

if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()

set(Root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

# Runs the command, and ends the packaging with its output if it fails.
function(tilemerge_run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE Status ERROR_VARIABLE Errors)
    if(NOT Status EQUAL 0)
        message(FATAL_ERROR "${ARGN}: ${Status}\n${Errors}")
    endif()
endfunction()

# Sets Depends to the C library at the newest GLIBC_ symbol version the program needs, and turns
# dpkg-shlibdeps off; ends the packaging if the program needs any other shared library.
function(tilemerge_depends_from_symbol_versions)
    execute_process(COMMAND "${CPACK_TILEMERGE_READELF}" --wide --dynamic --version-info
                            "${Program}"
                    OUTPUT_VARIABLE Dynamic RESULT_VARIABLE Status)
    if(NOT Status EQUAL 0)
        message(FATAL_ERROR "${CPACK_TILEMERGE_READELF} cannot read ${Program}")
    endif()
    # The libraries of libc6: the C library, its mathematics, and the dynamic loader.
    set(OfLibc "^(libc\\.so\\.6|libm\\.so\\.6|ld-linux[-a-z0-9_]*\\.so\\.[0-9]|ld64\\.so\\.1)$")
    string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" Needed "${Dynamic}")
    foreach(Library IN LISTS Needed)
        string(REGEX REPLACE "^Shared library: \\[(.*)\\]$" "\\1" Library "${Library}")
        if(NOT Library MATCHES "${OfLibc}")
            message(FATAL_ERROR "${Program} needs ${Library}, which libc6 does not hold: install "
                                "the packages of the target's libraries through multiarch "
                                "(libc6:${CPACK_TILEMERGE_TARGET_ARCH} and the others) for "
                                "dpkg-shlibdeps")
        endif()
    endforeach()
    string(REGEX MATCHALL "Name: GLIBC_[0-9.]+" Versions "${Dynamic}")
    set(Newest 0)
    foreach(Version IN LISTS Versions)
        string(REGEX REPLACE "^Name: GLIBC_" "" Version "${Version}")
        if(Version VERSION_GREATER Newest)
            set(Newest ${Version})
        endif()
    endforeach()
    if(Newest VERSION_EQUAL 0)
        message(FATAL_ERROR "${Program} needs no versioned symbol of the C library")
    endif()
    message(STATUS "libc6:${CPACK_TILEMERGE_TARGET_ARCH} is not installed for dpkg-shlibdeps: "
                   "Depends: libc6 (>= ${Newest}), from the program's symbol versions")
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF PARENT_SCOPE)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${Newest})" PARENT_SCOPE)
endfunction()

foreach(Needed Program Page DocDir)
    string(TOUPPER ${Needed} Name)
    set(${Needed} "${Root}/${CPACK_TILEMERGE_${Name}}")
    if(NOT EXISTS "${${Needed}}")
        message(FATAL_ERROR "not staged where it was installed: ${${Needed}}")
    endif()
endforeach()
if(NOT EXISTS "${CPACK_TILEMERGE_GZIP}")
    message(FATAL_ERROR "gzip is needed to compress the manual page and the changelog")
endif()

# Debian wants the manual page and the changelog compressed with gzip -9n: no file name or time
# stamp inside, so the package comes out the same byte for byte. cmake --install keeps the page
# plain, as an install anywhere else expects it.
tilemerge_run("${CPACK_TILEMERGE_GZIP}" -9nf "${Page}")
tilemerge_run("${CPACK_TILEMERGE_GZIP}" -9nc "${CPACK_TILEMERGE_CHANGELOG}"
              OUTPUT_FILE "${DocDir}/changelog.gz")
file(CHMOD "${DocDir}/changelog.gz" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# What lintian is told to pass over, and why, in the place where it looks.
set(Overrides "${Root}/share/lintian/overrides/${CPACK_PACKAGE_NAME}")
file(READ "${CPACK_TILEMERGE_LINTIAN_OVERRIDES}" Text)
file(WRITE "${Overrides}" "${Text}")
file(CHMOD "${Overrides}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# CPack strips the program's symbols; the compiler's version notes go too, as Debian's own
# packaging tools remove them.
tilemerge_run("${CPACK_TILEMERGE_STRIP}" --remove-section=.comment --remove-section=.note
              "${Program}")

# The folders are created under the umask of whoever builds, and the package would carry those
# modes to every machine it is installed on: they are made readable by all.
file(GLOB_RECURSE Entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
file(CHMOD ${Entries} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Every time stamp in the package is that of the last commit, unless the builder set one: two
# builds of the same commit give the same bytes.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND EXISTS "${CPACK_TILEMERGE_GIT}")
    execute_process(COMMAND "${CPACK_TILEMERGE_GIT}" log -1 --format=%ct
                    WORKING_DIRECTORY "${CPACK_TILEMERGE_SOURCE_DIR}" RESULT_VARIABLE Status
                    OUTPUT_VARIABLE Epoch ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(Status EQUAL 0 AND Epoch MATCHES "^[0-9]+$")
        set(ENV{SOURCE_DATE_EPOCH} ${Epoch})
    endif()
endif()

# A package for another architecture gets its Depends from that architecture's C library, which
# dpkg-shlibdeps finds where multiarch installs it (libc6:<arch>): among the folders of
# /etc/ld.so.conf.d, the one whose library is of the program's ELF format. Without it, Depends
# is written here from the newest version of the C library's symbols that the program needs,
# which is what the library's symbols file gives for all but a few symbols. (dpkg-shlibdeps
# would take any C library of that format instead, such as libc6-i386's /lib32/libc.so.6.)
if(CPACK_TILEMERGE_TARGET_ARCH)
    execute_process(COMMAND dpkg-query -W -f=\${Status} libc6:${CPACK_TILEMERGE_TARGET_ARCH}
                    OUTPUT_VARIABLE Status ERROR_QUIET)
    if(NOT Status MATCHES " installed$")
        tilemerge_depends_from_symbol_versions()
    endif()
endif()
