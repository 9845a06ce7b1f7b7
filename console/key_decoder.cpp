// SPDX-License-Identifier: MIT
#include "key_decoder.h"

#include <cwchar>

#include "virtual_keys.h"

namespace {

constexpr unsigned char Esc = 0x1B;
constexpr unsigned char CtrlQ = 0x11;
/// rxvt's mark of Shift at the end of an editing or function key.
constexpr unsigned char RxvtShift = '$';

// Where ECMA-48's classes of bytes in a sequence begin: intermediate bytes, then parameter
// bytes, then final bytes up to LastFinal. Each edge is stated once.
constexpr unsigned char FirstIntermediate = 0x20;
constexpr unsigned char FirstParameter = 0x30;
constexpr unsigned char FirstFinal = 0x40;
constexpr unsigned char LastFinal = 0x7E;

/// The first byte beyond ASCII: from here on a byte starts a character of the locale's set.
constexpr unsigned char FirstBeyondAscii = 0x80;
/// The final byte that, right after ESC [, starts a mouse report, and the bytes that follow it.
constexpr unsigned char MouseReportFinal = 'M';
constexpr std::uint8_t MouseReportBytes = 3;
/// What mbrlen answers for bytes that are no character, and for the start of one.
constexpr std::size_t NoCharacter = static_cast<std::size_t>(-1);
constexpr std::size_t CharacterGoesOn = static_cast<std::size_t>(-2);

/// The part a byte can take in an escape sequence; Outside for every byte that can take none.
enum class ByteClass : std::uint8_t { Outside, Intermediate, Parameter, Final };

ByteClass ClassOf(unsigned char Byte) {
    if (Byte < FirstIntermediate || Byte > LastFinal) {
        return ByteClass::Outside;
    }
    if (Byte < FirstParameter) {
        return ByteClass::Intermediate;
    }
    if (Byte < FirstFinal) {
        return ByteClass::Parameter;
    }
    return ByteClass::Final;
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

/// The arrow key that a final byte names as most terminals send them: A..D; or NoKey.
std::uint16_t ArrowOfCapital(unsigned char Final) {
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

/// The arrow key that a final byte names as rxvt sends them with Shift (after ESC [) or Ctrl
/// (after ESC O): a..d; or NoKey.
std::uint16_t ArrowOfSmallLetter(unsigned char Final) {
    // Only a..d land on A..D; every other byte lands on a byte that is no arrow's.
    return ArrowOfCapital(static_cast<unsigned char>(Final - 'a' + 'A'));
}

/// The key of a sequence that ends with Final. Modifiers come as number parameters with the
/// capital letters only; rxvt's small letters carry none.
std::uint16_t KeyOfFinal(const KeyDecoder& Decoder, unsigned char Final) {
    switch (Decoder.Parameters) {
    case SequenceParameters::None: {
        const std::uint16_t Arrow = ArrowOfCapital(Final);
        return Arrow != NoKey ? Arrow : ArrowOfSmallLetter(Final);
    }
    case SequenceParameters::Numbers:
        return ArrowOfCapital(Final);
    case SequenceParameters::Other:
        return NoKey;
    }
    return NoKey;
}

std::uint16_t Complete(KeyDecoder& Decoder, std::uint16_t Key) {
    Decoder.State = DecoderState::Ground;
    return Key;
}

/// How the locale's character set takes Byte after what State holds: NoCharacter,
/// CharacterGoesOn, or the character is complete. State is left undefined after NoCharacter.
std::size_t TakeCharacterByte(std::mbstate_t& State, unsigned char Byte) {
    const char Char = static_cast<char>(Byte);
    return std::mbrlen(&Char, 1, &State);
}

/// A byte beyond ASCII, between keys: the first of a character, which may be all of it, or no
/// character at all in the locale's set.
void StartCharacter(KeyDecoder& Decoder, unsigned char Byte) {
    Decoder.CharacterState = std::mbstate_t{};
    const bool GoesOn = TakeCharacterByte(Decoder.CharacterState, Byte) == CharacterGoesOn;
    Decoder.State = GoesOn ? DecoderState::Character : DecoderState::Ground;
}

/// Whether Byte can go on with the character begun, as its next byte or its last.
bool GoesOnWithCharacter(const KeyDecoder& Decoder, unsigned char Byte) {
    std::mbstate_t State = Decoder.CharacterState;
    return TakeCharacterByte(State, Byte) != NoCharacter;
}

std::uint16_t DecodeCharacterByte(KeyDecoder& Decoder, unsigned char Byte) {
    if (TakeCharacterByte(Decoder.CharacterState, Byte) != CharacterGoesOn) {
        Decoder.State = DecoderState::Ground;
    }
    return NoKey;
}

/// A byte of a mouse report, raw: any from 0x20 on.
std::uint16_t DecodeMouseByte(KeyDecoder& Decoder) {
    if (--Decoder.MouseBytesLeft == 0) {
        Decoder.State = DecoderState::Ground;
    }
    return NoKey;
}

/// A byte between keys, or one that abandons the sequence it came into. A lone ESC given up
/// for another ESC was the Escape key; given up for any other byte, it was Alt with that byte,
/// whose key is its own.
std::uint16_t DecodeOnItsOwn(KeyDecoder& Decoder, unsigned char Byte) {
    const bool AfterLoneEscape = Decoder.State == DecoderState::Escape;
    if (Byte == Esc) {
        Decoder.State = DecoderState::Escape;
        Decoder.Parameters = SequenceParameters::None;
        return AfterLoneEscape ? VkEscape : NoKey;
    }
    if (Byte >= FirstBeyondAscii) {
        StartCharacter(Decoder, Byte);
        return NoKey;
    }
    return Complete(Decoder, KeyOfByte(Byte));
}

/// Takes a parameter byte into the sequence's parameters. Above the digits come ':', ';' and
/// '<' to '?': of those, only the separator ';' is sent with an arrow.
void AddParameter(KeyDecoder& Decoder, unsigned char Byte) {
    Decoder.State = DecoderState::CsiParameters;
    if (Byte > '9' && Byte != ';') {
        Decoder.Parameters = SequenceParameters::Other;
    } else if (Decoder.Parameters == SequenceParameters::None) {
        Decoder.Parameters = SequenceParameters::Numbers;
    }
}

// The routines below see only bytes that go on with a sequence: intermediate, parameter and
// final bytes. DecodeByte has taken every other byte on its own.

std::uint16_t DecodeAfterEscape(KeyDecoder& Decoder, unsigned char Byte) {
    switch (Byte) {
    case '[':
        Decoder.State = DecoderState::CsiParameters;
        return NoKey;
    case 'O':
        Decoder.State = DecoderState::Ss3;
        return NoKey;
    default: // Alt with a key: the modifier is not looked at
        return Complete(Decoder, KeyOfByte(Byte));
    }
}

std::uint16_t DecodeCsiParameter(KeyDecoder& Decoder, unsigned char Byte) {
    // Only ESC [ M itself, with no parameters, starts a mouse report: ESC [ 1 M is another
    // sequence, and so is ESC O M (the keypad's Enter), whose decoding is DecodeSs3's.
    if (Byte == MouseReportFinal && Decoder.Parameters == SequenceParameters::None) {
        Decoder.State = DecoderState::MouseReport;
        Decoder.MouseBytesLeft = MouseReportBytes;
        return NoKey;
    }
    const ByteClass Class = ClassOf(Byte);
    if (Class == ByteClass::Parameter) {
        AddParameter(Decoder, Byte);
        return NoKey;
    }
    if (Class == ByteClass::Final) {
        return Complete(Decoder, KeyOfFinal(Decoder, Byte));
    }
    if (Byte == RxvtShift && Decoder.Parameters == SequenceParameters::Numbers) {
        return Complete(Decoder, NoKey);
    }
    Decoder.State = DecoderState::CsiIntermediates;
    return NoKey;
}

/// After an intermediate byte only the final byte is to come. A parameter byte there makes the
/// sequence malformed, but it still ends at its final byte, and so no byte of it counts as a
/// key.
std::uint16_t DecodeCsiIntermediate(KeyDecoder& Decoder, unsigned char Byte) {
    if (ClassOf(Byte) == ByteClass::Final) {
        return Complete(Decoder, NoKey);
    }
    return NoKey;
}

/// SS3 takes one byte, unless parameters follow it as they follow a CSI.
std::uint16_t DecodeSs3(KeyDecoder& Decoder, unsigned char Byte) {
    if (ClassOf(Byte) == ByteClass::Parameter) {
        AddParameter(Decoder, Byte);
        return NoKey;
    }
    return Complete(Decoder, KeyOfFinal(Decoder, Byte));
}

} // namespace

bool CountsOnItsOwn(const KeyDecoder& Decoder, unsigned char Byte) {
    switch (Decoder.State) {
    case DecoderState::Ground:
        return true;
    case DecoderState::MouseReport:
        return Byte < FirstIntermediate;
    case DecoderState::Character:
        return !GoesOnWithCharacter(Decoder, Byte);
    case DecoderState::Escape:
    case DecoderState::CsiParameters:
    case DecoderState::CsiIntermediates:
    case DecoderState::Ss3:
        break;
    }
    return ClassOf(Byte) == ByteClass::Outside;
}

std::uint16_t DecodeByte(KeyDecoder& Decoder, unsigned char Byte) {
    if (CountsOnItsOwn(Decoder, Byte)) {
        return DecodeOnItsOwn(Decoder, Byte);
    }
    switch (Decoder.State) {
    case DecoderState::Ground: // taken on its own above
        break;
    case DecoderState::Escape:
        return DecodeAfterEscape(Decoder, Byte);
    case DecoderState::CsiParameters:
        return DecodeCsiParameter(Decoder, Byte);
    case DecoderState::CsiIntermediates:
        return DecodeCsiIntermediate(Decoder, Byte);
    case DecoderState::Ss3:
        return DecodeSs3(Decoder, Byte);
    case DecoderState::MouseReport:
        return DecodeMouseByte(Decoder);
    case DecoderState::Character:
        return DecodeCharacterByte(Decoder, Byte);
    }
    return NoKey;
}

std::uint16_t FinishDecoding(KeyDecoder& Decoder) {
    const bool LoneEscape = Decoder.State == DecoderState::Escape;
    Decoder.State = DecoderState::Ground;
    return LoneEscape ? VkEscape : NoKey;
}
