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
