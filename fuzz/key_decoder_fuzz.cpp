// SPDX-License-Identifier: MIT
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "byte_input.h"
#include "chunked_source.h"
#include "ecma_roles.h"
#include "key_decoder.h"
#include "require.h"
#include "virtual_keys.h"

// The key decoder and the byte input that feeds it, given any bytes split into reads anywhere:
// nothing crashes or hits undefined behaviour, every byte is consumed, only keys the program
// knows come out, and the keys are the same however the reads split the bytes, the end of the
// input included. The line skipped after the key loop ends at the same byte too.
//
// The keys are also held against a reading of the stream made here on its own terms: it looks
// ahead for the end of each sequence instead of going byte by byte, and takes the part of each
// byte from the columns of ECMA-48's code table, not from the decoder's ranges. The wait for
// Enter at a terminal ends where that reading says, for Ctrl+D and for whatever byte the
// stream ends with as the end-of-file character. The target runs in the C locale, in which a
// byte beyond ASCII is a character of its own or none, never the start of a longer one.

namespace {

constexpr std::size_t NoQuit = static_cast<std::size_t>(-1);
constexpr std::uint8_t Esc = 0x1B;
constexpr std::uint8_t CtrlD = 0x04;
constexpr std::uint8_t CtrlQ = 0x11;

// ---- The reading of the stream on its own terms ------------------------------------------

using EcmaRoles::EcmaRole;
using EcmaRoles::RoleOf;

/// Whether the byte can be part of a sequence after its ESC.
bool InSequence(std::uint8_t Byte) {
    const EcmaRole Part = RoleOf(Byte);
    return Part == EcmaRole::Intermediate || Part == EcmaRole::Parameter || Part == EcmaRole::Final;
}

/// The key of a byte between keys (or after ESC as Alt with it).
std::uint16_t OwnKey(std::uint8_t Byte) {
    if (Byte == 'q' || Byte == 'Q' || Byte == CtrlQ) {
        return VkQ;
    }
    return Byte == '\r' || Byte == '\n' ? VkReturn : NoKey;
}

/// The arrow a letter names: capitals always, small letters (rxvt) only where SmallToo.
std::uint16_t ArrowOfLetter(std::uint8_t Letter, bool SmallToo) {
    constexpr std::array<std::uint16_t, 4> Arrows = {VkUp, VkDown, VkRight, VkLeft};
    if (Letter >= 'A' && Letter <= 'D') {
        return Arrows[Letter - 'A'];
    }
    if (SmallToo && Letter >= 'a' && Letter <= 'd') {
        return Arrows[Letter - 'a'];
    }
    return NoKey;
}

struct Reading {
    std::vector<std::uint16_t> Keys;
    std::size_t QuitEnd = NoQuit;
    /// For each byte, whether it counted on its own rather than as part of a sequence.
    std::vector<bool> OnItsOwn;
};

class StreamReader {
  public:
    explicit StreamReader(const SplitInput& Input) : Bytes(Input.Stream), Size(Input.StreamSize) {
        Result.OnItsOwn.assign(Size, false);
    }

    Reading Read() {
        std::size_t Next = 0;
        while (Next < Size) {
            Result.OnItsOwn[Next] = true;
            if (Bytes[Next] == Esc) {
                Next = AfterEscape(Next + 1);
            } else {
                Emit(OwnKey(Bytes[Next]), Next + 1);
                ++Next;
            }
        }
        return Result;
    }

  private:
    void Emit(std::uint16_t Key, std::size_t End) {
        if (Key == NoKey) {
            return;
        }
        if (Key == VkQ && Result.QuitEnd == NoQuit) {
            Result.QuitEnd = End;
        }
        Result.Keys.push_back(Key);
    }

    /// Reads what follows an ESC at Next; answers where the next key starts.
    std::size_t AfterEscape(std::size_t Next) {
        if (Next == Size || Bytes[Next] == Esc) {
            Emit(VkEscape, Next == Size ? Size : Next + 1);
            return Next;
        }
        const std::uint8_t Byte = Bytes[Next];
        if (!InSequence(Byte)) {
            return Next; // the ESC is dropped, the byte counts on its own
        }
        if (Byte == '[') {
            if (Next + 1 < Size && Bytes[Next + 1] == 'M') {
                return MouseReport(Next + 2);
            }
            return ControlSequence(Next + 1);
        }
        if (Byte == 'O') {
            return SingleShift(Next + 1);
        }
        Emit(OwnKey(Byte), Next + 1);
        return Next + 1;
    }

