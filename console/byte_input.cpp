// SPDX-License-Identifier: MIT
#include "byte_input.h"

#include "virtual_keys.h"

namespace {

/// Fetches the next chunk once the buffer is used up. Answers false at the end of the stream.
bool Refill(ByteInput& Input) {
    if (Input.Ended) {
        return false;
    }
    Input.Start = 0;
    Input.End = Input.Source(Input.Buffer.data(), Input.Buffer.size());
    Input.Ended = Input.End == 0;
    return !Input.Ended;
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
    Key = FinishDecoding(Input.Decoder);
    return Key != NoKey;
}

bool NextKeyPress(ByteInput& Input, ConsoleEvent& Event) {
    std::uint16_t Key = NoKey;
    if (!NextKey(Input, Key)) {
        return false;
    }
    Event = ConsoleEvent{true, true, Key};
    return true;
}

void SkipLine(ByteInput& Input) {
    do {
        while (Input.Start < Input.End) {
            if (Input.Buffer[Input.Start++] == '\n') {
                return;
            }
        }
    } while (Refill(Input));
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
    } while (Refill(Input));
}
