# SPDX-License-Identifier: MIT
# Installing and packaging tilemerge the way terminal games are shipped: on POSIX systems the
# program goes to bin/ and its manual page to section 6, and CPack builds a Debian package; on
# Windows the .exe and a README.txt sit side by side at the top of the tree, and CPack zips them.

include(GNUInstallDirs)

# The tree CPack stages for the Debian package is fixed up before the package is built:
# - Its folders are created under the umask of whoever builds, and the package would carry
#   those modes to every machine it is installed on: they are made readable by all.
# - Debian wants manual pages compressed with gzip -9n: no file name or time stamp inside, so
#   the package comes out the same byte for byte. cmake --install keeps the page plain, as an
#   install anywhere else expects it.
function(tilemerge_prepare_debian_tree Page)
    find_program(TILEMERGE_GZIP gzip)
    mark_as_advanced(TILEMERGE_GZIP)
    set(Script ${PROJECT_BINARY_DIR}/packaging/PrepareDebianTree.cmake)
    file(CONFIGURE OUTPUT ${Script} CONTENT [[
if(CPACK_GENERATOR STREQUAL "DEB")
    file(GLOB_RECURSE Entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
    file(CHMOD ${Entries} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

    set(Staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/@Page@")
    if(NOT EXISTS "${Staged}")
        message(FATAL_ERROR "the manual page is not where it was staged: ${Staged}")
    endif()
    if(NOT EXISTS "@TILEMERGE_GZIP@")
        message(FATAL_ERROR "gzip is needed to compress the manual page for the Debian package")
    endif()
    execute_process(COMMAND "@TILEMERGE_GZIP@" -9nf "${Staged}" COMMAND_ERROR_IS_FATAL ANY)
endif()
]] @ONLY)
    set(CPACK_PRE_BUILD_SCRIPTS ${Script} PARENT_SCOPE)
endfunction()

if(WIN32)
    # Read with Notepad and the like, so it gets the line ends of Windows.
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt
                   ${PROJECT_BINARY_DIR}/packaging/README.txt @ONLY NEWLINE_STYLE CRLF)
    install(TARGETS tilemerge RUNTIME DESTINATION .)
    install(FILES ${PROJECT_BINARY_DIR}/packaging/README.txt DESTINATION .)
    set(CPACK_GENERATOR ZIP)
else()
    install(TARGETS tilemerge RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/docs/tilemerge.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
    tilemerge_prepare_debian_tree(${CMAKE_INSTALL_MANDIR}/man6/tilemerge.6)
    set(CPACK_GENERATOR DEB)
endif()

set(CPACK_PACKAGE_NAME tilemerge)
set(CPACK_PACKAGE_VENDOR "tilemerge maintainers")
set(CPACK_PACKAGE_CONTACT
    "tilemerge maintainers <maintainers@users.noreply.c-seed-a413f439.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Debian shows these lines as they are, so they are kept short.
set(CPACK_PACKAGE_DESCRIPTION
    "A puzzle game for one player in a text terminal. The arrow keys slide all
tiles toward one edge; two equal tiles that meet merge into one of twice the
value, which is added to the score. After every move that changed the field a
new tile appears, and the score and the field are drawn again below the
drawings before. The game ends when no move can change the field any more.
Keys may also come from a pipe or a file, so a game can be played from a
script.")
# Players get the program, not its debugging symbols.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
# Depends names the shared libraries the program was linked against (the C library), at the
# versions its symbols need.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
