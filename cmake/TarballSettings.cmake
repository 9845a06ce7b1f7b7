# SPDX-License-Identifier: MIT
# Read by CPack for each package it makes (CPACK_PROJECT_CONFIG_FILE). The tarball holds only the
# files installed for it (component tarball, in cmake/Packaging.cmake), in one folder named as
# the tarball is: tilemerge-VERSION-linux-PROCESSOR.
if(CPACK_GENERATOR STREQUAL "TGZ")
    set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_ALL tarball)
    set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
    set(CPACK_ARCHIVE_FILE_NAME "${CPACK_TILEMERGE_TARBALL_NAME}")
    set(CPACK_PACKAGE_FILE_NAME "${CPACK_TILEMERGE_TARBALL_NAME}")
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
