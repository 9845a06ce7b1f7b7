// SPDX-License-Identifier: MIT
#include <cstdio>
#include <cstdlib>
#include <functional>

#include <unistd.h>

// A program that starts the way tilemerge does with glibc (program_start_glibc.cpp), with
// initialisers and finalisers of its own to show that they ran: the .init code of the start
// files, and the table of initialisers, each once before main, the table's entries handed the
// program's arguments and environment as the C library hands them; after main an atexit
// routine, a static object's destructor and an entry of the table of finalisers, each once.
// Exits with status 0 when all of that holds; otherwise a line on standard error says what did
// not. The status is set by the last finaliser: when main returns, the program exits with
// FinalisersMissing, unless that finaliser runs.
//
// It uses nothing from the C library newer than its floor, so that the tests can also run it on
// an older glibc than the one it was linked with, where the start wrapper's work shows.

// POSIX leaves the declaration to the program; glibc's own comes only with _GNU_SOURCE.
extern char** environ; // NOLINT(readability-redundant-declaration)

namespace {

/// The exit status when main has returned and the last finaliser did not run.
constexpr int FinalisersMissing = 3;

int InitCodeRuns = 0;
int InitialiserRuns = 0;
int ConstructorRuns = 0;
int SeenArgumentCount = -1;
char** SeenArguments = nullptr;
char** SeenEnvironment = nullptr;
int AtExitRuns = 0;
int DestructorRuns = 0;
bool StartHeld = false;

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

/// A C++ object with a constructor and a destructor: the compiler's own entry in the table of
/// initialisers builds it, and has the C library destroy it at exit.
struct Counted {
    Counted() {
        ++ConstructorRuns;
    }
    ~Counted() {
        ++DestructorRuns;
    }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    Counted(Counted&&) = delete;
    Counted& operator=(Counted&&) = delete;
};
// NOLINTNEXTLINE(cert-err58-cpp): the constructor throws nothing
const Counted Object;

bool Expect(bool Holds, const char* What) {
    if (!Holds) {
        (void)std::fprintf(stderr, "program start: %s\n", What);
    }
    return Holds;
}

void AtExitRoutine() {
    ++AtExitRuns;
}

/// An entry of the table of finalisers, which the dynamic loader runs on its way out, after
/// every routine registered with atexit: the C library registers the loader's own before it
/// runs the initialisers. Ends the program with the status of all the checks.
void Finaliser() {
    if (!StartHeld) {
        _exit(1); // main has said what failed, and registered nothing
    }
    bool Holds = Expect(AtExitRuns == 1, "the atexit routine did not run exactly once");
    Holds = Expect(DestructorRuns == 1, "the static destructor did not run exactly once") && Holds;
    _exit(Holds ? 0 : 1);
}

[[gnu::section(".fini_array"), gnu::used]] void (*FinaliserEntry)() = Finaliser;

} // namespace

// The bounds of the program's own code, from the linker.
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming): the linker's
extern "C" const char __executable_start[];
extern "C" const char etext[]; // NOLINT(readability-identifier-naming): the linker's

/// The profiler's hook, which the .init code of the start files calls where the program defines
/// it; defined here only to count that code's run. Where the program exports its symbols, as
/// sanitizer builds do, the .init code of the shared libraries calls it too: only the calls
/// from the program's own code count.
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming): the start files'
extern "C" void __gmon_start__() {
    const void* Caller = __builtin_return_address(0);
    const std::less<> Before;
    if (!Before(Caller, __executable_start) && Before(Caller, etext)) {
        ++InitCodeRuns;
    }
}

int main(int ArgumentCount, char** Arguments) {
    bool Holds = Expect(InitCodeRuns == 1, "the .init code did not run exactly once");
    Holds = Expect(InitialiserRuns == 1, "the initialiser did not run exactly once") && Holds;
    Holds = Expect(ConstructorRuns == 1, "the constructor did not run exactly once") && Holds;
    Holds = Expect(SeenArgumentCount == ArgumentCount && SeenArguments == Arguments,
                   "the initialiser was not handed the arguments of main") &&
            Holds;
    Holds = Expect(SeenEnvironment == environ, "the initialiser was not handed the environment") &&
            Holds;
    if (!Holds) {
        return 1;
    }
    StartHeld = true;
    Holds = Expect(std::atexit(AtExitRoutine) == 0, "atexit failed");
    return Holds ? FinalisersMissing : 1;
}
