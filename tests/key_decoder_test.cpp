// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "byte_input.h"
#include "console_event.h"
#include "key_decoder.h"
#include "virtual_keys.h"

namespace {

using Keys = std::vector<std::uint16_t>;

/// The chunks that the next ByteInput reads are handed out in, one per read.
/// A chunk longer than a read can take is handed out over several reads.
std::vector<std::string> Chunks;
std::size_t NextChunk = 0;
std::size_t ChunkOffset = 0;
int SourceReads = 0;

/// A chunk that stands for a return to the terminal's foreground, in place of bytes.
constexpr const char* ResumeChunk = "<resume>";

std::size_t ReadChunk(unsigned char* Buffer, std::size_t Capacity) {
    ++SourceReads;
    if (NextChunk == Chunks.size()) {
        return 0;
    }
    const std::string& Chunk = Chunks[NextChunk];
    if (Chunk == ResumeChunk) {
        ++NextChunk;
        return SourceResumed;
    }
    const std::size_t Count = std::min(Capacity, Chunk.size() - ChunkOffset);
    std::copy_n(Chunk.begin() + static_cast<std::ptrdiff_t>(ChunkOffset), Count, Buffer);
    ChunkOffset += Count;
    if (ChunkOffset == Chunk.size()) {
        ++NextChunk;
        ChunkOffset = 0;
    }
    return Count;
}

void ServeChunks(std::vector<std::string> NewChunks) {
    Chunks = std::move(NewChunks);
    NextChunk = 0;
    ChunkOffset = 0;
    SourceReads = 0;
}

/// Every key press in the stream, read the way the key loop reads it.
Keys KeysOf(std::vector<std::string> Stream) {
    ServeChunks(std::move(Stream));
    ByteInput Input{ReadChunk};
    Keys Found;
    std::uint16_t Key = NoKey;
    while (NextKey(Input, Key)) {
        Found.push_back(Key);
    }
    return Found;
}

struct DecodeCase {
    const char* Name;
    std::string Bytes;
    Keys Expected;
};

void PrintTo(const DecodeCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

/// Every byte below 0x80 that makes no key on its own: all but q, Q, Ctrl+Q, the line ends
/// and ESC, which starts a sequence.
std::string BytesOfNoKey() {
    std::string Bytes;
    for (int Byte = 0x00; Byte < 0x80; ++Byte) {
        if (std::string_view("qQ\x11\n\r\x1b").find(static_cast<char>(Byte)) ==
            std::string_view::npos) {
            Bytes += static_cast<char>(Byte);
        }
    }
    return Bytes;
}

std::vector<DecodeCase> DecodeCases() {
    return {
        {"CsiArrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {VkUp, VkDown, VkRight, VkLeft}},
        {"Ss3Arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {VkUp, VkDown, VkRight, VkLeft}},
        {"ArrowsWithModifiers",
         "\x1b[1;2C\x1b[1;5D\x1b[1;3A\x1b[1;8B",
         {VkRight, VkLeft, VkUp, VkDown}},
        {"QuitKeys", "qQ\x11\x1bq\x1bQ", {VkQ, VkQ, VkQ, VkQ, VkQ}},
        {"PunctuationWithArrowNumbers", "%&'(", {}},
        {"LineEnds", "\r\n", {VkReturn, VkReturn}},
        {"EveryOtherByteIsNoKey", BytesOfNoKey(), {}},
        {"AltWithOtherBytesIsNoKey", "\033a\033%\0335\033\177", {}},
        {"NonAsciiCharacter", "\xc3\xa9\xe2\x94\x8f", {}},
        {"FunctionAndEditingKeys", "\x1b[15~\x1bOP\x1b[3~\x1b[H", {}},
        {"MouseFocusAndPaste", "\x1b[<0;10;20M\x1b[I\x1b[O\x1b[200~", {}},
        {"PrivateOrIntermediateArrowLookalikes", "\x1b[?1C\x1b[1 C\x1b[1 2D", {}},
        {"FinalByteOfASequenceIsNoKey", "\x1b[1;2q\x1b[5Q", {}},
        {"LoneEscapeAtTheEnd", "\x1b", {VkEscape}},
        {"EscapeBeforeASequence", "\x1b\x1b[C", {VkEscape, VkRight}},
        {"ControlByteEndsAnUnfinishedSequence", "\x1b[1;\x11", {VkQ}},
        // A sequence given up, or passed over as unknown, leaves the decoder between keys: the
        // bytes after it are keys of their own and not the end of a sequence.
        {"ControlByteAbandonsTheParameters", "\x1b[\001Aq", {VkQ}},
        {"ControlByteAbandonsTheIntermediates", "\x1b[ \x01q", {VkQ}},
        {"ControlByteAbandonsAMalformedSequence", "\x1b[ 1\x01q", {VkQ}},
        {"ControlByteAbandonsSs3", "\x1bO\001Aq", {VkQ}},
        {"UnknownSequenceWithAnIntermediate", "\x1b[ Pq\x1b[A", {VkQ, VkUp}},
        {"MalformedSequenceUpToItsFinalByte", "\x1b[!/1@q\x1b[A", {VkQ, VkUp}},
        {"ArrowParametersAtTheirEdges",
         "\x1b[0A\x1b[1;9B\x1b[1;10C\x1b[9;0D",
         {VkUp, VkDown, VkRight, VkLeft}},
        {"OtherParameterBytesMakeNoArrow", "\x1b[:C\x1b[1:2A\x1b[<B\x1b[=D\x1b[>C", {}},
        {"EscapeStartsANewSequence", "\x1b[1\x1b[D", {VkLeft}},
        {"UnfinishedSequenceAtTheEnd", "q\x1b[1;2", {VkQ}},
        {"VeryLongSequence", "\x1b[" + std::string(5000, '1') + "C", {VkRight}},
        {"ScriptedPlay", "\x1b[C\x1b[Aq\n", {VkRight, VkUp, VkQ, VkReturn}},
    };
}

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

} // namespace

TEST_P(DecodeTest, GivesTheSameKeysHoweverTheBytesAreSplit) {
    const DecodeCase& Case = GetParam();
    EXPECT_EQ(KeysOf({Case.Bytes}), Case.Expected) << "in one read";

    std::vector<std::string> Singles;
    for (char Byte : Case.Bytes) {
        Singles.emplace_back(1, Byte);
    }
    EXPECT_EQ(KeysOf(Singles), Case.Expected) << "a byte per read";

    for (std::size_t Split = 1; Split < Case.Bytes.size() && Split < 64; ++Split) {
        EXPECT_EQ(KeysOf({Case.Bytes.substr(0, Split), Case.Bytes.substr(Split)}), Case.Expected)
            << "split after " << Split << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(KeyBytes, DecodeTest, testing::ValuesIn(DecodeCases()),
                         [](const testing::TestParamInfo<DecodeCase>& Info) {
                             return std::string(Info.param.Name);
                         });

namespace {

struct FinalLineCase {
    const char* Name;
    /// Keys up to Q, the final line, and what follows it, in the chunks of the reads.
    std::vector<std::string> Chunks;
    /// Reads of the stream until the final line is over.
    int Reads;
    /// What is left of the last read after the line.
    std::string Rest;
    bool Ended;
};

void PrintTo(const FinalLineCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

std::vector<FinalLineCase> FinalLineCases() {
    return {
        // A further read would wait on a terminal for a line that has come already.
        {"ReadWithTheKeys", {"\x1b[Cq\n"}, 1, "", false},
        {"OverSeveralReads", {"q", "typed text", " more\nafter"}, 3, "after", false},
        // The first read's line feed still lies in the buffer just past the second, shorter read.
        {"LineFeedOfAnEarlierRead", {"xx\n", "xq", "typed\nafter"}, 3, "after", false},
        {"EndOfInputWithoutALineFeed", {"q", "no line feed"}, 3, "", true},
    };
}

class FinalLineTest : public testing::TestWithParam<FinalLineCase> {};

} // namespace

TEST_P(FinalLineTest, EndsAtTheFirstLineFeedAfterQOrAtTheEnd) {
    const FinalLineCase& Case = GetParam();
    ServeChunks(Case.Chunks);
    ByteInput Input{ReadChunk};
    std::uint16_t Key = NoKey;
    while (NextKey(Input, Key) && Key != VkQ) {
    }
    ASSERT_EQ(Key, VkQ);
    SkipLine(Input);
    EXPECT_EQ(SourceReads, Case.Reads);
    const unsigned char* const Buffer = Input.Buffer.data();
    EXPECT_EQ(std::string(Buffer + Input.Start, Buffer + Input.End), Case.Rest);
    EXPECT_EQ(Input.Ended, Case.Ended);
}

INSTANTIATE_TEST_SUITE_P(ByteInput, FinalLineTest, testing::ValuesIn(FinalLineCases()),
                         [](const testing::TestParamInfo<FinalLineCase>& Info) {
                             return std::string(Info.param.Name);
                         });

TEST(ByteInput, StaysEndedOnceInputHasEnded) {
    ServeChunks({"\x1b"});
    ByteInput Input{ReadChunk};
    std::uint16_t Key = NoKey;
    ASSERT_TRUE(NextKey(Input, Key));
    EXPECT_EQ(Key, VkEscape);
    EXPECT_FALSE(NextKey(Input, Key));
    SkipLine(Input);
    EXPECT_FALSE(NextKey(Input, Key));
    EXPECT_EQ(SourceReads, 2) << "no read after the end was seen";
}

namespace {

/// The rest of the input after the wait for Enter at a terminal.
struct EnterWaitCase {
    const char* Name;
    /// The chunks read after q, the key that ended play.
    std::vector<std::string> Chunks;
    std::optional<unsigned char> EndOfFile;
    /// What is left unread after the wait, or nullptr where it ran to the end of input.
    const char* Left;
};

void PrintTo(const EnterWaitCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

using namespace std::string_literals; // for a NUL byte inside a string

constexpr unsigned char CtrlD = 0x04;

std::vector<EnterWaitCase> EnterWaitCases() {
    return {
        {"CarriageReturn", {"ab\x1b[A", "\rleft"}, CtrlD, "left"},
        {"LineFeed", {"\x1b[C\nleft"}, CtrlD, "left"},
        {"AltEnter", {"\x1b\rleft"}, CtrlD, "left"},
        {"EnterSplitFromItsSequence", {"\x1b[1;5", "A", "\rleft"}, CtrlD, "left"},
        {"EndOfFileBetweenKeys", {"a\x1b[D", "\x04left"}, CtrlD, "left"},
        {"EndOfFileWithAltIsAKey", {"\x1b\x04q\rleft"}, CtrlD, "left"},
        {"EndOfFileEndsAnUnfinishedSequenceAsAKey", {"\x1b[1;\x04q\rleft"}, CtrlD, "left"},
        {"OtherEndOfFileCharacter", {"\x04\x18left"}, 0x18, "left"},
        {"NoEndOfFileCharacter", {"\x04\0\x1b\x04\nleft"s}, std::nullopt, "left"},
        {"EndOfInput", {"ab", "\x1b[A"}, CtrlD, nullptr},
    };
}

class EnterKeyWait : public testing::TestWithParam<EnterWaitCase> {};

} // namespace

TEST_P(EnterKeyWait, EndsAtEnterOrTheEndOfFileCharacterBetweenKeys) {
    const EnterWaitCase& Case = GetParam();
    std::vector<std::string> Stream = {"q"};
    Stream.insert(Stream.end(), Case.Chunks.begin(), Case.Chunks.end());
    ServeChunks(Stream);
    ByteInput Input{ReadChunk};
    std::uint16_t Key = NoKey;
    ASSERT_TRUE(NextKey(Input, Key));
    ASSERT_EQ(Key, VkQ);

    SkipPastEnterKey(Input, Case.EndOfFile);
    if (Case.Left == nullptr) {
        EXPECT_TRUE(Input.Ended);
        return;
    }
    const std::string Left(Input.Buffer.begin() + static_cast<std::ptrdiff_t>(Input.Start),
                           Input.Buffer.begin() + static_cast<std::ptrdiff_t>(Input.End));
    EXPECT_EQ(Left, Case.Left);
    EXPECT_EQ(NextChunk, Chunks.size()) << "the wait read past its end";
}

INSTANTIATE_TEST_SUITE_P(ByteInput, EnterKeyWait, testing::ValuesIn(EnterWaitCases()),
                         [](const testing::TestParamInfo<EnterWaitCase>& Info) {
                             return std::string(Info.param.Name);
                         });

namespace {

/// What the key loop reads: a key's code, or "resume".
using Events = std::vector<std::string>;

Events EventsOf(std::vector<std::string> Stream) {
    ServeChunks(std::move(Stream));
    ByteInput Input{ReadChunk};
    Events Found;
    ConsoleEvent Event;
    while (NextKeyPress(Input, Event)) {
        Found.push_back(Event.Resumed ? "resume" : std::to_string(Event.VirtualKeyCode));
    }
    return Found;
}

} // namespace

// A return to the foreground comes to the key loop as an event of its own, where it came between
// the bytes; a sequence it cut in two goes on after it, and a lone ESC before it is no Escape
// key yet.
TEST(ByteInput, AResumeIsAnEventBetweenTheKeysAndLeavesASequenceWhole) {
    const std::string Right = std::to_string(VkRight);
    const std::string Left = std::to_string(VkLeft);
    EXPECT_EQ(EventsOf({ResumeChunk, "\x1b[C"}), (Events{"resume", Right}));
    EXPECT_EQ(EventsOf({"\x1b[", ResumeChunk, "C"}), (Events{"resume", Right}));
    EXPECT_EQ(EventsOf({"\x1b", ResumeChunk, "[D"}), (Events{"resume", Left}));
    EXPECT_EQ(EventsOf({"\x1b[C", ResumeChunk, ResumeChunk}), (Events{Right, "resume", "resume"}));
}

// After play, a return to the foreground does not end the wait for Enter, nor the final line.
TEST(ByteInput, TheFinalWaitsPassOverAResume) {
    ServeChunks({"q", ResumeChunk, "ab", ResumeChunk, "\rleft"});
    ByteInput Input{ReadChunk};
    std::uint16_t Key = NoKey;
    ASSERT_TRUE(NextKey(Input, Key));
    SkipPastEnterKey(Input, std::nullopt);
    const unsigned char* const Buffer = Input.Buffer.data();
    EXPECT_EQ(std::string(Buffer + Input.Start, Buffer + Input.End), "left");

    ServeChunks({"q", ResumeChunk, "ab\nleft"});
    Input = ByteInput{ReadChunk};
    ASSERT_TRUE(NextKey(Input, Key));
    SkipLine(Input);
    EXPECT_EQ(std::string(Buffer + Input.Start, Buffer + Input.End), "left");
    EXPECT_FALSE(Input.Resumed);
}
