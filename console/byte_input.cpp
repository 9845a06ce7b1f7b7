// SPDX-License-Identifier: MIT
#include "byte_input.h"

#include "virtual_keys.h"

namespace {

/// Fetches the next chunk once the buffer is used up. Answers false at the end of the stream,
/// and when the source reported a resume instead of bytes.
bool Refill(ByteInput& Input) {
    if (Input.Ended) {
        return false;
    }
    Input.Start = 0;
    const std::size_t Count = Input.Source(Input.Buffer.data(), Input.Buffer.size());
    if (Count == SourceResumed) {
        Input.End = 0;
        Input.Resumed = true;
        return false;
    }
    Input.End = Count;
    Input.Ended = Input.End == 0;
    return !Input.Ended;
}

/// Like Refill, but a resume is passed over: it waits on for bytes or the end.
bool RefillPassingOverResumes(ByteInput& Input) {
    while (!Refill(Input)) {
        if (!Input.Resumed) {
            return false;
        }
        Input.Resumed = false;
    }
    return true;
}

} // namespace

bool NextKey(ByteInput& Input, std::uint16_t& Key) {
    do {
        while (Input.Start < Input.End) {
            Key = DecodeByte(Input.Decoder, Input.Buffer[Input.Start++]);
            if (Key != NoKey) {
                return true;
            }
        }
    } while (Refill(Input));
    if (!Input.Ended) {
        return false; // a resume: the decoder keeps its place for the bytes still to come
    }
    Key = FinishDecoding(Input.Decoder);
    return Key != NoKey;
}

bool NextKeyPress(ByteInput& Input, ConsoleEvent& Event) {
    std::uint16_t Key = NoKey;
    if (NextKey(Input, Key)) {
        Event = ConsoleEvent{true, true, Key};
        return true;
    }
    if (!Input.Resumed) {
        return false;
    }
    Input.Resumed = false;
    Event = ConsoleEvent{};
    Event.Resumed = true;
    return true;
}

void SkipLine(ByteInput& Input) {
    do {
        while (Input.Start < Input.End) {
            if (Input.Buffer[Input.Start++] == '\n') {
                return;
            }
        }
    } while (RefillPassingOverResumes(Input));
}

void SkipPastEnterKey(ByteInput& Input, std::optional<unsigned char> EndOfFile) {
    do {
        while (Input.Start < Input.End) {
            const unsigned char Byte = Input.Buffer[Input.Start++];
            // Checked before the decoder takes it, which gives no key for it.
            if (EndOfFile == Byte && CountsOnItsOwn(Input.Decoder, Byte)) {
                return;
            }
            if (DecodeByte(Input.Decoder, Byte) == VkReturn) {
                return;
            }
        }
    } while (RefillPassingOverResumes(Input));
}
