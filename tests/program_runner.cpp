// SPDX-License-Identifier: MIT
#include "program_runner.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include "output_check.h"

extern char** environ;

namespace ProgramRunner {
namespace {

using Clock = std::chrono::steady_clock;

const char* TestCommand() {
    const char* Command = std::getenv("TILEMERGE_TEST_COMMAND");
    return Command != nullptr && *Command != '\0' ? Command : nullptr;
}

/// The command line that starts the program on pipes.
std::vector<std::string> ProgramCommand(const PipeRun& Run) {
    const char* Command = TestCommand();
    if (Command == nullptr || Run.BuiltProgram) {
        return {TILEMERGE_PROGRAM};
    }
    std::vector<std::string> Words;
    std::string Word;
    for (const char* Char = Command;; ++Char) {
        if (*Char == ' ' || *Char == '\0') {
            if (!Word.empty()) {
                Words.push_back(Word);
            }
            Word.clear();
            if (*Char == '\0') {
                return Words;
            }
        } else {
            Word += *Char;
        }
    }
}

/// The argument or environment vector for exec: pointers into Strings, then a null pointer.
std::vector<char*> Pointers(std::vector<std::string>& Strings) {
    std::vector<char*> Result;
    for (std::string& Text : Strings) {
        Result.push_back(Text.data());
    }
    Result.push_back(nullptr);
    return Result;
}

bool StartsWith(std::string_view Text, std::string_view Prefix) {
    return Text.substr(0, Prefix.size()) == Prefix;
}

bool IsLocaleSetting(std::string_view Entry) {
    return StartsWith(Entry, "LC_") || StartsWith(Entry, "LANG=") ||
           StartsWith(Entry, "LANGUAGE=") || StartsWith(Entry, "LOCPATH=");
}

/// Milliseconds left until Deadline, as poll takes them.
int MillisecondsUntil(Clock::time_point Deadline) {
    const auto Left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(Left, 0, INT_MAX));
}

/// A file descriptor that is closed when it goes out of scope.
class OwnedFd {
  public:
    OwnedFd() = default;
    explicit OwnedFd(int Fd) : Value(Fd) {}
    ~OwnedFd() {
        Close();
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    OwnedFd& operator=(int Fd) {
        Close();
        Value = Fd;
        return *this;
    }
    int Get() const {
        return Value;
    }
    bool Open() const {
        return Value >= 0;
    }
    void Close() {
        if (Value >= 0) {
            close(Value);
        }
        Value = -1;
    }

  private:
    int Value = -1;
};

bool MakePipe(OwnedFd& ReadEnd, OwnedFd& WriteEnd) {
    std::array<int, 2> Ends{};
    if (pipe2(Ends.data(), O_CLOEXEC) != 0) {
        return false;
    }
    ReadEnd = Ends[0];
    WriteEnd = Ends[1];
    return true;
}

void SetNonBlocking(int Fd) {
    fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) | O_NONBLOCK);
}

/// A descriptor that becomes readable when the child has ended, or -1 where the system has
/// none; the pipes' end of file then tells instead.
int ChildEndFd(pid_t Child) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, Child, 0));
#else
    (void)Child;
    return -1;
#endif
}

/// The test's own writes to a program that has gone must fail with EPIPE instead of ending
/// the test; while this lives, SIGPIPE is ignored here.
class PipeSignalIgnored {
  public:
    PipeSignalIgnored() {
        struct sigaction Ignore {};
        Ignore.sa_handler = SIG_IGN;
        sigemptyset(&Ignore.sa_mask);
        sigaction(SIGPIPE, &Ignore, &Previous);
    }
    ~PipeSignalIgnored() {
        sigaction(SIGPIPE, &Previous, nullptr);
    }
    PipeSignalIgnored(const PipeSignalIgnored&) = delete;
    PipeSignalIgnored& operator=(const PipeSignalIgnored&) = delete;

  private:
    struct sigaction Previous {};
};

