// SPDX-License-Identifier: MIT
#include "program_runner.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string_view>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <syscall.h>
#include <unistd.h>
#include <utmp.h>

#include "output_check.h"

// POSIX leaves the declaration to the program; glibc's own comes only with _GNU_SOURCE.
extern char** environ; // NOLINT(readability-redundant-declaration)

namespace ProgramRunner {
namespace {

using Clock = std::chrono::steady_clock;

/// The program under test: the one built with the tests, or the one that
/// TILEMERGE_PROGRAM_UNDER_TEST names, a build of the same program for this system made another
/// way (the POSIX-only build).
const char* ProgramUnderTest() {
    const char* Other = std::getenv("TILEMERGE_PROGRAM_UNDER_TEST");
    return Other != nullptr && *Other != '\0' ? Other : TILEMERGE_PROGRAM;
}

const char* TestCommand() {
    const char* Command = std::getenv("TILEMERGE_TEST_COMMAND");
    return Command != nullptr && *Command != '\0' ? Command : nullptr;
}

/// The words of the command that starts the program on pipes, without its arguments.
std::vector<std::string> CommandWords(const PipeRun& Run) {
    if (!UsingTestCommand() || Run.BuiltProgram) {
        return {ProgramUnderTest()};
    }
    return TestCommandWords();
}

/// The command line that starts the program on pipes.
std::vector<std::string> ProgramCommand(const PipeRun& Run) {
    std::vector<std::string> Words = CommandWords(Run);
    Words.insert(Words.begin(), Run.Launcher.begin(), Run.Launcher.end());
    Words.insert(Words.end(), Run.Arguments.begin(), Run.Arguments.end());
    return Words;
}

/// The argument or environment vector for exec: pointers into Strings, then a null pointer.
std::vector<char*> Pointers(std::vector<std::string>& Strings) {
    std::vector<char*> Result;
    Result.reserve(Strings.size() + 1);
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
    [[nodiscard]] int Get() const {
        return Value;
    }
    [[nodiscard]] bool Open() const {
        return Value >= 0;
    }
    /// Answers the descriptor, which is no longer closed here.
    int Release() {
        const int Fd = Value;
        Value = -1;
        return Fd;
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

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the ends in the order pipe() gives them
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

void SetBlocking(int Fd) {
    fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) & ~O_NONBLOCK);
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
    /// A second reading end of the input pipe, kept by the test: what the program leaves in the
    /// pipe stays there to be counted, and writes to it never fail for want of a reader.
    OwnedFd InputKept;
};

/// A TCP connection over the loopback interface whose ends have the smallest send and receive
/// buffers the system allows (it raises the 1 asked for to its minimum).
bool MakeSmallConnection(OwnedFd& ReadEnd, OwnedFd& WriteEnd) {
    const int Smallest = 1;
    const OwnedFd Listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Length = sizeof Address;
    auto* const Generic = reinterpret_cast<sockaddr*>(&Address);
    // Set on the listener, the receive buffer is the accepted end's from the start.
    if (!Listener.Open() ||
        setsockopt(Listener.Get(), SOL_SOCKET, SO_RCVBUF, &Smallest, sizeof Smallest) != 0 ||
        bind(Listener.Get(), Generic, sizeof Address) != 0 || listen(Listener.Get(), 1) != 0 ||
        getsockname(Listener.Get(), Generic, &Length) != 0) {
        return false;
    }
    WriteEnd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (!WriteEnd.Open() ||
        setsockopt(WriteEnd.Get(), SOL_SOCKET, SO_SNDBUF, &Smallest, sizeof Smallest) != 0 ||
        connect(WriteEnd.Get(), Generic, Length) != 0) {
        return false;
    }
    ReadEnd = accept4(Listener.Get(), nullptr, nullptr, SOCK_CLOEXEC);
    return ReadEnd.Open();
}

bool OpenInput(const PipeRun& Run, PipeStreams& Streams) {
    if (Run.InputClosed) {
        return true;
    }
    if (!Run.InputPath.empty()) {
        Streams.ChildInput = open(Run.InputPath.c_str(), O_RDONLY | O_CLOEXEC);
        return Streams.ChildInput.Open();
    }
    if (!MakePipe(Streams.ChildInput, Streams.InputWriter)) {
        return false;
    }
    SetNonBlocking(Streams.InputWriter.Get());
    if (Run.InputNonBlocking) {
        SetNonBlocking(Streams.ChildInput.Get());
    }
    Streams.InputKept = fcntl(Streams.ChildInput.Get(), F_DUPFD_CLOEXEC, 0);
    return Streams.InputKept.Open();
}

bool OpenOutput(const PipeRun& Run, PipeStreams& Streams) {
    if (Run.OutputClosed) {
        return true;
    }
    if (!Run.OutputPath.empty()) {
        Streams.ChildOutput = open(Run.OutputPath.c_str(), O_WRONLY | O_CLOEXEC);
        return Streams.ChildOutput.Open();
    }
    if (Run.OutputKind == OutputStream::SmallConnection) {
        if (!MakeSmallConnection(Streams.OutputReader, Streams.ChildOutput)) {
            return false;
        }
    } else if (!MakePipe(Streams.OutputReader, Streams.ChildOutput)) {
        return false;
    }
    // The system rounds the size asked for up to one page.
    if (Run.OutputKind == OutputStream::SmallPipe &&
        fcntl(Streams.ChildOutput.Get(), F_SETPIPE_SZ, 1) < 0) {
        return false;
    }
    SetNonBlocking(Streams.OutputReader.Get());
    if (Run.OutputNonBlocking) {
        SetNonBlocking(Streams.ChildOutput.Get());
    }
    if (Run.OutputReaderGone) {
        Streams.OutputReader.Close();
    }
    return true;
}

/// Shrinks the pipe that Writer writes to a single page and fills it with ErrorFiller. Writer is
/// left non-blocking.
bool FillPipe(int Writer) {
    // The system rounds the size asked for up to one page.
    if (fcntl(Writer, F_SETPIPE_SZ, 1) < 0) {
        return false;
    }
    SetNonBlocking(Writer);
    std::array<char, 512> Filler{};
    Filler.fill(ErrorFiller);
    while (write(Writer, Filler.data(), Filler.size()) > 0) {
    }
    return true;
}

/// A full pipe of a single page for the program on a terminal: ReadEnd the test's, non-blocking;
/// WriteEnd the program's, blocking, so that a write there waits asleep for room.
bool MakeFullPipe(int& ReadEnd, OwnedFd& WriteEnd) {
    OwnedFd Reader;
    if (!MakePipe(Reader, WriteEnd) || !FillPipe(WriteEnd.Get())) {
        return false;
    }
    SetBlocking(WriteEnd.Get());
    SetNonBlocking(Reader.Get());
    ReadEnd = Reader.Release();
    return true;
}

bool OpenErrors(const PipeRun& Run, PipeStreams& Streams) {
    if (Run.ErrorsClosed) {
        return true;
    }
    if (!Run.ErrorPath.empty()) {
        Streams.ChildErrors = open(Run.ErrorPath.c_str(), O_WRONLY | O_CLOEXEC);
        return Streams.ChildErrors.Open();
    }
    if (!MakePipe(Streams.ErrorReader, Streams.ChildErrors)) {
        return false;
    }
    SetNonBlocking(Streams.ErrorReader.Get());
    return !Run.ErrorsFull || FillPipe(Streams.ChildErrors.Get());
}

bool OpenStreams(const PipeRun& Run, PipeStreams& Streams) {
    return OpenInput(Run, Streams) && OpenOutput(Run, Streams) && OpenErrors(Run, Streams);
}

/// Has the child find Fd as its standard stream Stream, or Stream closed where Fd is none.
void PlaceStream(posix_spawn_file_actions_t& Actions, const OwnedFd& Fd, int Stream) {
    if (Fd.Open()) {
        posix_spawn_file_actions_adddup2(&Actions, Fd.Get(), Stream);
    } else {
        posix_spawn_file_actions_addclose(&Actions, Stream);
    }
}

/// Starts the program on the child ends of Streams. Answers its process id, or -1 with errno
/// set.
pid_t SpawnOnPipes(const PipeRun& Run, const PipeStreams& Streams) {
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    PlaceStream(Actions, Streams.ChildInput, STDIN_FILENO);
    PlaceStream(Actions, Streams.ChildOutput, STDOUT_FILENO);
    PlaceStream(Actions, Streams.ChildErrors, STDERR_FILENO);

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

/// Moves what is waiting in Reader into Text, or at most Limit bytes of it when Limit is not 0;
/// closes Reader at its end.
void Drain(OwnedFd& Reader, std::string& Text, std::size_t Limit = 0) {
    std::array<char, 4096> Chunk{};
    const std::size_t Most = Limit == 0 ? Chunk.size() : std::min(Limit, Chunk.size());
    while (Reader.Open()) {
        const ssize_t Count = read(Reader.Get(), Chunk.data(), Most);
        if (Count > 0) {
            Text.append(Chunk.data(), static_cast<std::size_t>(Count));
            if (Limit != 0) {
                return;
            }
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

/// Moves everything that comes from Reader into Text, up to its end or the deadline.
void ReadToEnd(OwnedFd& Reader, std::string& Text, Clock::time_point Deadline) {
    while (Reader.Open() && Clock::now() < Deadline) {
        pollfd Ready{Reader.Get(), POLLIN, 0};
        poll(&Ready, 1, MillisecondsUntil(Deadline));
        Drain(Reader, Text);
    }
}

std::size_t CountLineEnds(std::string_view Text) {
    std::size_t Count = 0;
    for (std::size_t At = Text.find("\r\n"); At != std::string_view::npos;
         At = Text.find("\r\n", At + 2)) {
        ++Count;
    }
    return Count;
}

/// Bytes waiting in the pipe that Fd reads, or 0 where it is closed.
std::size_t BytesWaiting(const OwnedFd& Fd) {
    int Count = 0;
    if (!Fd.Open() || ioctl(Fd.Get(), FIONREAD, &Count) != 0) {
        return 0;
    }
    return static_cast<std::size_t>(Count);
}

/// Whether Process is asleep in the system, waiting for something (input, room for output); not
/// while it runs, nor once it has ended.
bool Asleep(pid_t Process) {
    return StatOf(Process).State == 'S';
}

/// Whether Signal waits to be taken by Process, sent to the process or to its thread, as
/// /proc shows it (ShdPnd, SigPnd: masks in hexadecimal, bit N-1 for signal N).
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a process, then one of its signals
bool SignalPending(pid_t Process, int Signal) {
    std::ifstream Status("/proc/" + std::to_string(Process) + "/status");
    std::string Line;
    while (std::getline(Status, Line)) {
        if (StartsWith(Line, "ShdPnd:") || StartsWith(Line, "SigPnd:")) {
            const unsigned long long Mask = std::strtoull(Line.c_str() + 7, nullptr, 16);
            if (((Mask >> (Signal - 1)) & 1U) != 0) {
                return true;
            }
        }
    }
    return false;
}

/// How often a run that waits for the program to fall asleep looks again. No event tells a
/// process that another has gone to sleep, so it is looked for: a wait on the condition itself.
constexpr std::chrono::milliseconds AsleepCheck{1};

/// Hands the program its input: Input at once, then each later part once its time has come.
/// The writer is closed after the last byte, which is the end of input.
class InputFeeder {
  public:
    explicit InputFeeder(const PipeRun& Run) : Parts(Run.LaterInput), Queued(Run.Input) {}

    /// Queues the parts whose time has come, with Lines line ends written so far and the
    /// program asleep (ProgramAsleep) or not.
    void Release(std::size_t Lines, bool ProgramAsleep) {
        while (NextPart < Parts.size() && Lines >= Parts[NextPart].AfterLines &&
               (!Parts[NextPart].WhenProgramWaits || (ProgramAsleep && !HasQueued()))) {
            Queued += Parts[NextPart].Bytes;
            ++NextPart;
        }
    }

    /// Whether the next part waits for lines of output.
    [[nodiscard]] bool WaitsForLines() const {
        return NextPart < Parts.size() && Parts[NextPart].AfterLines > 0;
    }

    /// Whether the next part waits for the program to fall asleep.
    [[nodiscard]] bool WaitsForProgram() const {
        return NextPart < Parts.size() && Parts[NextPart].WhenProgramWaits;
    }

    /// Whether queued bytes wait for room in the pipe.
    [[nodiscard]] bool HasQueued() const {
        return Sent < Queued.size();
    }

    /// Writes what the pipe takes of the queued bytes; closes Writer after the last part. A
    /// writer that fails is given up, with the rest of the input.
    void Send(OwnedFd& Writer) {
        if (!Writer.Open()) {
            return;
        }
        while (HasQueued()) {
            const ssize_t Count = write(Writer.Get(), Queued.data() + Sent, Queued.size() - Sent);
            if (Count > 0) {
                Sent += static_cast<std::size_t>(Count);
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return;
            } else if (errno != EINTR) {
                Writer.Close();
                return;
            }
        }
        if (NextPart == Parts.size()) {
            Writer.Close();
        }
    }

    /// Bytes of the input not handed to the pipe.
    [[nodiscard]] std::size_t Unsent() const {
        std::size_t Count = Queued.size() - Sent;
        for (std::size_t Index = NextPart; Index < Parts.size(); ++Index) {
            Count += Parts[Index].Bytes.size();
        }
        return Count;
    }

  private:
    const std::vector<InputPart>& Parts;
    std::size_t NextPart = 0;
    std::string Queued;
    std::size_t Sent = 0;
};

/// How long Run may take before it counts as a hang.
std::chrono::milliseconds TimeLimit(const PipeRun& Run) {
    return Run.TimeLimit > std::chrono::milliseconds::zero() ? Run.TimeLimit : WaitLimit();
}

/// Milliseconds until Time for poll, rounded up so that it does not wake just before it.
int PollTimeout(Clock::time_point Time) {
    const auto Left = std::chrono::ceil<std::chrono::milliseconds>(Time - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(Left, 0, INT_MAX));
}

/// Takes what the program wrote, once it has ended. Another process may still hold its pipes
/// open (a Wine server), so they are read to what is there and not to their end. A connection
/// still carries what the program left in its buffers, up to its end.
void TakeLastOutput(const PipeRun& Run, PipeStreams& Streams, PipeResult& Result,
                    Clock::time_point Deadline) {
    Drain(Streams.OutputReader, Result.Output);
    Drain(Streams.ErrorReader, Result.Errors);
    if (Run.OutputKind == OutputStream::SmallConnection) {
        ReadToEnd(Streams.OutputReader, Result.Output, Deadline);
    }
}

/// The pipes and the end of the program that one round of Converse waits on.
std::array<pollfd, 4> StreamWaits(const PipeStreams& Streams, const InputFeeder& Feeder,
                                  const OwnedFd& ChildEnd, bool ReadOutput, bool ReadErrors) {
    return {{{ReadOutput ? Streams.OutputReader.Get() : -1, POLLIN, 0},
             {ReadErrors ? Streams.ErrorReader.Get() : -1, POLLIN, 0},
             {Feeder.HasQueued() ? Streams.InputWriter.Get() : -1, POLLOUT, 0},
             {ChildEnd.Get(), POLLIN, 0}}};
}

/// Reads what a round of Converse found ready. Answers whether the program has ended.
bool TakeReady(const std::array<pollfd, 4>& Waits, const PipeRun& Run, PipeStreams& Streams,
               PipeResult& Result, Clock::time_point Deadline) {
    if (Waits[3].revents != 0) {
        TakeLastOutput(Run, Streams, Result, Deadline);
        return true;
    }
    if (Waits[0].revents != 0) {
        Drain(Streams.OutputReader, Result.Output, Run.ReadPiece);
        ++Result.OutputReads;
    }
    if (Waits[1].revents != 0) {
        Drain(Streams.ErrorReader, Result.Errors);
    }
    return false;
}

/// Whether Child has taken more CPU time than Run allows it, where Run sets a limit.
bool OverTickLimit(const PipeRun& Run, pid_t Child) {
    return Run.TickLimit > 0 && StatOf(Child).Ticks > Run.TickLimit;
}

/// Feeds the input and gathers the output until the program has ended and its pipes are read,
/// or the deadline or the tick limit has come. Answers whether the program ended.
bool Converse(const PipeRun& Run, PipeStreams& Streams, pid_t Child, PipeResult& Result) {
    const OwnedFd ChildEnd(ChildEndFd(Child));
    const auto Deadline = Clock::now() + TimeLimit(Run);
    InputFeeder Feeder(Run);
    bool ErrorsRead = !Run.ErrorsFull;
    bool Ended = false;
    while (!Ended && Clock::now() < Deadline && !OverTickLimit(Run, Child)) {
        const std::size_t Lines = Feeder.WaitsForLines() ? CountLineEnds(Result.Output) : 0;
        const bool WatchSleep = Feeder.WaitsForProgram() || Run.ReadPiece != 0 || !ErrorsRead;
        const bool ProgramAsleep = WatchSleep && Asleep(Child);
        Feeder.Release(Lines, ProgramAsleep);
        Feeder.Send(Streams.InputWriter);
        if (!ChildEnd.Open() && !Streams.OutputReader.Open() && !Streams.ErrorReader.Open()) {
            Ended = true; // without an end to wait on, the end of both pipes has to do
            break;
        }
        ErrorsRead = ErrorsRead || ProgramAsleep;
        const bool ReadNow = Run.ReadPiece == 0 || ProgramAsleep;
        // Nothing tells of the program's CPU time either: it is looked at as often.
        const bool LookAgain = WatchSleep || Run.TickLimit > 0;
        const auto WakeAt = LookAgain ? std::min(Deadline, Clock::now() + AsleepCheck) : Deadline;
        std::array<pollfd, 4> Waits = StreamWaits(Streams, Feeder, ChildEnd, ReadNow, ErrorsRead);
        if (poll(Waits.data(), Waits.size(), PollTimeout(WakeAt)) < 0 && errno != EINTR) {
            break;
        }
        Ended = TakeReady(Waits, Run, Streams, Result, Deadline);
    }
    Result.InputLeft = Feeder.Unsent() + BytesWaiting(Streams.InputKept);
    return Ended;
}

/// The number after Name in the text of /proc/<pid>/io, or NoCount.
long long CountIn(std::string_view Text, std::string_view Name) {
    const std::size_t Found = Text.find(Name);
    if (Found == std::string_view::npos) {
        return NoCount;
    }
    return std::strtoll(Text.data() + Found + Name.size(), nullptr, 10);
}

/// The text of /proc/<pid>/io for Process, or nothing where the system keeps none.
std::string IoCounters(pid_t Process) {
    const std::string Path = "/proc/" + std::to_string(Process) + "/io";
    const OwnedFd File(open(Path.c_str(), O_RDONLY | O_CLOEXEC));
    std::array<char, 1024> Text{};
    const ssize_t Count = File.Open() ? read(File.Get(), Text.data(), Text.size() - 1) : -1;
    return Count > 0 ? std::string(Text.data(), static_cast<std::size_t>(Count)) : std::string();
}

/// Takes the counts of read and write calls of Child once it has ended, before it is reaped.
void CountCalls(pid_t Child, PipeResult& Result) {
    siginfo_t Info{};
    while (waitid(P_PID, Child, &Info, WEXITED | WNOWAIT) != 0) {
        if (errno != EINTR) {
            return;
        }
    }
    const std::string Counters = IoCounters(Child);
    Result.ReadCalls = CountIn(Counters, "syscr: ");
    Result.WriteCalls = CountIn(Counters, "syscw: ");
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

/// Everything the program is started with, made ready before the fork so that the watcher
/// and its child only read it.
struct ExecPlan {
    char* const* Arguments = nullptr;
    char* const* Environment = nullptr;
    const int* IgnoredSignals = nullptr;
    std::size_t IgnoredCount = 0;
    /// Opened for standard output in place of the terminal, unless null.
    const char* OutputPath = nullptr;
    /// Put in place of the terminal on standard output and standard error, unless -1.
    int OutputFd = -1;
    int ErrorFd = -1;
};

/// Puts Plan's file in place of the terminal on standard output, if it names one.
void RedirectOutput(const ExecPlan& Plan) {
    if (Plan.OutputPath == nullptr) {
        return;
    }
    const int Output = open(Plan.OutputPath, O_WRONLY);
    if (Output < 0 || dup2(Output, STDOUT_FILENO) < 0) {
        _exit(126);
    }
    close(Output);
}

/// Puts Plan's pipes in place of the terminal, where it has any.
void RedirectToPipes(const ExecPlan& Plan) {
    if ((Plan.OutputFd >= 0 && dup2(Plan.OutputFd, STDOUT_FILENO) < 0) ||
        (Plan.ErrorFd >= 0 && dup2(Plan.ErrorFd, STDERR_FILENO) < 0)) {
        _exit(126);
    }
}

/// The program starts as from a shell: every signal at its default but those Plan has it find
/// ignored, none blocked. It leaves no core file after SIGQUIT.
[[noreturn]] void ExecProgram(const ExecPlan& Plan) {
    for (int Signal = 1; Signal < NSIG; ++Signal) {
        if (Signal != SIGKILL && Signal != SIGSTOP) {
            SetDisposition(Signal, SIG_DFL);
        }
    }
    for (std::size_t Index = 0; Index < Plan.IgnoredCount; ++Index) {
        SetDisposition(Plan.IgnoredSignals[Index], SIG_IGN);
    }
    sigset_t None;
    sigemptyset(&None);
    sigprocmask(SIG_SETMASK, &None, nullptr);
    const rlimit NoCore{0, 0};
    setrlimit(RLIMIT_CORE, &NoCore);
    RedirectOutput(Plan);
    RedirectToPipes(Plan);
    execve(Plan.Arguments[0], Plan.Arguments, Plan.Environment);
    _exit(127);
}

/// Puts the program in a process group of its own and makes that the terminal's foreground.
[[noreturn]] void ExecAsForegroundJob(const ExecPlan& Plan) {
    setpgid(0, 0);
    // Still in the background here: taking the terminal over would otherwise stop the group.
    SetDisposition(SIGTTOU, SIG_IGN);
    tcsetpgrp(STDIN_FILENO, getpid());
    ExecProgram(Plan);
}

/// Starts the program as How says, then reports its process id and every change of its state
/// on StatusFd, as a shell learns them, until it has ended.
[[noreturn]] void Watch(Starter How, int Slave, int StatusFd, const ExecPlan& Plan) {
    SetDisposition(SIGCHLD, SIG_DFL);
    const bool AsJob = How != Starter::OrphanedSession;
    if (AsJob && login_tty(Slave) != 0) {
        _exit(126);
    }
    const pid_t Program = fork();
    if (Program < 0) {
        _exit(126);
    }
    if (Program == 0) {
        close(StatusFd);
        if (How == Starter::JobControl) {
            ExecAsForegroundJob(Plan);
        }
        if (How == Starter::Background) {
            setpgid(0, 0); // the terminal's foreground stays the watcher's
            ExecProgram(Plan);
        }
        if (login_tty(Slave) != 0) {
            _exit(126);
        }
        ExecProgram(Plan);
    }
    // Only the program writes to the pipes: their ends once it has gone.
    for (const int Fd : {Plan.OutputFd, Plan.ErrorFd}) {
        if (Fd >= 0) {
            close(Fd);
        }
    }
    if (AsJob) {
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

std::vector<std::string> TestCommandWords() {
    std::vector<std::string> Words;
    std::string Word;
    for (const char* Char = TestCommand(); Char != nullptr; ++Char) {
        if (*Char == ' ' || *Char == '\0') {
            if (!Word.empty()) {
                Words.push_back(Word);
            }
            Word.clear();
            if (*Char == '\0') {
                break;
            }
        } else {
            Word += *Char;
        }
    }
    return Words;
}

std::chrono::milliseconds WaitLimit() {
    return UsingTestCommand() ? std::chrono::seconds(60) : std::chrono::seconds(10);
}

std::vector<std::string> ProgramEnvironment(const std::vector<std::string>& Extra) {
    std::vector<std::string> Entries;
    bool WineDebugSet = false;
    const auto SetByExtra = [&Extra](std::string_view Text) {
        const std::string_view Name = Text.substr(0, Text.find('=') + 1);
        return std::any_of(Extra.begin(), Extra.end(),
                           [Name](const std::string& Entry) { return StartsWith(Entry, Name); });
    };
    for (char** Entry = environ; *Entry != nullptr; ++Entry) {
        const std::string_view Text = *Entry;
        WineDebugSet = WineDebugSet || StartsWith(Text, "WINEDEBUG=");
        if (!IsLocaleSetting(Text) && !SetByExtra(Text)) {
            Entries.emplace_back(Text);
        }
    }
    if (UsingTestCommand() && !WineDebugSet) {
        Entries.emplace_back("WINEDEBUG=-all"); // Wine's own notes would fill standard error
    }
    Entries.insert(Entries.end(), Extra.begin(), Extra.end());
    // A library for the programs the tests start, and not for the tests themselves; beside any
    // that the test preloads, as the loader reads only the first LD_PRELOAD.
    const char* Preload = std::getenv("TILEMERGE_PROGRAM_PRELOAD");
    if (Preload != nullptr && *Preload != '\0') {
        const auto Preloaded = std::find_if(Entries.begin(), Entries.end(), [](const auto& Entry) {
            return StartsWith(Entry, "LD_PRELOAD=");
        });
        if (Preloaded == Entries.end()) {
            Entries.emplace_back(std::string("LD_PRELOAD=") + Preload);
        } else {
            Preloaded->append(":").append(Preload);
        }
    }
    return Entries;
}

std::vector<std::string> Preloading(const char* Library) {
    // The sanitizers' run-time support wants to be loaded first, and would end the program.
    std::string SanitizerOptions = "ASAN_OPTIONS=";
    if (const char* Options = std::getenv("ASAN_OPTIONS")) {
        SanitizerOptions.append(Options).append(":");
    }
    SanitizerOptions.append("verify_asan_link_order=0");
    return {std::string("LD_PRELOAD=") + Library, SanitizerOptions};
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

bool SameModes(const termios& Left, const termios& Right) {
    return Left.c_iflag == Right.c_iflag && Left.c_oflag == Right.c_oflag &&
           Left.c_cflag == Right.c_cflag && Left.c_lflag == Right.c_lflag &&
           std::equal(std::begin(Left.c_cc), std::end(Left.c_cc), std::begin(Right.c_cc));
}

bool SameSettings(const termios& Left, const termios& Right) {
    return SameModes(Left, Right) && Left.c_line == Right.c_line &&
           cfgetispeed(&Left) == cfgetispeed(&Right) && cfgetospeed(&Left) == cfgetospeed(&Right);
}

std::string Describe(const termios& Settings) {
    std::ostringstream Text;
    Text << std::hex << "iflag " << Settings.c_iflag << ", oflag " << Settings.c_oflag << ", cflag "
         << Settings.c_cflag << ", lflag " << Settings.c_lflag << ", cc";
    for (const cc_t Char : Settings.c_cc) {
        Text << ' ' << static_cast<int>(Char);
    }
    return Text.str();
}

bool WaitForStop(pid_t Process) {
    const auto Deadline = Clock::now() + WaitLimit();
    for (char State = StatOf(Process).State; State != 'T'; State = StatOf(Process).State) {
        if (State == 0 || State == 'Z' || Clock::now() >= Deadline) {
            return false;
        }
        std::this_thread::sleep_for(AsleepCheck);
    }
    return true;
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
    if (Ended) {
        CountCalls(Child, Result);
    }
    // An ended program's times stay in /proc until it is reaped.
    Result.Ticks = StatOf(Child).Ticks;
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

namespace {

/// Where the command Name is found: as it is if it names a path, otherwise in the folders of
/// PATH, as a shell finds it; as it is if none has it.
std::string InPath(const std::string& Name) {
    const char* Folders = std::getenv("PATH");
    if (Name.find('/') != std::string::npos || Folders == nullptr) {
        return Name;
    }
    std::istringstream List(Folders);
    std::string Folder;
    while (std::getline(List, Folder, ':')) {
        std::string Path = (Folder.empty() ? "." : Folder) + "/" + Name;
        if (access(Path.c_str(), X_OK) == 0) {
            return Path;
        }
    }
    return Name;
}

} // namespace

const char* BuiltProgram() {
    return ProgramUnderTest();
}

long long WriteCallsSoFar(pid_t Process) {
    return CountIn(IoCounters(Process), "syscw: ");
}

long long BytesReadSoFar(pid_t Process) {
    return CountIn(IoCounters(Process), "rchar: ");
}

ProcessStat StatOf(pid_t Process) {
    std::ifstream Stat("/proc/" + std::to_string(Process) + "/stat");
    std::string Line;
    std::getline(Stat, Line);
    // The name in parentheses may hold spaces; the state, parent, group and session follow it,
    // then seven fields up to the user and system times.
    const std::size_t NameEnd = Line.rfind(')');
    ProcessStat Found;
    if (NameEnd == std::string::npos) {
        return Found;
    }
    std::istringstream Fields(Line.substr(NameEnd + 1));
    Fields >> Found.State >> Found.Parent >> Found.Group >> Found.Session;
    std::string Skipped;
    for (int Field = 0; Field < 7; ++Field) {
        Fields >> Skipped;
    }
    long long User = 0;
    long long System = 0;
    Fields >> User >> System;
    if (!Fields) {
        return ProcessStat{};
    }
    Found.Ticks = User + System;
    return Found;
}

std::string DescribeProcesses(const std::vector<pid_t>& Processes) {
    std::string Text;
    for (const pid_t Process : Processes) {
        std::ifstream Stat("/proc/" + std::to_string(Process) + "/stat");
        std::string Line;
        std::getline(Stat, Line);
        const std::size_t NameStart = Line.find('(');
        const std::size_t NameEnd = Line.rfind(')');
        const std::string Name =
            NameStart < NameEnd ? Line.substr(NameStart + 1, NameEnd - NameStart - 1) : "gone";
        const ProcessStat Found = StatOf(Process);
        Text += (Text.empty() ? "" : "; ") + std::to_string(Process) + " " + Name + ", state " +
                (Found.State == 0 ? '-' : Found.State) + ", parent " + std::to_string(Found.Parent);
    }
    return Text.empty() ? "none" : Text;
}

long long SleepsSoFar(pid_t Process) {
    std::ifstream Status("/proc/" + std::to_string(Process) + "/status");
    constexpr std::string_view SleepsKey = "voluntary_ctxt_switches:";
    std::string Line;
    while (std::getline(Status, Line)) {
        if (StartsWith(Line, SleepsKey)) {
            return std::strtoll(Line.c_str() + SleepsKey.size(), nullptr, 10);
        }
    }
    return NoCount;
}

bool WaitForProcessEnd(pid_t Process) {
    const OwnedFd End(ChildEndFd(Process));
    if (!End.Open()) {
        return errno == ESRCH; // gone already
    }
    const auto Deadline = Clock::now() + WaitLimit();
    pollfd Ready{End.Get(), POLLIN, 0};
    for (;;) {
        const int Count = poll(&Ready, 1, MillisecondsUntil(Deadline));
        if (Count >= 0 || errno != EINTR) {
            return Count > 0;
        }
    }
}

TerminalSession::TerminalSession(const std::vector<std::string>& Environment,
                                 const TerminalStart& Options) {
    Start(Environment, Options);
}

void TerminalSession::Start(const std::vector<std::string>& Environment,
                            const TerminalStart& Options) {
    How = Options.How;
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
    if (Options.Adjust) {
        termios Found{};
        tcgetattr(SlaveFd, &Found);
        Options.Adjust(Found);
        tcsetattr(SlaveFd, TCSANOW, &Found);
    }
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

    if (Options.OutputHeld) {
        HoldOutput(true);
    }
    OwnedFd OutputWriter;
    OwnedFd ErrorWriter;
    if ((Options.OutputToFullPipe && !MakeFullPipe(OutputReader, OutputWriter)) ||
        (Options.ErrorsToFullPipe && !MakeFullPipe(ErrorReader, ErrorWriter))) {
        Fault = std::string("a full pipe: ") + strerror(errno);
        return;
    }

    std::array<int, 2> StatusPipe{};
    if (pipe2(StatusPipe.data(), O_CLOEXEC) != 0) {
        Fault = std::string("pipe: ") + strerror(errno);
        return;
    }
    std::vector<std::string> Arguments = Options.Arguments;
    if (Arguments.empty()) {
        Arguments = {ProgramUnderTest()};
    }
    Arguments[0] = InPath(Arguments[0]);
    std::vector<std::string> Entries = Environment;
    const std::vector<char*> ArgumentPointers = Pointers(Arguments);
    const std::vector<char*> EnvironmentPointers = Pointers(Entries);
    ExecPlan Plan;
    Plan.Arguments = ArgumentPointers.data();
    Plan.Environment = EnvironmentPointers.data();
    Plan.IgnoredSignals = Options.IgnoredSignals.data();
    Plan.IgnoredCount = Options.IgnoredSignals.size();
    Plan.OutputPath = Options.OutputPath.empty() ? nullptr : Options.OutputPath.c_str();
    Plan.OutputFd = OutputWriter.Get();
    Plan.ErrorFd = ErrorWriter.Get();
    WatcherId = fork();
    if (WatcherId == 0) {
        close(MasterFd);
        close(StatusPipe[0]);
        Watch(How, SlaveFd, StatusPipe[1], Plan);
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
        // Whatever a shell started and left behind, after a test that failed.
        for (const pid_t Left : OtherProcesses()) {
            kill(Left, SIGKILL);
        }
        while (waitpid(WatcherId, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    for (int Fd : {MasterFd, SlaveFd, StatusFd, OutputReader, ErrorReader}) {
        if (Fd >= 0) {
            close(Fd);
        }
    }
}

int TerminalSession::UnreadInput() const {
    int Count = 0;
    return ioctl(SlaveFd, FIONREAD, &Count) == 0 ? Count : -1;
}

void TerminalSession::WriteToTerminal(std::string_view Text) const {
    while (!Text.empty()) {
        const ssize_t Count = write(SlaveFd, Text.data(), Text.size());
        if (Count > 0) {
            Text.remove_prefix(static_cast<std::size_t>(Count));
        } else if (errno != EINTR) {
            return;
        }
    }
}

void TerminalSession::HoldOutput(bool Held) const {
    tcflow(SlaveFd, Held ? TCOOFF : TCOON);
}

std::vector<pid_t> TerminalSession::OtherProcesses() const {
    const pid_t Session = How == Starter::OrphanedSession ? ProgramId : WatcherId;
    std::vector<pid_t> Found;
    DIR* Processes = opendir("/proc");
    if (Processes == nullptr || Session <= 0) {
        return Found;
    }
    while (const dirent* Entry = readdir(Processes)) {
        const std::string_view Name = Entry->d_name;
        pid_t Process = 0;
        std::from_chars(Name.data(), Name.data() + Name.size(), Process);
        if (Process > 0 && Process != WatcherId && Process != ProgramId &&
            StatOf(Process).Session == Session) {
            Found.push_back(Process);
        }
    }
    closedir(Processes);
    return Found;
}

pid_t TerminalSession::WaitForProcessStartedBy(pid_t Parent) const {
    const auto Deadline = Clock::now() + WaitLimit();
    while (Clock::now() < Deadline) {
        for (const pid_t Process : OtherProcesses()) {
            if (StatOf(Process).Parent == Parent) {
                return Process;
            }
        }
        std::this_thread::sleep_for(AsleepCheck);
    }
    return -1;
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

std::optional<Span> TerminalSession::WaitForDrawing(std::size_t From) {
    const std::size_t Frame = WaitForText(OutputCheck::BottomFrame, From);
    const std::size_t LineEnd = Frame == std::string::npos ? Frame : WaitForText("\n", Frame);
    if (LineEnd == std::string::npos) {
        return std::nullopt;
    }
    return Span{ShownText.rfind(OutputCheck::ScorePrefix, Frame), LineEnd + 1};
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

bool WaitUntilAsleep(pid_t Process) {
    const auto Deadline = Clock::now() + WaitLimit();
    while (Clock::now() < Deadline) {
        if (Asleep(Process)) {
            return true;
        }
        std::this_thread::sleep_for(AsleepCheck);
    }
    return false;
}

bool TerminalSession::WaitUntilAsleep() const {
    return ProgramRunner::WaitUntilAsleep(ProgramId);
}

bool TerminalSession::WaitUntilTaken(int Signal) const {
    const auto Deadline = Clock::now() + WaitLimit();
    while (Clock::now() < Deadline) {
        if (!SignalPending(ProgramId, Signal)) {
            return true;
        }
        std::this_thread::sleep_for(AsleepCheck);
    }
    return false;
}

std::string TerminalSession::ReadPipeToEnd(OutputOf Stream) {
    int& Reader = Stream == OutputOf::StandardOutput ? OutputReader : ErrorReader;
    OwnedFd Owned(Reader);
    Reader = -1;
    std::string Text;
    ReadToEnd(Owned, Text, Clock::now() + WaitLimit());
    return Text;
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
