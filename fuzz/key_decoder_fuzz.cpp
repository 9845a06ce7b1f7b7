// SPDX-License-Identifier: MIT
#include <cstddef>
#include <cstdint>
#include <vector>

#include "byte_input.h"
#include "chunked_source.h"
#include "fuzz_check.h"
#include "key_decoder.h"
#include "virtual_keys.h"

// The key decoder and the byte input that feeds it, given any bytes split into reads anywhere:
// nothing crashes or hits undefined behaviour, every byte is consumed, only keys the program
// knows come out, and the keys are the same however the reads split the bytes, the end of the
// input included. The line skipped after the key loop ends at the same byte too.

namespace {

constexpr std::size_t NoQuit = static_cast<std::size_t>(-1);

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const SplitInput Input = SplitFuzzInput(Data, Size);
    const Decoded Whole = DecodeWhole(Input);
    Require(DecodeInChunks(Unsplit(Input)) == Whole.Keys,
            "the byte input read whole gives other keys than the decoder byte by byte");
    Require(DecodeInChunks(Input) == Whole.Keys, "split reads give other keys than one read");
    CheckFinalLine(Input, Whole.QuitEnd);
    return 0;
}