/// The three standard streams of a run on pipes, both ends.
struct PipeStreams {
    OwnedFd ChildInput;
    OwnedFd ChildOutput;
    OwnedFd ChildErrors;
    OwnedFd InputWriter;
    OwnedFd OutputReader;
    OwnedFd ErrorReader;
};

bool OpenStreams(const PipeRun& Run, PipeStreams& Streams) {
    if (Run.InputPath.empty()) {
        if (!MakePipe(Streams.ChildInput, Streams.InputWriter)) {
            return false;
        }
        SetNonBlocking(Streams.InputWriter.Get());
    } else {
        Streams.ChildInput = open(Run.InputPath.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (Run.OutputPath.empty()) {
        if (!MakePipe(Streams.OutputReader, Streams.ChildOutput)) {
            return false;
        }
        SetNonBlocking(Streams.OutputReader.Get());
        if (Run.OutputReaderGone) {
            Streams.OutputReader.Close();
        }
    } else {
        Streams.ChildOutput = open(Run.OutputPath.c_str(), O_WRONLY | O_CLOEXEC);
    }
    if (!MakePipe(Streams.ErrorReader, Streams.ChildErrors)) {
        return false;
    }
    SetNonBlocking(Streams.ErrorReader.Get());
    return Streams.ChildInput.Open() && Streams.ChildOutput.Open();
}

/// Starts the program on the child ends of Streams. Answers its process id, or -1 with errno
/// set.
pid_t SpawnOnPipes(const PipeRun& Run, const PipeStreams& Streams) {
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, Streams.ChildInput.Get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&Actions, Streams.ChildOutput.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&Actions, Streams.ChildErrors.Get(), STDERR_FILENO);

    // The test ignores SIGPIPE while it runs the program, so an ignored start is inherited;
    // the other two are set here, and the rest of the mask is cleared either way.
    posix_spawnattr_t Attributes;
    posix_spawnattr_init(&Attributes);
    sigset_t Defaults;
    sigemptyset(&Defaults);
    sigset_t Mask;
    sigemptyset(&Mask);
    if (Run.PipeSignal != PipeSignalStart::Ignored) {
        sigaddset(&Defaults, SIGPIPE);
    }
    if (Run.PipeSignal == PipeSignalStart::Blocked) {
        sigaddset(&Mask, SIGPIPE);
    }
    posix_spawnattr_setsigdefault(&Attributes, &Defaults);
    posix_spawnattr_setsigmask(&Attributes, &Mask);
    posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> Arguments = ProgramCommand(Run);
    std::vector<std::string> Environment = ProgramEnvironment(Run.Environment);
    pid_t Child = -1;
    const int Error = posix_spawnp(&Child, Arguments.at(0).c_str(), &Actions, &Attributes,
                                   Pointers(Arguments).data(), Pointers(Environment).data());
    posix_spawn_file_actions_destroy(&Actions);
    posix_spawnattr_destroy(&Attributes);
    if (Error != 0) {
        errno = Error; // posix_spawnp answers its error instead of setting it
        return -1;
    }
    return Child;
}

/// Moves what is waiting in Reader into Text; closes Reader at its end.
void Drain(OwnedFd& Reader, std::string& Text) {
    std::array<char, 4096> Chunk{};
    while (Reader.Open()) {
        const ssize_t Count = read(Reader.Get(), Chunk.data(), Chunk.size());
        if (Count > 0) {
            Text.append(Chunk.data(), static_cast<std::size_t>(Count));
            continue;
        }
        if (Count < 0 && errno == EINTR) {
            continue;
        }
        if (Count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            Reader.Close();
        }
        return;
    }
}

/// Hands the program the next part of Input; closes the writer once all is sent, which is the
/// end of input, or once the program no longer reads.
void Feed(OwnedFd& Writer, std::string_view Input, std::size_t& Sent) {
    if (Sent < Input.size()) {
        const ssize_t Count = write(Writer.Get(), Input.data() + Sent, Input.size() - Sent);
        if (Count > 0) {
            Sent += static_cast<std::size_t>(Count);
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            Sent = Input.size();
        }
    }
    if (Sent == Input.size()) {
        Writer.Close();
    }
}

/// How long Run may take before it counts as a hang.
std::chrono::milliseconds TimeLimit(const PipeRun& Run) {
    return Run.TimeLimit > std::chrono::milliseconds::zero() ? Run.TimeLimit : WaitLimit();
}

/// Feeds the input and gathers the output until the program has ended and its pipes are read,
/// or the deadline has come. Answers whether the program ended.
bool Converse(const PipeRun& Run, PipeStreams& Streams, pid_t Child, PipeResult& Result) {
    const OwnedFd ChildEnd(ChildEndFd(Child));
    const auto Deadline = Clock::now() + TimeLimit(Run);
    std::size_t Sent = 0;
    if (Streams.InputWriter.Open()) {
        Feed(Streams.InputWriter, Run.Input, Sent);
    }
    while (Clock::now() < Deadline) {
        std::array<pollfd, 4> Waits{{{Streams.OutputReader.Get(), POLLIN, 0},
                                     {Streams.ErrorReader.Get(), POLLIN, 0},
                                     {Streams.InputWriter.Get(), POLLOUT, 0},
                                     {ChildEnd.Get(), POLLIN, 0}}};
        if (!ChildEnd.Open() && !Streams.OutputReader.Open() && !Streams.ErrorReader.Open()) {
            return true; // without an end to wait on, the end of both pipes has to do
        }
        if (poll(Waits.data(), Waits.size(), MillisecondsUntil(Deadline)) < 0 && errno != EINTR) {
            return false;
        }
        if (Waits[2].revents != 0) {
            Feed(Streams.InputWriter, Run.Input, Sent);
        }
        if (Waits[3].revents != 0) {
            // Whatever it wrote is in the pipes now; another process may still hold them open
            // (a Wine server), so they are read to what is there and not to their end.
            Drain(Streams.OutputReader, Result.Output);
            Drain(Streams.ErrorReader, Result.Errors);
            return true;
        }
        if (Waits[0].revents != 0) {
            Drain(Streams.OutputReader, Result.Output);
        }
        if (Waits[1].revents != 0) {
            Drain(Streams.ErrorReader, Result.Errors);
        }
    }
    return false;
}

// ---- The watcher: the child of the test that starts the program on the terminal ------------
// It runs between fork and exec, so it keeps to calls that are safe there.

void WriteWhole(int Fd, const void* Data, std::size_t Size) {
    const char* Bytes = static_cast<const char*>(Data);
    while (Size > 0) {
        const ssize_t Count = write(Fd, Bytes, Size);
        if (Count < 0 && errno == EINTR) {
            continue;
        }
        if (Count <= 0) {
            _exit(125);
        }
        Bytes += Count;
        Size -= static_cast<std::size_t>(Count);
    }
}

void SetDisposition(int Signal, void (*Handler)(int)) {
    struct sigaction Action {};
    Action.sa_handler = Handler;
    sigemptyset(&Action.sa_mask);
    sigaction(Signal, &Action, nullptr);
}

/// The program starts as from a shell: every signal at its default, none blocked. It leaves
/// no core file after SIGQUIT.
[[noreturn]] void ExecProgram(char* const* Arguments, char* const* Environment) {
    for (int Signal = 1; Signal < NSIG; ++Signal) {
        if (Signal != SIGKILL && Signal != SIGSTOP) {
            SetDisposition(Signal, SIG_DFL);
        }
    }
    sigset_t None;
    sigemptyset(&None);
    sigprocmask(SIG_SETMASK, &None, nullptr);
    const rlimit NoCore{0, 0};
    setrlimit(RLIMIT_CORE, &NoCore);
    execve(Arguments[0], Arguments, Environment);
    _exit(127);
}

/// Puts the program in a process group of its own and makes that the terminal's foreground.
[[noreturn]] void ExecAsForegroundJob(char* const* Arguments, char* const* Environment) {
    setpgid(0, 0);
    // Still in the background here: taking the terminal over would otherwise stop the group.
    SetDisposition(SIGTTOU, SIG_IGN);
    tcsetpgrp(STDIN_FILENO, getpid());
    ExecProgram(Arguments, Environment);
}

/// Starts the program as How says, then reports its process id and every change of its state
/// on StatusFd, as a shell learns them, until it has ended.
[[noreturn]] void Watch(Starter How, int Slave, int StatusFd, char* const* Arguments,
                        char* const* Environment) {
    SetDisposition(SIGCHLD, SIG_DFL);
    if (How == Starter::JobControl && login_tty(Slave) != 0) {
        _exit(126);
    }
    const pid_t Program = fork();
    if (Program < 0) {
        _exit(126);
    }
    if (Program == 0) {
        close(StatusFd);
        if (How == Starter::JobControl) {
            ExecAsForegroundJob(Arguments, Environment);
        }
        if (login_tty(Slave) != 0) {
            _exit(126);
        }
        ExecProgram(Arguments, Environment);
    }
    if (How == Starter::JobControl) {
        setpgid(Program, Program); // either side may come first
    } else {
        close(Slave);
    }
    WriteWhole(StatusFd, &Program, sizeof Program);
    for (;;) {
        int Status = 0;
        if (waitpid(Program, &Status, WUNTRACED | WCONTINUED) < 0) {
            if (errno == EINTR) {
                continue;
            }
            _exit(125);
        }
        WriteWhole(StatusFd, &Status, sizeof Status);
        if (WIFEXITED(Status) || WIFSIGNALED(Status)) {
            _exit(0);
        }
    }
}

} // namespace

