# SPDX-License-Identifier: MIT
# Makes the source release, NAME.tar.gz in OUTPUT_DIR: the files that the commit checked out in
# SOURCE_DIR tracks, exactly, under one folder NAME/, every time stamp the commit's. The same
# commit gives the same bytes from any clone at any path: git archive writes the tar from the
# commit alone, with the modes git records (0644, or 0755 for programs, whatever tar.umask a
# user has set), with no line ends converted whatever core.autocrlf says and no attributes of a
# user's own, and gzip -n writes neither a file name nor a time. Changes not committed are not
# in it.
# Usage: cmake -DSOURCE_DIR=DIR -DNAME=tilemerge-VERSION -DOUTPUT_DIR=DIR -P SourceRelease.cmake
# (the build's target source_release, cmake/Packaging.cmake).
cmake_minimum_required(VERSION 3.20)

foreach(Needed SOURCE_DIR NAME OUTPUT_DIR)
    if(NOT ${Needed})
        message(FATAL_ERROR "SourceRelease.cmake needs -D${Needed}=...")
    endif()
endforeach()
find_program(Git git)
find_program(Gzip gzip)
if(NOT Git OR NOT Gzip)
    message(FATAL_ERROR "the source release needs git and gzip")
endif()

execute_process(COMMAND "${Git}" -C "${SOURCE_DIR}" rev-parse --verify --quiet "HEAD^{commit}"
                OUTPUT_VARIABLE Commit OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE Status)
if(NOT Status EQUAL 0)
    message(FATAL_ERROR "${SOURCE_DIR} is no git checkout with a commit: a source release is "
                        "made of a commit")
endif()
execute_process(COMMAND "${Git}" -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
                OUTPUT_VARIABLE Changed)
if(Changed)
    message(STATUS "The source release holds commit ${Commit}, without the changes not "
                   "committed:\n${Changed}")
endif()

file(MAKE_DIRECTORY "${OUTPUT_DIR}")
set(Tarball "${OUTPUT_DIR}/${NAME}.tar.gz")
execute_process(COMMAND "${Git}" -C "${SOURCE_DIR}" -c core.autocrlf=false -c core.eol=lf
                        -c core.attributesFile=/dev/null -c tar.umask=0022
                        archive --format=tar "--prefix=${NAME}/" "${Commit}"
                COMMAND "${Gzip}" -9n
                OUTPUT_FILE "${Tarball}.part" RESULTS_VARIABLE Statuses)
if(NOT Statuses STREQUAL "0;0")
    file(REMOVE "${Tarball}.part")
    message(FATAL_ERROR "git archive | gzip failed: ${Statuses}")
endif()
file(RENAME "${Tarball}.part" "${Tarball}")
message(STATUS "Source release of ${Commit}: ${Tarball}")
