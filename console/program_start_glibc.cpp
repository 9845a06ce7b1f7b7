// SPDX-License-Identifier: MIT

// The program's start with glibc, made the way programs linked before glibc 2.34 start, so that
// the program runs on the systems of those years too.
//
// The C start files of glibc 2.34 and later call __libc_start_main at the version GLIBC_2.34, so
// a program linked with them would need glibc 2.34 for that call alone, whatever else it needs.
// The program is linked with --wrap=__libc_start_main, which sends the call here, and this calls
// the routine at the architecture's first version instead, which every glibc keeps. Before 2.34
// the start files also passed a routine of their own (__libc_csu_init) that runs the program's
// initialisers; glibc before 2.34 runs them only through that routine, and glibc 2.34 and later
// run such a routine in place of their own, so RunInitializers is passed and does what it did.
//
// Only where the start routine takes the arguments below on every glibc version; elsewhere the
// call goes on unchanged to the start routine the start files asked for.

// The names are the C library's and the linker's, reserved for them, and not the project's.
// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming)

extern "C" {

using MainRoutine = int (*)(int, char**, char**);
using InitRoutine = void (*)(int, char**, char**);
using EndRoutine = void (*)();

/// The start routine at the version the start files were linked against.
int __real___libc_start_main(MainRoutine Main, int ArgumentCount, char** Arguments,
                             InitRoutine Init, EndRoutine Fini, EndRoutine LoaderFini,
                             void* StackEnd);

#if defined(__x86_64__) && !defined(__ILP32__)
#define TILEMERGE_FIRST_GLIBC "GLIBC_2.2.5"
#elif defined(__aarch64__) && !defined(__ILP32__)
#define TILEMERGE_FIRST_GLIBC "GLIBC_2.17"
#elif defined(__arm__)
#define TILEMERGE_FIRST_GLIBC "GLIBC_2.4"
#elif defined(__i386__)
#define TILEMERGE_FIRST_GLIBC "GLIBC_2.0"
#elif defined(__s390x__)
#define TILEMERGE_FIRST_GLIBC "GLIBC_2.2"
#elif defined(__riscv) && __riscv_xlen == 64
#define TILEMERGE_FIRST_GLIBC "GLIBC_2.27"
#endif

#ifdef TILEMERGE_FIRST_GLIBC

/// The start routine at the architecture's first version.
int FirstStartMain(MainRoutine Main, int ArgumentCount, char** Arguments, InitRoutine Init,
                   EndRoutine Fini, EndRoutine LoaderFini, void* StackEnd);
asm(".symver FirstStartMain, __libc_start_main@" TILEMERGE_FIRST_GLIBC);

/// The program's .init code and its table of initialisers, from the start files and the linker.
__attribute__((visibility("hidden"))) void _init();
__attribute__((visibility("hidden"))) extern const InitRoutine __init_array_start[];
__attribute__((visibility("hidden"))) extern const InitRoutine __init_array_end[];

/// Runs the program's initialisers in the order the C library's own routine did. Those of
/// .preinit_array are the dynamic loader's to run, with every version.
static void RunInitializers(int ArgumentCount, char** Arguments, char** Environment) {
    _init();
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): the linker's table
    for (const InitRoutine* Next = __init_array_start; Next != __init_array_end; ++Next) {
        (*Next)(ArgumentCount, Arguments, Environment);
    }
}

int __wrap___libc_start_main(MainRoutine Main, int ArgumentCount, char** Arguments,
                             InitRoutine /*Init*/, EndRoutine /*Fini*/, EndRoutine LoaderFini,
                             void* StackEnd) {
    // The routine the start files of 2.34 and later pass for the program's end is none: the
    // dynamic loader runs the program's finalisers on its way out, with every version.
    return FirstStartMain(Main, ArgumentCount, Arguments, RunInitializers, nullptr, LoaderFini,
                          StackEnd);
}

#else

int __wrap___libc_start_main(MainRoutine Main, int ArgumentCount, char** Arguments,
                             InitRoutine Init, EndRoutine Fini, EndRoutine LoaderFini,
                             void* StackEnd) {
    return __real___libc_start_main(Main, ArgumentCount, Arguments, Init, Fini, LoaderFini,
                                    StackEnd);
}

#endif
}

// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming)