    /// An X10 mouse report whose three bytes start at From: any byte but a control byte, which
    /// cuts the report short.
    std::size_t MouseReport(std::size_t From) {
        constexpr std::size_t ReportBytes = 3;
        std::size_t End = From;
        while (End < Size && End < From + ReportBytes && RoleOf(Bytes[End]) != EcmaRole::Control) {
            ++End;
        }
        return End;
    }

    std::size_t SingleShift(std::size_t Next) {
        if (Next == Size || !InSequence(Bytes[Next])) {
            return Next;
        }
        if (RoleOf(Bytes[Next]) == EcmaRole::Parameter) {
            return ControlSequence(Next);
        }
        Emit(ArrowOfLetter(Bytes[Next], true), Next + 1);
        return Next + 1;
    }

    /// A sequence whose parameters start at From, up to and including its final byte.
    std::size_t ControlSequence(std::size_t From) {
        std::size_t End = From;
        bool Numbers = true;
        while (End < Size && RoleOf(Bytes[End]) == EcmaRole::Parameter) {
            Numbers = Numbers && ((Bytes[End] >= '0' && Bytes[End] <= '9') || Bytes[End] == ';');
            ++End;
        }
        const bool NoParameters = End == From;
        // rxvt's Shift mark stands where the final byte would.
        if (End < Size && Bytes[End] == '$' && !NoParameters && Numbers) {
            return End + 1;
        }
        const std::size_t Middle = End;
        while (End < Size && (RoleOf(Bytes[End]) == EcmaRole::Intermediate ||
                              RoleOf(Bytes[End]) == EcmaRole::Parameter)) {
            ++End;
        }
        if (End == Size || RoleOf(Bytes[End]) != EcmaRole::Final) {
            return End; // unfinished: dropped at the end, abandoned before any other byte
        }
        if (End == Middle && (NoParameters || Numbers)) {
            Emit(ArrowOfLetter(Bytes[End], NoParameters), End + 1);
        }
        return End + 1;
    }

