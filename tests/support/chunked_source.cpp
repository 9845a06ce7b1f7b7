// SPDX-License-Identifier: MIT
#include "chunked_source.h"

#include <algorithm>
#include <cstring>

#include "require.h"

namespace {

SplitInput Current;
std::size_t Position = 0;
std::size_t NextChunk = 0;
bool AnsweredEnd = false;

} // namespace

SplitInput SplitFuzzInput(const std::uint8_t* Data, std::size_t Size) {
    if (Size == 0) {
        return SplitInput{};
    }
    const std::size_t Count = std::min<std::size_t>(Data[0] % 8, Size - 1);
    return SplitInput{Data + 1, Count, Data + 1 + Count, Size - 1 - Count};
}

SplitInput Unsplit(const SplitInput& Input) {
    return SplitInput{nullptr, 0, Input.Stream, Input.StreamSize};
}

void StartChunkedStream(const SplitInput& Input) {
    Current = Input;
    Position = 0;
    NextChunk = 0;
    AnsweredEnd = false;
}

std::size_t ReadChunk(unsigned char* Buffer, std::size_t Capacity) {
    Require(!AnsweredEnd, "the stream was read again after it had ended");
    Require(Capacity > 0, "a read into no room");
    std::size_t Length = std::min(Capacity, Current.StreamSize - Position);
    if (Current.ChunkCount > 0) {
        const std::size_t Wanted = 1 + std::size_t{Current.ChunkLengths[NextChunk]};
        NextChunk = (NextChunk + 1) % Current.ChunkCount;
        Length = std::min(Length, Wanted);
    }
    if (Length == 0) {
        AnsweredEnd = true;
        return 0;
    }
    std::memcpy(Buffer, Current.Stream + Position, Length);
    Position += Length;
    return Length;
}

std::size_t BytesHandedOut() {
    return Position;
}
