# SPDX-License-Identifier: MIT
# Plays one recorded game (a folder of tests/games) with a program, and compares all it writes and
# its exit status with the record. Run by CTest through tilemerge_add_games (Games.cmake):
#
#   cmake -D Program=PATH -D Case=FOLDER -D Work=FOLDER [-D Emulator=WORDS] [-D Platform=windows]
#         [-D TestLocales=FOLDER] [-D Record=ON] -P play.cmake
#
# The case folder holds:
#   arguments    the arguments after the program's name, one per line (none if absent)
#   input        the bytes on standard input (nothing if absent)
#   environment  NAME=value lines added to the environment, in which no locale is set but LANG=C;
#                @TEST_LOCALES@ stands for the folder of the locales the tests make (TestLocales)
#   output       what standard output must hold, byte for byte
#   errors       what standard error must hold (nothing if absent)
#   status       the exit status (0 if absent)
# A file with ".windows" after its name takes the place of the plain one for the Windows build,
# which ends the lines of its help with CR LF. It writes its frame in its ANSI code page, which
# has no box-drawing characters: where the plain output stands, each of them is '?' there.
#
# With Record=ON the program's output, errors and status are written into the case folder in
# place of a comparison, with the platform's name after theirs where Platform is given: that is how
# a case is made (see docs/CONTRIBUTING.md).
cmake_minimum_required(VERSION 3.20)

foreach(Required Program Case Work)
    if(NOT DEFINED ${Required})
        message(FATAL_ERROR "play.cmake needs -D ${Required}=...")
    endif()
endforeach()

# The file NAME of the case as the platform has it: NAME.windows if the platform has one.
function(CaseFile Name OutVariable)
    set(Path ${Case}/${Name})
    if(Platform AND EXISTS ${Path}.${Platform})
        set(Path ${Path}.${Platform})
    endif()
    set(${OutVariable} ${Path} PARENT_SCOPE)
endfunction()

# The lines of the case's file NAME, as a list; empty if it has none.
function(CaseLines Name OutVariable)
    CaseFile(${Name} Path)
    set(Lines "")
    if(EXISTS ${Path})
        file(STRINGS ${Path} Lines)
    endif()
    set(${OutVariable} "${Lines}" PARENT_SCOPE)
endfunction()

CaseLines(arguments Arguments)
CaseLines(environment Environment)
string(REPLACE "@TEST_LOCALES@" "${TestLocales}" Environment "${Environment}")
CaseFile(input Input)
if(NOT EXISTS ${Input})
    set(Input /dev/null)
endif()
separate_arguments(EmulatorWords UNIX_COMMAND "${Emulator}")

# The program finds no locale of the test's own: only LANG=C and the case's settings.
set(Clean --unset=LC_ALL --unset=LC_CTYPE --unset=LC_MESSAGES --unset=LANGUAGE LANG=C)
file(MAKE_DIRECTORY ${Work})
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${Clean} ${Environment}
                        ${EmulatorWords} ${Program} ${Arguments}
                INPUT_FILE ${Input} OUTPUT_FILE ${Work}/output ERROR_FILE ${Work}/errors
                RESULT_VARIABLE Status TIMEOUT 60)

# Recorded for a platform, the files take its name after theirs (output.windows).
if(Record)
    set(Suffix "")
    if(Platform)
        set(Suffix .${Platform})
    endif()
    if(Status EQUAL 0 AND NOT Platform)
        file(REMOVE ${Case}/status)
    else()
        file(WRITE ${Case}/status${Suffix} "${Status}\n")
    endif()
    file(COPY_FILE ${Work}/output ${Case}/output${Suffix})
    file(SIZE ${Work}/errors ErrorBytes)
    if(ErrorBytes EQUAL 0)
        file(REMOVE ${Case}/errors${Suffix})
    else()
        file(COPY_FILE ${Work}/errors ${Case}/errors${Suffix})
    endif()
    message(STATUS "recorded ${Case}${Suffix}: status ${Status}")
    return()
endif()

set(Faults "")

CaseLines(status ExpectedStatus)
if(NOT ExpectedStatus)
    set(ExpectedStatus 0)
endif()
if(NOT Status STREQUAL ExpectedStatus)
    string(APPEND Faults "exit status ${Status}, not ${ExpectedStatus}\n")
endif()

# Compares the stream NAME with the case's file of that name; a difference is shown as the first
# lines of a unified diff, which is enough to see where the game went another way.
function(CompareStream Name)
    CaseFile(${Name} Expected)
    if(NOT EXISTS ${Expected})
        set(Expected /dev/null)
    elseif(Platform STREQUAL "windows" AND Expected STREQUAL "${Case}/${Name}")
        # Byte for byte, line ends and all: sed replaces each character's bytes.
        set(Replace "")
        foreach(Frame ┏ ━ ┳ ┓ ┃ ┠ ─ ╂ ┨ ┗ ┻ ┛)
            list(APPEND Replace -e "s/${Frame}/?/g")
        endforeach()
        execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C sed ${Replace} ${Expected}
                        OUTPUT_FILE ${Work}/expected-${Name} RESULT_VARIABLE Failed)
        if(Failed)
            message(FATAL_ERROR "sed could not make the Windows form of ${Expected}")
        endif()
        set(Expected ${Work}/expected-${Name})
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${Expected} ${Work}/${Name}
                    RESULT_VARIABLE Differ OUTPUT_QUIET ERROR_QUIET)
    if(Differ EQUAL 0)
        return()
    endif()
    execute_process(COMMAND diff -u --label "expected ${Name}" --label "produced ${Name}"
                            ${Expected} ${Work}/${Name}
                    OUTPUT_VARIABLE Diff ERROR_VARIABLE Diff)
    string(REGEX MATCHALL "[^\n]*\n" DiffLines "${Diff}")
    list(LENGTH DiffLines Count)
    if(Count GREATER 24)
        list(SUBLIST DiffLines 0 24 DiffLines)
        list(APPEND DiffLines "... (${Count} lines of difference in all)\n")
    endif()
    string(JOIN "" Shown ${DiffLines})
    # Shown as it stands: message() would reflow the lines.
    file(WRITE ${Work}/${Name}.diff "standard ${Name} differs from ${Expected}:\n${Shown}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${Work}/${Name}.diff)
    set(Faults "${Faults}standard ${Name} differs (shown above)\n" PARENT_SCOPE)
endfunction()

CompareStream(output)
CompareStream(errors)

if(Faults)
    message(FATAL_ERROR "${Case} played by ${Emulator} ${Program}:\n${Faults}")
endif()