    const std::uint8_t* Bytes;
    std::size_t Size;
    Reading Result;
};

/// Where the wait for Enter ends after the first Q: after the first line end, or the first
/// EndOfFile that counts on its own; at the end of the stream if neither comes.
std::size_t ExpectedWaitEnd(const SplitInput& Input, const Reading& Model, std::uint8_t EndOfFile) {
    if (Model.QuitEnd == NoQuit) {
        return Input.StreamSize;
    }
    for (std::size_t Index = Model.QuitEnd; Index < Input.StreamSize; ++Index) {
        const std::uint8_t Byte = Input.Stream[Index];
        if (Byte == '\r' || Byte == '\n' || (Byte == EndOfFile && Model.OnItsOwn[Index])) {
            return Index + 1;
        }
    }
    return Input.StreamSize;
}

// ---- The decoder ----------------------------------------------------------------------------

struct Decoded {
    std::vector<std::uint16_t> Keys;
    /// How many bytes it took to complete the first Q key, or NoQuit.
    std::size_t QuitEnd = NoQuit;
};

bool IsKnownKey(std::uint16_t Key) {
    switch (Key) {
    case VkReturn:
    case VkEscape:
    case VkLeft:
    case VkUp:
    case VkRight:
    case VkDown:
    case VkQ:
        return true;
    default:
        return false;
    }
}

/// The reference: the stream byte by byte through one decoder, then its end.
Decoded DecodeWhole(const SplitInput& Input) {
    Decoded Result;
    KeyDecoder Decoder;
    for (std::size_t Index = 0; Index < Input.StreamSize; ++Index) {
        const std::uint16_t Key = DecodeByte(Decoder, Input.Stream[Index]);
        if (Key == NoKey) {
            continue;
        }
        Require(IsKnownKey(Key), "the decoder made up a key");
        if (Key == VkQ && Result.QuitEnd == NoQuit) {
            Result.QuitEnd = Index + 1;
        }
        Result.Keys.push_back(Key);
    }
    const std::uint16_t Last = FinishDecoding(Decoder);
    Require(Last == NoKey || Last == VkEscape, "the end of input made a key other than Escape");
    if (Last != NoKey) {
        Result.Keys.push_back(Last);
    }
    Require(Decoder.State == DecoderState::Ground, "the decoder is not back between keys");
    Require(Result.Keys.size() <= Input.StreamSize + 1, "more keys than bytes");
    return Result;
}

/// The stream as the key loop reads it: through a ByteInput, in the chunks Input asks for.
std::vector<std::uint16_t> DecodeInChunks(const SplitInput& Input) {
    StartChunkedStream(Input);
    ByteInput Reader{ReadChunk};
    std::vector<std::uint16_t> Keys;
    std::uint16_t Key = NoKey;
    while (NextKey(Reader, Key)) {
        Require(Key != NoKey, "NextKey answered a key press without a key");
        Keys.push_back(Key);
    }
    Require(BytesHandedOut() == Input.StreamSize, "bytes were left unread");
    Require(Reader.Start == Reader.End, "read bytes were left undecoded");
    // The key loop may ask once more after the end; that must neither block nor make a key.
    Require(!NextKey(Reader, Key), "a key after the end of input");
    return Keys;
}

/// Where the final line ends when the key loop stops at the first Q: up to and including the
/// next line feed after the Q, or the end of the stream.
std::size_t ExpectedLineEnd(const SplitInput& Input, std::size_t QuitEnd) {
    if (QuitEnd == NoQuit) {
        return Input.StreamSize;
    }
    for (std::size_t Index = QuitEnd; Index < Input.StreamSize; ++Index) {
        if (Input.Stream[Index] == '\n') {
            return Index + 1;
        }
    }
    return Input.StreamSize;
}

/// The key loop up to the first Q or the end, then the final line, read in Input's chunks.
void CheckFinalLine(const SplitInput& Input, std::size_t QuitEnd) {
    StartChunkedStream(Input);
    ByteInput Reader{ReadChunk};
    std::uint16_t Key = NoKey;
    while (NextKey(Reader, Key) && Key != VkQ) {
    }
    SkipLine(Reader);
    const std::size_t Consumed = BytesHandedOut() - (Reader.End - Reader.Start);
    Require(Consumed == ExpectedLineEnd(Input, QuitEnd),
            "the final line did not end at the first line feed after Q");
}

/// The key loop up to the first Q, then the wait for Enter at a terminal, read in Input's
/// chunks.
void CheckEnterWait(const SplitInput& Input, const Reading& Model, std::uint8_t EndOfFile) {
    StartChunkedStream(Input);
    ByteInput Reader{ReadChunk};
    std::uint16_t Key = NoKey;
    while (NextKey(Reader, Key) && Key != VkQ) {
    }
    SkipPastEnterKey(Reader, EndOfFile);
    Require(Reader.Start <= Reader.End, "the wait took bytes past the last read");
    const std::size_t Consumed = BytesHandedOut() - (Reader.End - Reader.Start);
    Require(Consumed == ExpectedWaitEnd(Input, Model, EndOfFile),
            "the wait for Enter did not end at the first Enter or end-of-file on its own");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const SplitInput Input = SplitFuzzInput(Data, Size);
    const Decoded Whole = DecodeWhole(Input);
    Require(DecodeInChunks(Unsplit(Input)) == Whole.Keys,
            "the byte input read whole gives other keys than the decoder byte by byte");
    Require(DecodeInChunks(Input) == Whole.Keys, "split reads give other keys than one read");
    CheckFinalLine(Input, Whole.QuitEnd);

    const Reading Model = StreamReader(Input).Read();
    Require(Whole.Keys == Model.Keys, "the decoder's keys differ from the stream's own reading");
    Require(Whole.QuitEnd == Model.QuitEnd, "the first Q ends elsewhere than the reading says");
    CheckEnterWait(Input, Model, CtrlD);
    if (Input.StreamSize > 0) {
        CheckEnterWait(Input, Model, Input.Stream[Input.StreamSize - 1]);
    }
    return 0;
}
