# SPDX-License-Identifier: MIT
# The lint builds (TILEMERGE_LINT, the presets lint and lint-windows): every source is read by
# clang-tidy, with the checks of .clang-tidy, and by include-what-you-use as it compiles, and a
# finding fails its compile. Lint is then a build like any other: only what changed is read again,
# a changed header included, two sources at a time. The Windows build's sources are read as the
# cross compiler compiles them, against its headers.
#
# include-what-you-use runs as the compiler launcher (cmake/lint-includes) and not through
# CMAKE_CXX_INCLUDE_WHAT_YOU_USE, with which CMake reports its findings as warnings and never
# fails the compile.
#
# Reading the tests takes most of the time, nearly all of it clang-tidy's matching of its checks
# against GoogleTest's and the standard library's headers. A compile that the tools found clean
# before, in this clone or another, is not read again: cmake/lint-cache keeps the clean results
# by their content in TILEMERGE_LINT_CACHE, outside the clone.

find_program(TILEMERGE_CLANG_TIDY clang-tidy REQUIRED)
find_program(TILEMERGE_IWYU include-what-you-use REQUIRED)
if(DEFINED ENV{XDG_CACHE_HOME})
    set(CacheHome $ENV{XDG_CACHE_HOME})
else()
    set(CacheHome $ENV{HOME}/.cache)
endif()
set(TILEMERGE_LINT_CACHE ${CacheHome}/tilemerge-lint
    CACHE PATH "Where the lint builds keep what they found clean; empty to read every source")

