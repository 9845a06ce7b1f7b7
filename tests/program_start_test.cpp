// SPDX-License-Identifier: MIT
#include <cstdio>

#include <dlfcn.h>
#include <unistd.h>

// A program that starts the way tilemerge does with glibc (program_start_glibc.cpp), with
// initialisers of its own to show that they ran: the .init code of the start files, and the
// table of initialisers, each once before main, the table's entries handed the program's
// arguments and environment as the C library hands them. Exits with status 0 when all of that
// holds; otherwise a line on standard error says what did not.

// POSIX leaves the declaration to the program; glibc's own comes only with _GNU_SOURCE.
extern char** environ; // NOLINT(readability-redundant-declaration)

namespace {

int InitCodeRuns = 0;
int InitialiserRuns = 0;
int ConstructorRuns = 0;
int SeenArgumentCount = -1;
char** SeenArguments = nullptr;
char** SeenEnvironment = nullptr;

/// An entry of the program's table of initialisers, as the compiler makes for a constructor
/// function, which the C library calls with the arguments of main and the environment.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the C library's order, as main's
void Initialiser(int ArgumentCount, char** Arguments, char** Environment) {
    ++InitialiserRuns;
    SeenArgumentCount = ArgumentCount;
    SeenArguments = Arguments;
    SeenEnvironment = Environment;
}

[[gnu::section(".init_array"), gnu::used]] void (*InitialiserEntry)(int, char**,
                                                                    char**) = Initialiser;

/// A C++ object with a constructor: the compiler's own entry in the table builds it.
struct Counted {
    Counted() {
        ++ConstructorRuns;
    }
};
// NOLINTNEXTLINE(cert-err58-cpp): the constructor throws nothing
const Counted Object;

} // namespace

/// The profiler's hook, which the .init code of the start files calls where the program defines
/// it; defined here only to count that code's run. Where the program exports its symbols, as
/// sanitizer builds do, the .init code of the shared libraries calls it too: only the calls
/// from the program's own code count.
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming): the start files'
extern "C" void __gmon_start__() {
    Dl_info Caller{};
    Dl_info Program{};
    if (dladdr(__builtin_return_address(0), &Caller) != 0 && dladdr(&InitCodeRuns, &Program) != 0 &&
        Caller.dli_fbase == Program.dli_fbase) {
        ++InitCodeRuns;
    }
}

namespace {

bool Expect(bool Holds, const char* What) {
    if (!Holds) {
        (void)std::fprintf(stderr, "program start: %s\n", What);
    }
    return Holds;
}

} // namespace

int main(int ArgumentCount, char** Arguments) {
    bool Holds = Expect(InitCodeRuns == 1, "the .init code did not run exactly once");
    Holds = Expect(InitialiserRuns == 1, "the initialiser did not run exactly once") && Holds;
    Holds = Expect(ConstructorRuns == 1, "the constructor did not run exactly once") && Holds;
    Holds = Expect(SeenArgumentCount == ArgumentCount && SeenArguments == Arguments,
                   "the initialiser was not handed the arguments of main") &&
            Holds;
    Holds = Expect(SeenEnvironment == environ, "the initialiser was not handed the environment") &&
            Holds;
    return Holds ? 0 : 1;
}
