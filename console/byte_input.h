// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "console_event.h"
#include "key_decoder.h"

/// Reads at least one and at most Capacity bytes into Buffer, waiting as long as it takes.
/// Answers 0 at the end of input, or SourceResumed when the program came back to the foreground
/// of its terminal before a byte came; a failed read does not come back.
using ByteSource = std::size_t (*)(unsigned char* Buffer, std::size_t Capacity);

/// What a source answers for a resume, in place of a count of bytes.
inline constexpr std::size_t SourceResumed = static_cast<std::size_t>(-1);

/// The most bytes one read takes in: more than a burst of held-down arrows brings at once.
inline constexpr std::size_t ReadChunkSize = 256;

/// A byte stream read in chunks and taken apart into key presses, or into lines at the end.
struct ByteInput {
    ByteSource Source = nullptr;
    std::array<unsigned char, ReadChunkSize> Buffer{};
    std::size_t Start = 0;
    std::size_t End = 0;
    bool Ended = false;
    /// Set when the source reported a resume; whoever handles it clears it.
    bool Resumed = false;
    KeyDecoder Decoder{};
};

/// Waits for the next key press in the stream and stores its virtual-key code in Key. Bytes
/// that make no key are passed over. Answers false once the stream has ended, and when the
/// source reported a resume (Resumed is then set); an escape sequence that a resume comes in the
/// middle of goes on with the bytes after it.
bool NextKey(ByteInput& Input, std::uint16_t& Key);

/// Waits for the next key press in the stream, or a resume, and stores it in Event as a console
/// delivers one. Answers false once the stream has ended.
bool NextKeyPress(ByteInput& Input, ConsoleEvent& Event);

/// Passes over the stream up to and including the next line feed, or to its end. A resume is
/// passed over too.
void SkipLine(ByteInput& Input);

/// Passes over the key presses in the stream up to and including the next Enter key (a
/// carriage return or a line feed), or to its end. EndOfFile, if given, is a byte that ends the
/// stream where it counts on its own, as a terminal's end-of-file character (Ctrl+D) does in
/// the terminal's own line mode: between keys, and as a control byte after half a sequence
/// too, such as a lone ESC. A resume is passed over.
void SkipPastEnterKey(ByteInput& Input, std::optional<unsigned char> EndOfFile);
