#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "output_check.h"

// The built program fed hundreds of byte streams through a pipe: arrow keys in every form,
// sequences cut short, random bytes, Q, line ends, with and without a last line feed. Every
// run has to end by itself with status 0 and nothing on standard error, and standard output
// has to be the start line and whole drawings, judged by the same checker as the game fuzz
// target. The streams come from a fixed seed; the program seeds its own games from the clock,
// so the games differ from run to run while the streams stay the same.

extern char** environ;

namespace {

/// Longer than any run takes, even under the sanitizers: only a hang gets near it.
constexpr const char* RunLimitSeconds = "5";
/// A guard for the reads below, in case the limit itself does not end the run.
constexpr auto ReadDeadline = std::chrono::seconds(30);

/// No wait status has this value: the program could not be started.
constexpr int NotStarted = -1;

struct RunResult {
    int Status = NotStarted;
    std::string Output;
    std::string Errors;
};

/// The environment of the test with the locale set to plain C, which the program writes as
/// UTF-8, whatever the machine's locale.
std::vector<std::string> ProgramEnvironment() {
    std::vector<std::string> Entries;
    for (char** Entry = environ; *Entry != nullptr; ++Entry) {
        const std::string_view Text = *Entry;
        if (Text.substr(0, 3) != "LC_" && Text.substr(0, 5) != "LANG=") {
            Entries.emplace_back(Text);
        }
    }
    Entries.emplace_back("LANG=C");
    return Entries;
}

std::vector<char*> Pointers(std::vector<std::string>& Strings) {
    std::vector<char*> Result;
    for (std::string& Text : Strings) {
        Result.push_back(Text.data());
    }
    Result.push_back(nullptr);
    return Result;
}

/// Starts the program under `timeout`, its standard streams on the three pipes.
pid_t StartProgram(const std::array<int, 2>& In, const std::array<int, 2>& Out,
                   const std::array<int, 2>& Err) {
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, In[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&Actions, Out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&Actions, Err[1], STDERR_FILENO);
    // The test ignores SIGPIPE for its own writes; the program starts with the default.
    posix_spawnattr_t Attributes;
    posix_spawnattr_init(&Attributes);
    sigset_t Defaults;
    sigemptyset(&Defaults);
    sigaddset(&Defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&Attributes, &Defaults);
    posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> Arguments = {"timeout", "-s", "KILL", RunLimitSeconds,
                                          TILEMERGE_PROGRAM};
    std::vector<std::string> Environment = ProgramEnvironment();
    pid_t Child = -1;
    const int Error = posix_spawnp(&Child, "timeout", &Actions, &Attributes,
                                   Pointers(Arguments).data(), Pointers(Environment).data());
    posix_spawn_file_actions_destroy(&Actions);
    posix_spawnattr_destroy(&Attributes);
    return Error == 0 ? Child : -1;
}

/// Moves what the program wrote on Fd into Text. Answers false once the pipe has ended.
bool Drain(int Fd, std::string& Text) {
    std::array<char, 4096> Chunk{};
    const ssize_t Count = read(Fd, Chunk.data(), Chunk.size());
    if (Count > 0) {
        Text.append(Chunk.data(), static_cast<std::size_t>(Count));
        return true;
    }
    return Count < 0 && (errno == EINTR || errno == EAGAIN);
}

/// Pipes Input into the program and gathers everything it writes until it ends.
RunResult RunProgram(const std::string& Input) {
    std::array<int, 2> In{};
    std::array<int, 2> Out{};
    std::array<int, 2> Err{};
    if (pipe2(In.data(), O_CLOEXEC) != 0 || pipe2(Out.data(), O_CLOEXEC) != 0 ||
        pipe2(Err.data(), O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {};
    }
    const pid_t Child = StartProgram(In, Out, Err);
    close(In[0]);
    close(Out[1]);
    close(Err[1]);
    fcntl(In[1], F_SETFL, O_NONBLOCK);

    RunResult Result;
    std::size_t Sent = 0;
    int InFd = In[1];
    bool OutOpen = true;
    bool ErrOpen = true;
    const auto Deadline = std::chrono::steady_clock::now() + ReadDeadline;
    while ((OutOpen || ErrOpen) && Child > 0 && std::chrono::steady_clock::now() < Deadline) {
        if (InFd >= 0 && Sent == Input.size()) {
            close(InFd); // the end of input
            InFd = -1;
        }
        std::array<pollfd, 3> Waits{{{OutOpen ? Out[0] : -1, POLLIN, 0},
                                     {ErrOpen ? Err[0] : -1, POLLIN, 0},
                                     {InFd, POLLOUT, 0}}};
        if (poll(Waits.data(), Waits.size(), 1000) < 0 && errno != EINTR) {
            break;
        }
        if (Waits[0].revents != 0) {
            OutOpen = Drain(Out[0], Result.Output);
        }
        if (Waits[1].revents != 0) {
            ErrOpen = Drain(Err[0], Result.Errors);
        }
        if (Waits[2].revents != 0) {
            const ssize_t Count = write(InFd, Input.data() + Sent, Input.size() - Sent);
            if (Count > 0) {
                Sent += static_cast<std::size_t>(Count);
            } else if (errno == EPIPE) {
                Sent = Input.size(); // the program has stopped reading: it has quit
            }
        }
    }
    if (InFd >= 0) {
        close(InFd);
    }
    close(Out[0]);
    close(Err[0]);
    if (Child > 0) {
        if (OutOpen || ErrOpen) {
            kill(Child, SIGKILL);
        }
        waitpid(Child, &Result.Status, 0);
    }
    return Result;
}

/// Why Output is not a well-formed run of drawings with CRLF line ends, or empty when it is.
std::string OutputFault(const std::string& Output) {
    OutputCheck::RunChecker Checker;
    std::size_t Start = 0;
    while (Start < Output.size()) {
        const std::size_t End = Output.find("\r\n", Start);
        if (End == std::string::npos) {
            return "the last line has no CR LF";
        }
        const std::string_view Line(Output.data() + Start, End - Start);
        if (Line.find_first_of("\r\n") != std::string_view::npos) {
            return "a stray CR or LF inside line: " + std::string(Line);
        }
        if (!Checker.Take(Line)) {
            return std::string(Checker.Fault()) + ", at: " + std::string(Line);
        }
        Start = End + 2;
    }
    return Checker.Finish() ? std::string() : Checker.Fault();
}

/// How the run ended, in words.
std::string DescribeStatus(int Status) {
    if (Status == NotStarted) {
        return "did not start";
    }
    if (WIFEXITED(Status)) {
        return "exit status " + std::to_string(WEXITSTATUS(Status));
    }
    if (WIFSIGNALED(Status)) {
        // `timeout` ends the run and then itself with SIGKILL once the time is up.
        return "killed by signal " + std::to_string(WTERMSIG(Status)) +
               (WTERMSIG(Status) == SIGKILL ? " (over the time limit)" : "");
    }
    return "wait status " + std::to_string(Status);
}

/// Input bytes made readable for a failure message.
std::string Escaped(const std::string& Bytes) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string Text;
    for (const char Byte : Bytes) {
        const auto Value = static_cast<unsigned char>(Byte);
        if (Value >= 0x20 && Value < 0x7F && Value != '\\') {
            Text += Byte;
        } else {
            Text += "\\x";
            Text += Hex[Value >> 4];
            Text += Hex[Value & 0xF];
        }
    }
    return Text;
}

/// The kinds of stream; each draws its pieces with other odds.
enum class StreamKind {
    /// Everything mixed, Q and line feeds included.
    Mixed,
    /// Mostly arrows and no Q, long enough that most games play on to the end line.
    LongPlay,
    /// Bytes with no plan at all.
    Noise,
};

class StreamMaker {
  public:
    explicit StreamMaker(std::uint32_t Seed) : Generator(Seed) {}