bool UsingTestCommand() {
    return TestCommand() != nullptr;
}

std::chrono::milliseconds WaitLimit() {
    return UsingTestCommand() ? std::chrono::seconds(60) : std::chrono::seconds(10);
}

std::vector<std::string> ProgramEnvironment(const std::vector<std::string>& Extra) {
    std::vector<std::string> Entries;
    bool WineDebugSet = false;
    for (char** Entry = environ; *Entry != nullptr; ++Entry) {
        const std::string_view Text = *Entry;
        WineDebugSet = WineDebugSet || StartsWith(Text, "WINEDEBUG=");
        if (!IsLocaleSetting(Text)) {
            Entries.emplace_back(Text);
        }
    }
    if (UsingTestCommand() && !WineDebugSet) {
        Entries.emplace_back("WINEDEBUG=-all"); // Wine's own notes would fill standard error
    }
    Entries.insert(Entries.end(), Extra.begin(), Extra.end());
    return Entries;
}

std::vector<std::string> SplitLines(std::string_view Output, std::string& Rest) {
    std::vector<std::string> Lines;
    for (std::size_t End = Output.find("\r\n"); End != std::string_view::npos;
         End = Output.find("\r\n")) {
        Lines.emplace_back(Output.substr(0, End));
        Output.remove_prefix(End + 2);
    }
    Rest = Output;
    return Lines;
}

