// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>
#include <termios.h>

// Starts the built program as a child process, on pipes or on a pseudo-terminal, and watches it
// from outside. Every wait ends as soon as what it waits for has come; its deadline only guards
// against a hang.

namespace ProgramRunner {

/// Whether TILEMERGE_TEST_COMMAND names a command to run in place of the built program on pipes
/// (such as "wine build-windows/tilemerge.exe").
bool UsingTestCommand();

/// The words of TILEMERGE_TEST_COMMAND, split at spaces; empty when it names none.
std::vector<std::string> TestCommandWords();

/// How long one wait may take before the test gives up: generous, and more so for a test
/// command, as Wine starts slowly.
std::chrono::milliseconds WaitLimit();

/// The test's own environment without its locale settings, with Extra ("NAME=value") set, and
/// the library that TILEMERGE_PROGRAM_PRELOAD names, if any, preloaded (LD_PRELOAD) too.
std::vector<std::string> ProgramEnvironment(const std::vector<std::string>& Extra);

/// Entries for Extra that preload Library into the program, which then calls some of the C
/// library's routines through it.
std::vector<std::string> Preloading(const char* Library);

/// The lines of Output, each without its CR LF. Whatever follows the last CR LF goes to Rest.
std::vector<std::string> SplitLines(std::string_view Output, std::string& Rest);

/// What the checker of drawings makes of a run's lines.
struct DrawingReport {
    /// Empty when the lines are the start line, whole drawings and at most the end line.
    std::string Fault;
    /// The line (from 1) at which the fault showed; one past the last line for a cut-off run.
    int FaultLine = 0;
    int Drawings = 0;
    bool EndLine = false;
};

/// Judges Lines (UTF-8, without line ends) as a whole run of the program.
DrawingReport CheckDrawings(const std::vector<std::string>& Lines);

/// Whether the modes and special characters agree, as `stty -g` gives them.
bool SameModes(const termios& Left, const termios& Right);

/// Whether the settings agree in full: the modes, the line discipline and the speeds.
bool SameSettings(const termios& Left, const termios& Right);

/// Settings in words (in hexadecimal) for a failure message.
std::string Describe(const termios& Settings);

/// Waits until Process is stopped; false if it ends or goes first, or at the deadline. Nothing
/// tells one process that another has stopped, unless it is its parent: /proc is looked at again
/// and again.
bool WaitForStop(pid_t Process);

/// Waits until Process, which need not be a child of the test, is asleep in the system; false if
/// it is not at the deadline. /proc is looked at again and again.
bool WaitUntilAsleep(pid_t Process);

/// How a child ended, stopped or went on, in words for a failure message.
std::string DescribeStatus(int Status);

/// No wait status has this value: the program did not end within the wait limit, or did not
/// start at all.
inline constexpr int NoStatus = -1;

// ---- Pipes --------------------------------------------------------------------------------

/// How the program finds SIGPIPE when it starts. A disposition to ignore and a blocked mask
/// both pass through exec, so a program that relied on either by chance would fail only in
/// some places it is started from.
enum class PipeSignalStart { Default, Ignored, Blocked };

/// A piece of standard input held back until its time has come: for a program that has to
/// wait for its keys.
struct InputPart {
    std::string Bytes;
    /// Sent once standard output holds at least this many line ends (CR LF)...
    std::size_t AfterLines = 0;
    /// ...and, if set, only once the program waits, asleep in the system, having taken the
    /// input before: a program that spins instead never gets it, and the run ends at its limit.
    bool WhenProgramWaits = false;
};

/// What standard output is when no path is given for it.
enum class OutputStream {
    Pipe,
    /// A pipe of a single page (F_SETPIPE_SZ), which a slow reader leaves full most of the time.
    SmallPipe,
    /// A TCP connection over the loopback interface with the smallest buffers, which takes part
    /// of a write when it has room for some of it. A pipe takes a write of up to a page whole
    /// or not at all, and so does a Unix socket once it has room again.
    SmallConnection,
};

struct PipeRun {
    /// Given to the program after its name.
    std::vector<std::string> Arguments;
    /// Words put before the program's path on its command line: a program that sets something
    /// up and then execs the rest of its command line.
    std::vector<std::string> Launcher;
    /// The bytes on standard input, through a pipe that is closed after them.
    std::string Input;
    /// Sent after Input, each part when its time has come; the pipe is closed after the last.
    std::vector<InputPart> LaterInput;
    /// When set, standard input is opened from this path instead (/dev/null, a directory).
    std::string InputPath;
    /// When set, standard output is opened for writing from this path instead (/dev/full).
    std::string OutputPath;
    OutputStream OutputKind = OutputStream::Pipe;
    /// Standard output is a pipe whose reading end is closed before the program starts.
    bool OutputReaderGone = false;
    /// When set, standard error is opened for writing from this path instead (/dev/full).
    std::string ErrorPath;
    /// The program starts with its standard input, output or error closed, as `tilemerge <&-`
    /// starts it; in place of what the fields above would make of it.
    bool InputClosed = false;
    bool OutputClosed = false;
    bool ErrorsClosed = false;
    /// When set, standard error is a pipe of a single page, filled with ErrorFiller before the
    /// program starts and handed over non-blocking, and the test reads it only once the program
    /// waits asleep in the system: a reader that lags behind a program that has to wait for room.
    bool ErrorsFull = false;
    /// The program finds its standard input or output set O_NONBLOCK, as whoever handed them
    /// over left them.
    bool InputNonBlocking = false;
    bool OutputNonBlocking = false;
    /// When set, standard output is read at most this many bytes at a time, each time only once
    /// the program waits asleep in the system: a reader slower than the program, which finds
    /// the stream full whenever the program has more to write than it holds.
    std::size_t ReadPiece = 0;
    PipeSignalStart PipeSignal = PipeSignalStart::Default;
    /// Added to the environment, which has no locale settings of its own.
    std::vector<std::string> Environment = {"LANG=C"};
    /// The built program runs even where TILEMERGE_TEST_COMMAND names another.
    bool BuiltProgram = false;
    /// How long the run may take before it is killed and counts as a hang; zero for WaitLimit().
    std::chrono::milliseconds TimeLimit{0};
    /// When set, the run is killed and counts as a hang as soon as the program has taken more
    /// clock ticks of CPU time than this: a program that spins ends there, not at TimeLimit.
    long long TickLimit = 0;
};

/// What fills standard error before the program starts, where PipeRun::ErrorsFull says so.
inline constexpr char ErrorFiller = '.';

/// No count of system calls is known: the system keeps none for the program.
inline constexpr long long NoCount = -1;

struct PipeResult {
    /// The wait status, or NoStatus.
    int Status = NoStatus;
    std::string Output;
    std::string Errors;
    /// Bytes of the input, later parts included, that the program had not read when it ended.
    std::size_t InputLeft = 0;
    /// The read and write calls the program made in all, successful or not, as the system
    /// counts them (/proc/<pid>/io), or NoCount.
    long long ReadCalls = NoCount;
    long long WriteCalls = NoCount;
    /// How many reads of standard output it took the test.
    int OutputReads = 0;
    /// The clock ticks of CPU time the program took, as far as the test saw them (/proc), or -1.
    long long Ticks = -1;
};

/// Runs the program (or the test command) once on pipes and gathers all it writes. When it cannot
/// be started, Errors says why.
PipeResult RunOnPipes(const PipeRun& Run);

// ---- Pseudo-terminal ----------------------------------------------------------------------

/// What starts the program on the terminal.
enum class Starter {
    /// A session leader that runs the program as its foreground job, as a shell does: a stop
    /// signal stops the program.
    JobControl,
    /// The program leads a session of its own. Its process group then has no parent in the
    /// session, which makes it orphaned, and the system discards stop signals for it.
    OrphanedSession,
    /// A session leader that runs the program as a job in the background, as a shell runs
    /// `tilemerge &`: a read of the terminal, or a change of its settings, stops the program.
    Background,
};

/// Where the program under test is: the built one, or the one TILEMERGE_PROGRAM_UNDER_TEST names.
const char* BuiltProgram();

/// The write calls Process has made so far, successful or not, as the system counts them
/// (/proc/<pid>/io), or NoCount. A call is counted once it returns, which may be just after
/// what it wrote has shown.
long long WriteCallsSoFar(pid_t Process);

/// The bytes Process has read so far, of any file (/proc/<pid>/io), or NoCount.
long long BytesReadSoFar(pid_t Process);

/// What /proc tells of a process, which need not be a child of the test.
struct ProcessStat {
    /// 'R' running, 'S' asleep, 'T' stopped, 'Z' ended...; 0 once it has gone.
    char State = 0;
    pid_t Parent = 0;
    pid_t Group = 0;
    pid_t Session = -1;
    /// The clock ticks of CPU time it has taken, in user and system mode.
    long long Ticks = -1;
};

/// Process as /proc shows it now.
ProcessStat StatOf(pid_t Process);

/// Processes in words, for a failure message: each one's id, name, state and parent; "none" for
/// none.
std::string DescribeProcesses(const std::vector<pid_t>& Processes);

/// How often Process has gone to sleep of its own accord so far (/proc/<pid>/status), or
/// NoCount.
long long SleepsSoFar(pid_t Process);

/// Waits until Process, which need not be a child of the test, has ended; answers false if it
/// is still there at the deadline.
bool WaitForProcessEnd(pid_t Process);

/// How a program is started on a new terminal.
struct TerminalStart {
    Starter How = Starter::JobControl;
    /// The command line, its first word a path or a command found in PATH; empty for the built
    /// program.
    std::vector<std::string> Arguments;
    /// Changes the new terminal's settings before the program starts, so that it finds them.
    std::function<void(termios&)> Adjust;
    /// Signals that the program finds ignored when it starts, as nohup leaves SIGHUP.
    std::vector<int> IgnoredSignals;
    /// When set, standard output is opened for writing from this path (/dev/full) in place of
    /// the terminal.
    std::string OutputPath;
    /// The terminal's output is stopped from the start, as with HoldOutput.
    bool OutputHeld = false;
    /// Standard output, or standard error, is a pipe of a single page in place of the terminal,
    /// full of ErrorFiller when the program starts: its first write there waits, asleep, until
    /// the test reads the pipe (ReadPipeToEnd).
    bool OutputToFullPipe = false;
    bool ErrorsToFullPipe = false;
};

/// One of the program's two streams of output.
enum class OutputOf { StandardOutput, StandardError };

/// Where something lies in what a terminal showed: from Start to just before End.
struct Span {
    std::size_t Start = 0;
    std::size_t End = 0;
};

/// A program on a new pseudo-terminal, by default the built program. The test plays the person
/// at the keyboard: it writes keys to the terminal and reads what the terminal shows.
class TerminalSession {
  public:
    TerminalSession(const std::vector<std::string>& Environment, const TerminalStart& Options);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    /// Why the program could not be started; empty when it runs.
    [[nodiscard]] const std::string& StartFault() const {
        return Fault;
    }
    [[nodiscard]] pid_t Program() const {
        return ProgramId;
    }
    [[nodiscard]] int Master() const {
        return MasterFd;
    }
    /// The terminal's settings from just before the program started.
    [[nodiscard]] const termios& SettingsBefore() const {
        return Before;
    }
    /// The terminal's settings now.
    [[nodiscard]] termios Settings() const;

