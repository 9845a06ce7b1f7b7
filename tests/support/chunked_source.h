// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

// A byte stream handed out in chunks, the way reads from a pipe or a terminal deliver it. The
// fuzz input itself chooses the chunk lengths, so the fuzzer tries every split point.

/// A fuzz input taken apart: its first byte says how many chunk lengths follow (0 to 7); the
/// bytes after those are the stream. Chunk lengths are used in turn, over and over.
struct SplitInput {
    const std::uint8_t* ChunkLengths = nullptr;
    std::size_t ChunkCount = 0;
    const std::uint8_t* Stream = nullptr;
    std::size_t StreamSize = 0;
};

SplitInput SplitFuzzInput(const std::uint8_t* Data, std::size_t Size);

/// The same stream without chunk lengths: every read gets as much as it asks for.
SplitInput Unsplit(const SplitInput& Input);

/// Starts handing out the stream of Input from its first byte. One stream at a time.
void StartChunkedStream(const SplitInput& Input);

/// A ByteSource over the stream: the next chunk, 1 + its length byte long and cut to Capacity;
/// 0 at the end. Asking again after the end fails the run, since a reader that does so would
/// block on a real terminal.
std::size_t ReadChunk(unsigned char* Buffer, std::size_t Capacity);

/// How many bytes of the stream ReadChunk has handed out so far.
std::size_t BytesHandedOut();