DrawingReport CheckDrawings(const std::vector<std::string>& Lines) {
    OutputCheck::RunChecker Checker;
    DrawingReport Report;
    for (const std::string& Line : Lines) {
        if (!Checker.Take(Line)) {
            break;
        }
    }
    if (Checker.Finish()) {
        Report.Drawings = Checker.Drawings();
        Report.EndLine = Checker.SawEndLine();
    } else {
        Report.FaultLine = Checker.FaultLineNumber();
        Report.Fault =
            std::string(Checker.Fault()) + " (line " + std::to_string(Report.FaultLine) + ")";
    }
    return Report;
}

std::string DescribeStatus(int Status) {
    if (Status == NoStatus) {
        return "did not end in time, or did not start";
    }
    if (WIFEXITED(Status)) {
        return "exit status " + std::to_string(WEXITSTATUS(Status));
    }
    if (WIFSIGNALED(Status)) {
        return std::string("ended by signal ") + sigabbrev_np(WTERMSIG(Status));
    }
    if (WIFSTOPPED(Status)) {
        return std::string("stopped by signal ") + sigabbrev_np(WSTOPSIG(Status));
    }
    if (WIFCONTINUED(Status)) {
        return "continued";
    }
    return "wait status " + std::to_string(Status);
}

PipeResult RunOnPipes(const PipeRun& Run) {
    const PipeSignalIgnored Guard;
    PipeResult Result;
    PipeStreams Streams;
    if (!OpenStreams(Run, Streams)) {
        Result.Errors = std::string("the test could not open the streams: ") + strerror(errno);
        return Result;
    }
    const pid_t Child = SpawnOnPipes(Run, Streams);
    const int SpawnError = errno;
    Streams.ChildInput.Close();
    Streams.ChildOutput.Close();
    Streams.ChildErrors.Close();
    if (Child < 0) {
        Result.Errors =
            std::string("the test could not start the program: ") + strerror(SpawnError);
        return Result;
    }
    const bool Ended = Converse(Run, Streams, Child, Result);
    if (!Ended) {
        kill(Child, SIGKILL);
    }
    int Status = 0;
    while (waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
    }
    Result.Status = Ended ? Status : NoStatus;
    return Result;
}