set(TidyCommand ${TILEMERGE_CLANG_TIDY} --quiet --warnings-as-errors=*)
set(IwyuCommand ${TILEMERGE_IWYU}
    -Xiwyu --mapping_file=${PROJECT_SOURCE_DIR}/cmake/iwyu.imp
    # Every project header is judged too, not only each source's own.
    -Xiwyu --check_also=${PROJECT_SOURCE_DIR}/*.h
    # The project includes the header of a type it names; it declares none ahead.
    -Xiwyu --no_fwd_decls)

if(WIN32)
    # clang finds neither the cross compiler's C++ library nor the sysroot above the Windows API
    # and C library by itself: Debian names the compiler's folder after its thread model
    # (12-posix), which clang takes for no version. They are handed over as the cross compiler
    # itself finds them, clang's own headers standing in for the compiler's.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -xc++ -E -v /dev/null
                    OUTPUT_QUIET ERROR_VARIABLE Search RESULT_VARIABLE Status)
    string(REGEX MATCHALL "\n /[^\n]*" Folders "${Search}")
    set(WindowsFlags --target=${TILEMERGE_MINGW_PREFIX} -nostdinc++)
    foreach(Folder IN LISTS Folders)
        string(STRIP "${Folder}" Folder)
        cmake_path(NORMAL_PATH Folder)
        if(Folder MATCHES "/include/c\\+\\+")
            list(APPEND WindowsFlags -isystem ${Folder})
        elseif(Folder MATCHES "/${TILEMERGE_MINGW_PREFIX}/include$")
            cmake_path(GET Folder PARENT_PATH Sysroot)
        endif()
    endforeach()
    if(NOT Status EQUAL 0 OR NOT Sysroot OR NOT WindowsFlags MATCHES "-isystem")
        message(FATAL_ERROR "cannot find the headers of ${CMAKE_CXX_COMPILER} in:\n${Search}")
    endif()
    list(APPEND WindowsFlags --sysroot=${Sysroot})
    foreach(Flag IN LISTS WindowsFlags)
        list(APPEND TidyCommand --extra-arg-before=${Flag})
    endforeach()
    list(APPEND IwyuCommand ${WindowsFlags})
endif()

set(LintCache -) # none
if(TILEMERGE_LINT_CACHE)
    set(LintCache ${TILEMERGE_LINT_CACHE})
endif()
set(CMAKE_CXX_CLANG_TIDY ${PROJECT_SOURCE_DIR}/cmake/lint-cache ${LintCache} ${PROJECT_SOURCE_DIR}
                         ${TidyCommand})
# Programs that only test, fuzz or measure the game are read by the naming check alone
# (tilemerge_lint_as_harness; docs/CONTRIBUTING.md says why).
set(TilemergeHarnessTidy ${CMAKE_CXX_CLANG_TIDY} --checks=-*,readability-identifier-naming)
set(CMAKE_CXX_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/lint-includes ${LintCache}
                                ${PROJECT_SOURCE_DIR} ${IwyuCommand} --)
# The compiler uses the tests' precompiled header, which saves it three quarters of a test's
# compile; the tools are given the command without it (cmake/lint-cache), and read every header
# of every source. They find the include folders on the command line, where the Windows build
# would otherwise put them in a response file.
set(CMAKE_CXX_USE_RESPONSE_FILE_FOR_INCLUDES OFF)

# The Windows lint build reads only the targets of rules/, console/ and tests/support/ that hold
# code of the Windows build's own (a _windows source, or a source that asks for _WIN32): the
# others are the same text as the native build's, which the native lint build reads, and reading
# them again against the Windows headers took half of the Windows build's time.
function(tilemerge_lint_windows_own_targets)
    foreach(Folder IN ITEMS rules console tests/support)
        get_property(Targets DIRECTORY ${PROJECT_SOURCE_DIR}/${Folder} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(Target IN LISTS Targets)
            get_target_property(Sources ${Target} SOURCES)
            set(Own FALSE)
            foreach(Source IN LISTS Sources)
                cmake_path(ABSOLUTE_PATH Source BASE_DIRECTORY ${PROJECT_SOURCE_DIR}/${Folder})
                if(Source MATCHES "\\.cpp$")
                    file(STRINGS ${Source} Windows REGEX "_WIN32|_windows\\.h")
                    if(Windows OR Source MATCHES "_windows\\.cpp$")
                        set(Own TRUE)
                    endif()
                endif()
            endforeach()
            if(NOT Own)
                set_target_properties(${Target} PROPERTIES CXX_CLANG_TIDY "" CXX_COMPILER_LAUNCHER "")
            endif()
        endforeach()
    endforeach()
endfunction()

# Ends the configure if a source of the project is in no target, or a header of the project is
# included by no source, of this build: nothing would read them. The Windows lint build answers
# for the Windows build's own files, the native one for all others.
function(tilemerge_check_lint_coverage)
    if(WIN32)
        # The Windows build's own sources; the native lint build reads the rest.
        set(Folders rules console tests/windows)
        set(OtherPlatform "_(posix|glibc)\\.")
    else()
        set(Folders rules console tests fuzz bench)
        set(OtherPlatform "_windows\\.|/tests/windows/")
    endif()
    set(Built "")
    set(Directories ${PROJECT_SOURCE_DIR})
    while(Directories)
        list(POP_FRONT Directories Directory)
        get_property(Targets DIRECTORY ${Directory} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(Target IN LISTS Targets)
            get_target_property(Sources ${Target} SOURCES)
            get_target_property(SourceDir ${Target} SOURCE_DIR)
            foreach(Source IN LISTS Sources)
                cmake_path(ABSOLUTE_PATH Source BASE_DIRECTORY ${SourceDir} NORMALIZE)
                list(APPEND Built ${Source})
            endforeach()
        endforeach()
        get_property(Below DIRECTORY ${Directory} PROPERTY SUBDIRECTORIES)
        list(APPEND Directories ${Below})
    endwhile()

    set(Included "")
    foreach(Folder IN LISTS Folders)
        file(GLOB_RECURSE Sources ${PROJECT_SOURCE_DIR}/${Folder}/*.cpp)
        file(GLOB_RECURSE Headers ${PROJECT_SOURCE_DIR}/${Folder}/*.h)
        foreach(File IN LISTS Sources Headers)
            file(STRINGS ${File} Lines REGEX "^#include \"")
            foreach(Line IN LISTS Lines)
                string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" Name "${Line}")
                list(APPEND Included ${Name})
            endforeach()
        endforeach()
        foreach(Source IN LISTS Sources)
            if(NOT Source MATCHES "${OtherPlatform}" AND NOT Source IN_LIST Built)
                message(FATAL_ERROR "lint: no target compiles ${Source}, so nothing reads it")
            endif()
        endforeach()
        foreach(Header IN LISTS Headers)
            cmake_path(GET Header FILENAME Name)
            if(NOT Header MATCHES "${OtherPlatform}" AND NOT Name IN_LIST Included)
                message(FATAL_ERROR "lint: no source includes ${Header}, so nothing reads it")
            endif()
        endforeach()
    endforeach()
endfunction()
