// SPDX-License-Identifier: MIT
// failing_getrandom ERROR PROGRAM ARGUMENT...: runs PROGRAM with every getrandom call failing
// with ERROR (ENOSYS, EAGAIN or EPERM), as a seccomp filter of a container runtime or sandbox
// makes it fail, or a kernel before 3.17, or a pool not ready early at boot. The filter is
// installed here and stays through exec; nothing can remove it. A system call made through
// another interface than this program's own (another architecture's numbers, or x32's on x86-64)
// ends the process, as its number there would not be getrandom's. Exit status 125 when the
// filter cannot be installed, 127 when PROGRAM cannot be started.

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

#include <linux/audit.h>
#include <linux/bpf_common.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <syscall.h>
#include <unistd.h>

namespace {

#if defined(__x86_64__) && !defined(__ILP32__)
constexpr std::uint32_t OwnArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__) && !defined(__ILP32__)
constexpr std::uint32_t OwnArchitecture = AUDIT_ARCH_AARCH64;
#elif defined(__i386__)
constexpr std::uint32_t OwnArchitecture = AUDIT_ARCH_I386;
#elif defined(__arm__) && !defined(__ARMEB__)
constexpr std::uint32_t OwnArchitecture = AUDIT_ARCH_ARM;
#elif defined(__s390x__)
constexpr std::uint32_t OwnArchitecture = AUDIT_ARCH_S390X;
#elif defined(__riscv) && __riscv_xlen == 64
constexpr std::uint32_t OwnArchitecture = AUDIT_ARCH_RISCV64;
#else
constexpr std::uint32_t OwnArchitecture = 0; // none known: the filter is not installed
#endif

struct NamedError {
    std::string_view Name;
    int Code;
};

constexpr std::array<NamedError, 3> Errors = {{
    {"ENOSYS", ENOSYS}, // no such system call: Linux before 3.17, or a filter that says so
    {"EAGAIN", EAGAIN}, // the pool is not ready yet, early at boot
    {"EPERM", EPERM},   // a filter that refuses the call
}};

std::optional<int> ErrorNamed(std::string_view Name) {
    for (const NamedError& Error : Errors) {
        if (Error.Name == Name) {
            return Error.Code;
        }
    }
    return std::nullopt;
}

sock_filter Statement(unsigned Code, std::uint32_t Value) {
    return {static_cast<std::uint16_t>(Code), 0, 0, Value};
}

/// Goes on at the next instruction when the test holds, else IfFalse instructions further.
sock_filter JumpUnless(unsigned Code, std::uint32_t Value, std::uint8_t IfFalse) {
    return {static_cast<std::uint16_t>(Code), 0, IfFalse, Value};
}

constexpr unsigned LoadWord = BPF_LD | BPF_W | BPF_ABS;
constexpr unsigned Return = BPF_RET | BPF_K;

/// Every getrandom call fails with Error; every other call goes through.
bool InstallFilter(int Error) {
    // On x86-64 the calls of x32 programs come with the same architecture and their numbers
    // from this bit on. Elsewhere no call has a number that high: only -1, which is none.
#if defined(__x86_64__) && !defined(__ILP32__)
    constexpr std::uint32_t FirstForeignCall = __X32_SYSCALL_BIT;
#else
    constexpr std::uint32_t FirstForeignCall = UINT32_MAX;
#endif
    std::array<sock_filter, 8> Filter = {{
        Statement(LoadWord, offsetof(seccomp_data, arch)),
        JumpUnless(BPF_JMP | BPF_JEQ | BPF_K, OwnArchitecture, 2), // else to the kill
        Statement(LoadWord, offsetof(seccomp_data, nr)),
        JumpUnless(BPF_JMP | BPF_JGE | BPF_K, FirstForeignCall, 1), // else past the kill
        Statement(Return, SECCOMP_RET_KILL_PROCESS),
        JumpUnless(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 1), // else to the allow
        Statement(Return,
                  SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(Error) & SECCOMP_RET_DATA)),
        Statement(Return, SECCOMP_RET_ALLOW),
    }};
    const sock_fprog Program{static_cast<unsigned short>(Filter.size()), Filter.data()};
    // Without new privileges a process that is not root may install a filter: nothing it
    // execs can gain any, through set-user-ID bits or file capabilities, to escape it.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &Program) == 0;
}

} // namespace

int main(int ArgumentCount, char** Arguments) {
    const std::optional<int> Error =
        ArgumentCount >= 3 ? ErrorNamed(Arguments[1]) : std::optional<int>();
    if (!Error) {
        (void)std::fputs("usage: failing_getrandom ENOSYS|EAGAIN|EPERM PROGRAM ARGUMENT...\n",
                         stderr);
        return 2;
    }
    if (OwnArchitecture == 0) {
        (void)std::fputs("failing_getrandom: no seccomp architecture known for this processor\n",
                         stderr);
        return 125;
    }
    if (!InstallFilter(*Error)) {
        std::perror("failing_getrandom: seccomp");
        return 125;
    }
    execvp(Arguments[2], Arguments + 2);
    std::perror("failing_getrandom: exec");
    return 127;
}