    /// Types Bytes on the keyboard.
    void Send(std::string_view Bytes);
    /// How many of the bytes typed no program has read yet.
    [[nodiscard]] int UnreadInput() const;
    /// Writes Text to the terminal as a program on it would. It shows after all that was
    /// written or echoed before.
    void WriteToTerminal(std::string_view Text) const;
    /// Stops the terminal's output (Held), as Ctrl+S does where it is flow control, or lets it
    /// go on. A program that writes to the terminal meanwhile waits.
    void HoldOutput(bool Held) const;
    /// The processes in the terminal's session other than the program and the one that leads
    /// the session: what a shell started and has not yet reaped, or left behind.
    [[nodiscard]] std::vector<pid_t> OtherProcesses() const;
    /// Waits until one of those processes has Parent for its parent, and answers it; -1 at the
    /// deadline. /proc is looked at again and again, as nothing tells of another's children.
    [[nodiscard]] pid_t WaitForProcessStartedBy(pid_t Parent) const;

    /// Everything the terminal has shown so far: program output and echo alike.
    [[nodiscard]] const std::string& Shown() const {
        return ShownText;
    }
    /// Waits until Text shows at or after position From. Answers where it starts, or npos.
    std::size_t WaitForText(std::string_view Text, std::size_t From);
    /// Waits until a whole drawing, up to its bottom frame's line end, shows at or after From.
    /// Answers where it lies, from its score line to just after its last line; nothing at the
    /// deadline.
    std::optional<Span> WaitForDrawing(std::size_t From);
    /// Waits for the next report that the terminal was switched into the game mode (Game) or
    /// out of it, and answers which it was; false also at the deadline.
    bool WaitForModeReport(bool& Game);
    /// Waits for the next change of the program: stopped, continued or ended. Answers its
    /// wait status, or NoStatus at the deadline.
    int WaitForStatus();
    /// Waits until the program is asleep in the system; false at the deadline.
    [[nodiscard]] bool WaitUntilAsleep() const;
    /// Waits until the program has taken Signal, sent to it before: the system then no longer
    /// holds it pending, and a call it cut short has ended. False at the deadline.
    [[nodiscard]] bool WaitUntilTaken(int Signal) const;
    /// Everything that comes through Stream's full pipe (TerminalStart), the filler included,
    /// up to its end: the program has gone then. Cut short at the deadline.
    std::string ReadPipeToEnd(OutputOf Stream);

  private:
    void Start(const std::vector<std::string>& Environment, const TerminalStart& Options);
    bool ReadProgramId();
    /// Takes in what the terminal and the watcher have to say, waiting for it at most until
    /// Deadline. Answers false once nothing more can come.
    bool Pump(std::chrono::steady_clock::time_point Deadline);
    void TakeTerminalOutput();
    void TakeStatuses();

    std::string Fault;
    Starter How = Starter::JobControl;
    int MasterFd = -1;
    /// Kept open so that the terminal's settings can be read after the program has gone.
    int SlaveFd = -1;
    int StatusFd = -1;
    /// The test's ends of the full pipes, where TerminalStart asks for them.
    int OutputReader = -1;
    int ErrorReader = -1;
    pid_t WatcherId = -1;
    pid_t ProgramId = -1;
    bool ProgramEnded = false;
    termios Before{};
    std::string ShownText;
    std::string StatusBytes;
    std::deque<int> Statuses;
    std::deque<bool> ModeReports;
};

} // namespace ProgramRunner