// ---- TerminalSession ----------------------------------------------------------------------

TerminalSession::TerminalSession(const std::vector<std::string>& Environment, Starter How) {
    Start(Environment, How);
}

void TerminalSession::Start(const std::vector<std::string>& Environment, Starter How) {
    winsize Size{};
    Size.ws_row = 24;
    Size.ws_col = 80;
    if (openpty(&MasterFd, &SlaveFd, nullptr, nullptr, &Size) != 0) {
        Fault = std::string("openpty: ") + strerror(errno);
        return;
    }
    fcntl(MasterFd, F_SETFD, FD_CLOEXEC);
    fcntl(SlaveFd, F_SETFD, FD_CLOEXEC);
    SetNonBlocking(MasterFd);
    tcgetattr(SlaveFd, &Before);
    // In packet mode the terminal reports on the master every change of its flow control. The
    // game mode turns IXON off, so each switch into it or out of it shows there, and the test
    // waits for that instead of looking at the settings again and again.
    const int PacketMode = 1;
    ioctl(MasterFd, TIOCPKT, &PacketMode);
    if ((Before.c_iflag & IXON) == 0) {
        Fault = "the new terminal has no IXON, so switches of the game mode would not show";
        return;
    }

    std::array<int, 2> StatusPipe{};
    if (pipe2(StatusPipe.data(), O_CLOEXEC) != 0) {
        Fault = std::string("pipe: ") + strerror(errno);
        return;
    }
    std::vector<std::string> Arguments = {TILEMERGE_PROGRAM};
    std::vector<std::string> Entries = Environment;
    const std::vector<char*> ArgumentPointers = Pointers(Arguments);
    const std::vector<char*> EnvironmentPointers = Pointers(Entries);
    WatcherId = fork();
    if (WatcherId == 0) {
        close(MasterFd);
        close(StatusPipe[0]);
        Watch(How, SlaveFd, StatusPipe[1], ArgumentPointers.data(), EnvironmentPointers.data());
    }
    close(StatusPipe[1]);
    StatusFd = StatusPipe[0];
    if (WatcherId < 0) {
        Fault = std::string("fork: ") + strerror(errno);
        return;
    }
    if (!ReadProgramId()) {
        Fault = "the watcher did not report the program's process id";
    }
}

bool TerminalSession::ReadProgramId() {
    const auto Deadline = Clock::now() + WaitLimit();
    while (ProgramId < 0) {
        if (!Pump(Deadline)) {
            return false;
        }
    }
    return true;
}

