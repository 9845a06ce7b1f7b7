// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "key_decoder.h"
#include "virtual_keys.h"

// The key decoder against the terminfo database: the keys of today's terminals, as their entries
// describe them, read with infocmp when the test runs. Every arrow key decodes to its arrow,
// and every other key to no key at all, after which the decoder is back between keys. The
// entries come with ncurses-base, ncurses-term and kitty-terminfo, which the test command
// installs; an entry missing is a failure.

// POSIX leaves the declaration to the program; glibc's own comes only with _GNU_SOURCE.
extern char** environ; // NOLINT(readability-redundant-declaration)

namespace {

using Keys = std::vector<std::uint16_t>;

/// A key capability's name and its bytes.
using Capabilities = std::map<std::string, std::string>;

/// Capabilities that are no key, left out with the reason.
const std::map<std::string_view, std::string_view>& LeftOut() {
    static const std::map<std::string_view, std::string_view> Reasons = {
        {"kmous", "the start of a mouse report, which a terminal sends only once a program asks "
                  "for mouse reports, as this one never does; ESC [ < is no whole sequence but "
                  "waits for the report's parameters"},
    };
    return Reasons;
}

/// Capabilities that are not arrow keys but send an arrow key's bytes, and so decode to that
/// arrow: scroll back and scroll forward, which terminals send for Shift+Up and Shift+Down
/// (Eterm names them the other way round: its scroll forward is Shift+Up). Their bytes are
/// those of an arrow in the same entry, or in xterm's where the entry names no arrows with
/// Shift (st). No entry here sends the bytes of Q or Enter for any key.
constexpr std::array<std::string_view, 2> ArrowLookalikes = {"kri", "kind"};

/// The arrow capabilities: the plain ones, and those with modifiers, without a suffix (Shift)
/// and with suffixes 3 to 7 (Alt, Alt+Shift, Ctrl, Ctrl+Shift, Ctrl+Alt).
std::optional<std::uint16_t> ArrowOfCapability(std::string_view Name) {
    static const std::map<std::string_view, std::uint16_t> Plain = {
        {"kcuu1", VkUp}, {"kcud1", VkDown}, {"kcub1", VkLeft}, {"kcuf1", VkRight}};
    static const std::map<std::string_view, std::uint16_t> Modified = {
        {"kUP", VkUp}, {"kDN", VkDown}, {"kLFT", VkLeft}, {"kRIT", VkRight}};
    if (const auto Found = Plain.find(Name); Found != Plain.end()) {
        return Found->second;
    }
    for (const auto& Form : Modified) {
        const std::string_view Stem = Form.first;
        if (Name.substr(0, Stem.size()) != Stem) {
            continue;
        }
        const std::string_view Suffix = Name.substr(Stem.size());
        if (Suffix.empty() || (Suffix.size() == 1 && Suffix[0] >= '3' && Suffix[0] <= '7')) {
            return Form.second;
        }
    }
    return std::nullopt;
}

// ---- Reading an entry -------------------------------------------------------------------------

bool IsOctalDigit(char Char) {
    return Char >= '0' && Char <= '7';
}

/// The bytes of a string capability as infocmp writes it (terminfo(5)): \E and \e for ESC, ^X
/// for a control character, backslash escapes, and three octal digits.
std::string TerminfoBytes(std::string_view Text) {
    std::string Bytes;
    for (std::size_t Index = 0; Index < Text.size(); ++Index) {
        const char Char = Text[Index];
        if (Char == '^' && Index + 1 < Text.size()) {
            const char Next = Text[++Index];
            Bytes += Next == '?' ? '\x7f' : static_cast<char>(Next & 0x1f);
            continue;
        }
        if (Char != '\\' || Index + 1 == Text.size()) {
            Bytes += Char;
            continue;
        }
        const char Next = Text[++Index];
        if (Index + 2 < Text.size() && IsOctalDigit(Next) && IsOctalDigit(Text[Index + 1]) &&
            IsOctalDigit(Text[Index + 2])) {
            const int Value =
                (Next - '0') * 64 + (Text[Index + 1] - '0') * 8 + (Text[Index + 2] - '0');
            Index += 2;
            Bytes += static_cast<char>(Value == 0 ? 0x80 : Value); // \000 stands for \200
            continue;
        }
        static const std::map<char, char> Escapes = {
            {'E', '\x1b'}, {'e', '\x1b'}, {'n', '\n'}, {'l', '\n'}, {'r', '\r'},
            {'t', '\t'},   {'b', '\b'},   {'f', '\f'}, {'s', ' '},  {'0', '\x80'}};
        const auto Found = Escapes.find(Next);
        Bytes += Found != Escapes.end() ? Found->second : Next; // \^ \\ \, \: stand for themselves
    }
    return Bytes;
}

/// What a command wrote to its standard output, and whether it exited with status 0.
struct CommandOutput {
    std::string Text;
    bool Succeeded = false;
};

CommandOutput RunCommand(std::vector<std::string> Arguments) {
    CommandOutput Result;
    std::array<int, 2> Pipe{};
    if (pipe(Pipe.data()) != 0) {
        Result.Text = "pipe failed";
        return Result;
    }
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
    std::vector<char*> Pointers;
    Pointers.reserve(Arguments.size() + 1);
    for (std::string& Argument : Arguments) {
        Pointers.push_back(Argument.data());
    }
    Pointers.push_back(nullptr);
    pid_t Child = -1;
    const int Error =
        posix_spawnp(&Child, Pointers[0], &Actions, nullptr, Pointers.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    close(Pipe[1]);
    std::array<char, 4096> Chunk{};
    for (;;) {
        const ssize_t Count = read(Pipe[0], Chunk.data(), Chunk.size());
        if (Count > 0) {
            Result.Text.append(Chunk.data(), static_cast<std::size_t>(Count));
        } else if (Count == 0 || errno != EINTR) {
            break;
        }
    }
    close(Pipe[0]);
    int Status = 0;
    while (Error == 0 && waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
    }
    Result.Succeeded = Error == 0 && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
    return Result;
}

struct Entry {
    /// The key capabilities (k...) that are strings, and smkx.
    Capabilities Keys;
    std::string KeypadTransmit;
};

/// The entry Name as infocmp shows it, one capability a line, extended ones included.
std::optional<Entry> ReadEntry(const std::string& Name) {
    const CommandOutput Output = RunCommand({"infocmp", "-1", "-x", Name});
    if (!Output.Succeeded) {
        return std::nullopt;
    }
    Entry Found;
    std::size_t Start = 0;
    while (Start < Output.Text.size()) {
        std::size_t End = Output.Text.find('\n', Start);
        if (End == std::string::npos) {
            End = Output.Text.size();
        }
        std::string_view Line(Output.Text.data() + Start, End - Start);
        Start = End + 1;
        if (Line.empty() || Line[0] != '\t' || Line.back() != ',') {
            continue; // a comment or the names
        }
        Line = Line.substr(1, Line.size() - 2);
        const std::size_t Equals = Line.find('=');
        if (Equals == std::string_view::npos) {
            continue; // a flag or a number
        }
        const std::string CapabilityName(Line.substr(0, Equals));
        const std::string Bytes = TerminfoBytes(Line.substr(Equals + 1));
        if (CapabilityName == "smkx") {
            Found.KeypadTransmit = Bytes;
        } else if (CapabilityName[0] == 'k') {
            Found.Keys[CapabilityName] = Bytes;
        }
    }
    return Found;
}

// ---- Decoding ---------------------------------------------------------------------------------

Keys Decode(const std::string& Bytes) {
    KeyDecoder Decoder;
    Keys Found;
    for (const char Byte : Bytes) {
        const std::uint16_t Key = DecodeByte(Decoder, static_cast<unsigned char>(Byte));
        if (Key != NoKey) {
            Found.push_back(Key);
        }
    }
    const std::uint16_t Last = FinishDecoding(Decoder);
    if (Last != NoKey) {
        Found.push_back(Last);
    }
    return Found;
}

Keys With(Keys First, std::uint16_t Key) {
    First.push_back(Key);
    return First;
}

std::string Printable(std::string_view Bytes) {
    std::string Text;
    for (const char Byte : Bytes) {
        const auto Code = static_cast<unsigned char>(Byte);
        if (Code == 0x1b) {
            Text += "\\E";
        } else if (Code < 0x20 || Code >= 0x7f) {
            static constexpr std::string_view Digits = "01234567";
            Text += std::string("\\") + Digits[Code / 64] + Digits[Code / 8 % 8] + Digits[Code % 8];
        } else {
            Text += Byte;
        }
    }
    return Text;
}

/// The bytes of an arrow key that terminfo gives in the keypad-transmit form (ESC O A) as the
/// terminal sends them in the normal cursor-key mode (ESC [ A), where the entry's smkx switches
/// that mode (DECCKM, ESC [ ? 1 h). This program never sends smkx, so these come.
std::optional<std::string> NormalModeForm(const Entry& Found, const std::string& Bytes) {
    if (Found.KeypadTransmit.find("\x1b[?1h") == std::string::npos || Bytes.size() != 3 ||
        Bytes.substr(0, 2) != "\x1bO") {
        return std::nullopt;
    }
    return "\x1b[" + Bytes.substr(2);
}

/// The key that the bytes of a capability other than an arrow stand for: the arrow whose bytes
/// they are, in either form, or the key of Q or Enter where they are those bytes alone.
Keys ExpectedOfOther(const std::map<std::string, std::uint16_t>& ArrowBytes,
                     const std::string& Bytes) {
    if (const auto Found = ArrowBytes.find(Bytes); Found != ArrowBytes.end()) {
        return {Found->second};
    }
    if (Bytes == "q" || Bytes == "Q" || Bytes == "\x11") {
        return {VkQ};
    }
    if (Bytes == "\r" || Bytes == "\n") {
        return {VkReturn};
    }
    return {};
}

/// Every form of every arrow capability of the entry: its bytes, and the arrow they are.
std::map<std::string, std::uint16_t> ArrowForms(const Entry& Found) {
    std::map<std::string, std::uint16_t> Forms;
    for (const auto& Capability : Found.Keys) {
        const std::string& Name = Capability.first;
        const std::string& Bytes = Capability.second;
        if (const std::optional<std::uint16_t> Arrow = ArrowOfCapability(Name)) {
            Forms[Bytes] = *Arrow;
            if (const std::optional<std::string> Normal = NormalModeForm(Found, Bytes)) {
                Forms[*Normal] = *Arrow;
            }
        }
    }
    return Forms;
}

class TerminfoKeys : public testing::TestWithParam<const char*> {
  protected:
    /// Expects Bytes to decode to Expected, and the decoder back between keys afterwards: q
    /// and the entry's own Up arrow decode after them.
    void ExpectDecoded(const std::string& Name, const std::string& Bytes, const Keys& Expected) {
        EXPECT_EQ(Decode(Bytes), Expected) << Name << "=" << Printable(Bytes);
        EXPECT_EQ(Decode(Bytes + "q"), With(Expected, VkQ))
            << Name << "=" << Printable(Bytes) << " then q";
        EXPECT_EQ(Decode(Bytes + FollowingArrow), With(Expected, VkUp))
            << Name << "=" << Printable(Bytes) << " then " << Printable(FollowingArrow);
    }

    std::string FollowingArrow;
};

} // namespace

TEST_P(TerminfoKeys, ArrowsDecodeToTheirArrowAndEveryOtherKeyToNoKey) {
    const std::optional<Entry> Found = ReadEntry(GetParam());
    ASSERT_TRUE(Found.has_value()) << "infocmp has no entry " << GetParam()
                                   << " (packages ncurses-base, ncurses-term, kitty-terminfo)";
    ASSERT_TRUE(Found->Keys.contains("kcuu1")) << "no Up arrow in " << GetParam();
    FollowingArrow = Found->Keys.at("kcuu1");

    int Arrows = 0;
    int NormalForms = 0;
    for (const auto& Capability : Found->Keys) {
        const std::string& Name = Capability.first;
        const std::string& Bytes = Capability.second;
        const std::optional<std::uint16_t> Arrow = ArrowOfCapability(Name);
        if (!Arrow) {
            continue;
        }
        ExpectDecoded(Name, Bytes, {*Arrow});
        ++Arrows;
        if (const std::optional<std::string> Normal = NormalModeForm(*Found, Bytes)) {
            ExpectDecoded(Name + " (normal mode)", *Normal, {*Arrow});
            ++NormalForms;
        }
    }

    const std::optional<Entry> Xterm = ReadEntry("xterm");
    ASSERT_TRUE(Xterm.has_value()) << "infocmp has no entry xterm";
    std::map<std::string, std::uint16_t> ArrowBytes = ArrowForms(*Xterm);
    for (const auto& Form : ArrowForms(*Found)) {
        ArrowBytes[Form.first] = Form.second; // the entry's own come first
    }

    int Others = 0;
    for (const auto& Capability : Found->Keys) {
        const std::string& Name = Capability.first;
        const std::string& Bytes = Capability.second;
        if (ArrowOfCapability(Name) || LeftOut().contains(Name)) {
            continue;
        }
        const Keys Expected = ExpectedOfOther(ArrowBytes, Bytes);
        const bool Lookalike = std::find(ArrowLookalikes.begin(), ArrowLookalikes.end(), Name) !=
                               ArrowLookalikes.end();
        EXPECT_TRUE(Expected.empty() || Lookalike)
            << Name << "=" << Printable(Bytes) << " sends a key's bytes; name it in the test";
        ExpectDecoded(Name, Bytes, Expected);
        ++Others;
    }
    RecordProperty("ArrowCapabilities", Arrows);
    RecordProperty("NormalModeForms", NormalForms);
    RecordProperty("OtherKeys", Others);
    EXPECT_GE(Arrows, 4);
}

// Today's terminals, each by the entry its users set TERM to.
INSTANTIATE_TEST_SUITE_P(KeyDecoder, TerminfoKeys,
                         testing::Values("xterm", "xterm-256color", "rxvt-unicode", "rxvt", "Eterm",
                                         "konsole", "gnome", "vte", "st", "alacritty",
                                         "xterm-kitty", "mlterm", "putty", "mintty", "ms-terminal",
                                         "tmux", "tmux-256color", "screen", "linux", "terminology"),
                         [](const testing::TestParamInfo<const char*>& Info) {
                             std::string Name = Info.param;
                             for (char& Char : Name) {
                                 if (Char == '-') {
                                     Char = '_';
                                 }
                             }
                             return Name;
                         });