    std::string Make(StreamKind Kind) {
        std::string Stream;
        const int Pieces = Below(Kind == StreamKind::LongPlay ? 1500 : 300);
        for (int Piece = 0; Piece < Pieces; ++Piece) {
            AddPiece(Kind, Stream);
        }
        if (Below(2) == 0) {
            Stream += '\n';
        }
        return Stream;
    }

  private:
    std::mt19937 Generator;

    int Below(int Bound) {
        return std::uniform_int_distribution<int>(0, Bound - 1)(Generator);
    }

    template <std::size_t Count>
    std::string_view Pick(const std::array<std::string_view, Count>& Choices) {
        return Choices[static_cast<std::size_t>(Below(static_cast<int>(Count)))];
    }

    void AddRandomBytes(std::string& Stream, int Count) {
        for (int Index = 0; Index < Count; ++Index) {
            Stream += static_cast<char>(Below(256));
        }
    }

    void AddPiece(StreamKind Kind, std::string& Stream) {
        static constexpr std::array<std::string_view, 14> Arrows = {
            "\x1b[A",    "\x1b[B",    "\x1b[C",     "\x1b[D",    "\x1bOA",
            "\x1bOB",    "\x1bOC",    "\x1bOD",     "\x1b[1;2C", "\x1b[1;5A",
            "\x1b[1;3D", "\x1b[1;6B", "\x1b\x1b[C", "\x1b[1;2B"};
        static constexpr std::array<std::string_view, 8> Partial = {
            "\x1b", "\x1b[", "\x1b[1;", "\x1bO", "\x1b[1", "\x1b[?", "\x1b[1 ", "\x1b[15~"};
        static constexpr std::array<std::string_view, 4> Quit = {"q", "Q", "\x11", "\x1bq"};
        static constexpr std::array<std::string_view, 3> LineEnds = {"\n", "\r\n", "\r"};
        const int Roll = Below(100);
        if (Kind == StreamKind::Noise) {
            AddRandomBytes(Stream, 1 + Below(16));
        } else if (Roll < 70 || Kind == StreamKind::LongPlay) {
            Stream += Kind == StreamKind::LongPlay && Roll >= 95 ? Pick(Partial) : Pick(Arrows);
        } else if (Roll < 80) {
            Stream += Pick(Partial);
        } else if (Roll < 90) {
            AddRandomBytes(Stream, 1 + Below(8));
        } else if (Roll < 95) {
            Stream += Pick(LineEnds);
        } else if (Roll < 97) {
            Stream += Pick(Quit);
        } else {
            Stream += static_cast<char>('a' + Below(26));
        }
    }
};

struct Tally {
    int Runs = 0;
    int EndLines = 0;
    int Failures = 0;
};

/// Plays Count streams of Kind and checks every run.
Tally PlayStreams(StreamKind Kind, std::uint32_t Seed, int Count) {
    const auto PreviousPipeHandler = std::signal(SIGPIPE, SIG_IGN);
    StreamMaker Maker(Seed);
    Tally Result;
    for (int Run = 0; Run < Count && Result.Failures < 3; ++Run) {
        const std::string Input = Maker.Make(Kind);
        const RunResult Outcome = RunProgram(Input);
        const std::string Fault = OutputFault(Outcome.Output);
        const bool ExitedCleanly = WIFEXITED(Outcome.Status) && WEXITSTATUS(Outcome.Status) == 0;
        ++Result.Runs;
        Result.EndLines += Outcome.Output.find(OutputCheck::EndLine) != std::string::npos;
        if (!ExitedCleanly || !Outcome.Errors.empty() || !Fault.empty()) {
            ++Result.Failures;
            ADD_FAILURE() << "run " << Run << " (seed " << Seed
                          << "): " << DescribeStatus(Outcome.Status) << "\n"
                          << "standard error: " << Outcome.Errors << "\n"
                          << "output: " << (Fault.empty() ? "well formed" : Fault) << "\n"
                          << "input: " << Escaped(Input);
        }
    }
    std::signal(SIGPIPE, PreviousPipeHandler);
    return Result;
}

TEST(RandomStreams, MixedKeysAndBytesEndCleanlyWithWholeDrawings) {
    const Tally Result = PlayStreams(StreamKind::Mixed, 20241215, 200);
    EXPECT_EQ(Result.Failures, 0);
}

TEST(RandomStreams, LongPlayReachesTheEndLineAndStopsThere) {
    const Tally Result = PlayStreams(StreamKind::LongPlay, 7, 60);
    EXPECT_EQ(Result.Failures, 0);
    // Random play fills the field within a few hundred moves, so nearly every game here gets
    // to the end line; far fewer would mean the streams no longer test it.
    EXPECT_GE(Result.EndLines, Result.Runs / 2);
}

TEST(RandomStreams, NoiseEndsCleanlyWithWholeDrawings) {
    const Tally Result = PlayStreams(StreamKind::Noise, 99, 100);
    EXPECT_EQ(Result.Failures, 0);
}

} // namespace