TerminalSession::~TerminalSession() {
    if (WatcherId > 0) {
        Pump(Clock::now()); // a status that has come already
        if (ProgramId > 0 && !ProgramEnded) {
            kill(ProgramId, SIGKILL);
        } else if (ProgramId < 0) {
            kill(WatcherId, SIGKILL);
        }
        while (waitpid(WatcherId, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    for (int Fd : {MasterFd, SlaveFd, StatusFd}) {
        if (Fd >= 0) {
            close(Fd);
        }
    }
}

termios TerminalSession::Settings() const {
    termios Now{};
    tcgetattr(SlaveFd, &Now);
    return Now;
}

void TerminalSession::Send(std::string_view Bytes) {
    while (!Bytes.empty()) {
        const ssize_t Count = write(MasterFd, Bytes.data(), Bytes.size());
        if (Count > 0) {
            Bytes.remove_prefix(static_cast<std::size_t>(Count));
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd Ready{MasterFd, POLLOUT, 0};
            poll(&Ready, 1, MillisecondsUntil(Clock::now() + WaitLimit()));
        } else if (errno != EINTR) {
            return;
        }
    }
}

std::size_t TerminalSession::WaitForText(std::string_view Text, std::size_t From) {
    const auto Deadline = Clock::now() + WaitLimit();
    for (;;) {
        const std::size_t Found = ShownText.find(Text, From);
        if (Found != std::string::npos || !Pump(Deadline)) {
            return Found;
        }
    }
}

bool TerminalSession::WaitForModeReport(bool& Game) {
    const auto Deadline = Clock::now() + WaitLimit();
    while (ModeReports.empty()) {
        if (!Pump(Deadline)) {
            return false;
        }
    }
    Game = ModeReports.front();
    ModeReports.pop_front();
    return true;
}

int TerminalSession::WaitForStatus() {
    const auto Deadline = Clock::now() + WaitLimit();
    while (Statuses.empty()) {
        if (!Pump(Deadline)) {
            return NoStatus;
        }
    }
    const int Status = Statuses.front();
    Statuses.pop_front();
    ProgramEnded = ProgramEnded || WIFEXITED(Status) || WIFSIGNALED(Status);
    return Status;
}

bool TerminalSession::Pump(Clock::time_point Deadline) {
    std::array<pollfd, 2> Waits{{{MasterFd, POLLIN, 0}, {StatusFd, POLLIN, 0}}};
    const int Ready = poll(Waits.data(), Waits.size(), MillisecondsUntil(Deadline));
    if (Ready < 0) {
        return errno == EINTR && Clock::now() < Deadline;
    }
    if (Waits[0].revents != 0) {
        TakeTerminalOutput();
    }
    if (Waits[1].revents != 0) {
        TakeStatuses();
    }
    return Ready > 0 && Clock::now() < Deadline;
}

void TerminalSession::TakeTerminalOutput() {
    std::array<char, 4096> Packet{};
    for (;;) {
        const ssize_t Count = read(MasterFd, Packet.data(), Packet.size());
        if (Count <= 0) {
            if (Count < 0 && errno == EINTR) {
                continue;
            }
            if (Count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                close(MasterFd); // the terminal has gone: nothing more will show
                MasterFd = -1;
            }
            return;
        }
        // Each packet starts with a byte that is 0 before data and otherwise reports a change.
        const auto Control = static_cast<unsigned char>(Packet[0]);
        if (Control == TIOCPKT_DATA) {
            ShownText.append(Packet.data() + 1, static_cast<std::size_t>(Count - 1));
        } else if ((Control & TIOCPKT_NOSTOP) != 0) {
            ModeReports.push_back(true); // Ctrl+S and Ctrl+Q are keys now
        } else if ((Control & TIOCPKT_DOSTOP) != 0) {
            ModeReports.push_back(false);
        }
    }
}

void TerminalSession::TakeStatuses() {
    std::array<char, 256> Chunk{};
    const ssize_t Count = read(StatusFd, Chunk.data(), Chunk.size());
    if (Count <= 0) {
        if (Count == 0 || errno != EINTR) {
            close(StatusFd); // the watcher has gone
            StatusFd = -1;
        }
        return;
    }
    StatusBytes.append(Chunk.data(), static_cast<std::size_t>(Count));
    while (StatusBytes.size() >= sizeof(int)) {
        int Value = 0;
        std::memcpy(&Value, StatusBytes.data(), sizeof Value);
        StatusBytes.erase(0, sizeof Value);
        if (ProgramId < 0) {
            ProgramId = Value; // the first report names the program
        } else {
            Statuses.push_back(Value);
        }
    }
}

} // namespace ProgramRunner
