// SPDX-License-Identifier: MIT
#include "key_decoder.h"

#include "virtual_keys.h"

namespace {

constexpr unsigned char Esc = 0x1B;
constexpr unsigned char CtrlQ = 0x11;

// The byte ranges of a control sequence: parameter bytes, intermediate bytes and final bytes.
// An SS3 sequence ends with any printable byte.
constexpr unsigned char FirstParameter = 0x30;
constexpr unsigned char LastParameter = 0x3F;
constexpr unsigned char FirstIntermediate = 0x20;
constexpr unsigned char LastIntermediate = 0x2F;
constexpr unsigned char FirstFinal = 0x40;
constexpr unsigned char LastFinal = 0x7E;
constexpr unsigned char FirstPrintable = 0x20;
constexpr unsigned char LastPrintable = 0x7E;

bool InRange(unsigned char Byte, unsigned char Low, unsigned char High) {
    return Byte >= Low && Byte <= High;
}

bool IsParameter(unsigned char Byte) {
    return InRange(Byte, FirstParameter, LastParameter);
}

bool IsIntermediate(unsigned char Byte) {
    return InRange(Byte, FirstIntermediate, LastIntermediate);
}

bool IsFinal(unsigned char Byte) {
    return InRange(Byte, FirstFinal, LastFinal);
}

/// The key of a byte that stands on its own: Q (q, Q, Ctrl+Q) or Enter. Every other byte makes
/// no key, as the game passes over every other key; above all, punctuation must not make its
/// own number, which would be taken for another key ('%' is 37, the left arrow's code).
std::uint16_t KeyOfByte(unsigned char Byte) {
    switch (Byte) {
    case 'q':
    case 'Q':
    case CtrlQ:
        return VkQ;
    case '\n':
    case '\r':
        return VkReturn;
    default:
        return NoKey;
    }
}

/// The arrow key that a final byte names, or NoKey.
std::uint16_t ArrowOfFinal(unsigned char Final) {
    switch (Final) {
    case 'A':
        return VkUp;
    case 'B':
        return VkDown;
    case 'C':
        return VkRight;
    case 'D':
        return VkLeft;
    default:
        return NoKey;
    }
}

std::uint16_t Complete(KeyDecoder& Decoder, std::uint16_t Key) {
    Decoder.State = DecoderState::Ground;
    return Key;
}

std::uint16_t DecodeInGround(KeyDecoder& Decoder, unsigned char Byte) {
    if (Byte == Esc) {
        Decoder.State = DecoderState::Escape;
        return NoKey;
    }
    return KeyOfByte(Byte);
}

/// A byte that cannot go on with the sequence: the sequence is given up unfinished and the byte
/// counts on its own.
std::uint16_t Abandon(KeyDecoder& Decoder, unsigned char Byte) {
    Decoder.State = DecoderState::Ground;
    return DecodeInGround(Decoder, Byte);
}

std::uint16_t DecodeAfterEscape(KeyDecoder& Decoder, unsigned char Byte) {
    switch (Byte) {
    case '[':
        Decoder.State = DecoderState::CsiParameters;
        Decoder.ArrowParameters = true;
        return NoKey;
    case 'O':
        Decoder.State = DecoderState::Ss3;
        return NoKey;
    case Esc: // the first ESC was the Escape key; the second may start a sequence
        return VkEscape;
    default: // Alt with a key: the modifier is not looked at
        return Complete(Decoder, KeyOfByte(Byte));
    }
}

std::uint16_t DecodeCsiParameter(KeyDecoder& Decoder, unsigned char Byte) {
    if (IsParameter(Byte)) {
        if (!InRange(Byte, '0', '9') && Byte != ';') {
            Decoder.ArrowParameters = false;
        }
        return NoKey;
    }
    if (IsIntermediate(Byte)) {
        Decoder.State = DecoderState::CsiIntermediates;
        return NoKey;
    }
    if (IsFinal(Byte)) {
        return Complete(Decoder, Decoder.ArrowParameters ? ArrowOfFinal(Byte) : NoKey);
    }
    return Abandon(Decoder, Byte);
}

std::uint16_t DecodeCsiIntermediate(KeyDecoder& Decoder, unsigned char Byte) {
    if (IsIntermediate(Byte)) {
        return NoKey;
    }
    if (IsParameter(Byte)) { // out of order: the sequence is malformed, skip to its end
        Decoder.State = DecoderState::CsiIgnore;
        return NoKey;
    }
    if (IsFinal(Byte)) {
        return Complete(Decoder, NoKey);
    }
    return Abandon(Decoder, Byte);
}

std::uint16_t DecodeCsiIgnored(KeyDecoder& Decoder, unsigned char Byte) {
    if (IsParameter(Byte) || IsIntermediate(Byte)) {
        return NoKey;
    }
    if (IsFinal(Byte)) {
        return Complete(Decoder, NoKey);
    }
    return Abandon(Decoder, Byte);
}

std::uint16_t DecodeSs3(KeyDecoder& Decoder, unsigned char Byte) {
    if (InRange(Byte, FirstPrintable, LastPrintable)) {
        return Complete(Decoder, ArrowOfFinal(Byte));
    }
    return Abandon(Decoder, Byte);
}

} // namespace

std::uint16_t DecodeByte(KeyDecoder& Decoder, unsigned char Byte) {
    switch (Decoder.State) {
    case DecoderState::Ground:
        return DecodeInGround(Decoder, Byte);
    case DecoderState::Escape:
        return DecodeAfterEscape(Decoder, Byte);
    case DecoderState::CsiParameters:
        return DecodeCsiParameter(Decoder, Byte);
    case DecoderState::CsiIntermediates:
        return DecodeCsiIntermediate(Decoder, Byte);
    case DecoderState::CsiIgnore:
        return DecodeCsiIgnored(Decoder, Byte);
    case DecoderState::Ss3:
        return DecodeSs3(Decoder, Byte);
    }
    return NoKey;
}

std::uint16_t FinishDecoding(KeyDecoder& Decoder) {
    const bool LoneEscape = Decoder.State == DecoderState::Escape;
    Decoder.State = DecoderState::Ground;
    return LoneEscape ? VkEscape : NoKey;
}
