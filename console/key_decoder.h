// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <cwchar>

// Turns the bytes a terminal sends for key presses into virtual-key codes, one byte at a time,
// so that an escape sequence split across reads decodes the same as one read whole, and a
// sequence of any length needs no room to be kept in.
//
// Plain bytes: q, Q and Ctrl+Q give the Q key, line feed and carriage return the Enter key.
// Every other byte gives no key, since the game passes over every other key. Above all,
// punctuation must not give its own number, which would be taken for another key ('%' is 37,
// the left arrow's code).
//
// Characters beyond ASCII are read in the character set of the C library's locale for
// character types (LC_CTYPE, which the program takes from the environment): a byte from 0x80
// on starts a character, whose bytes the C library's mbrlen tells, and the whole character is
// one key that gives nothing. In the double-byte sets of East Asian locales (Big5, GBK,
// GB18030, Shift-JIS) a character's second byte may be an ASCII letter: Big5's A5 71 is one
// character, not a byte and then q. A byte that cannot go on with the character ends it
// unfinished and counts on its own, as it would after half an escape sequence.
//
// Escape sequences are taken apart by ECMA-48's classes of bytes: intermediate bytes 0x20-0x2F,
// parameter bytes 0x30-0x3F, final bytes 0x40-0x7E. Only these go on with a sequence. Any other
// byte (a control byte, DEL, a byte beyond ASCII) abandons the sequence unfinished and counts
// on its own, in every state: Enter, Ctrl+Q and the terminal's end-of-file character keep
// their meaning after a lone ESC or half a sequence.
//
// - CSI (ESC [, parameters, intermediates, a final byte) is consumed whole. ESC [ A..D are the
//   arrow keys, also with modifier parameters (ESC [ 1 ; 2 C is Shift+Right, as xterm sends it).
// - SS3 (ESC O and one byte): ESC O A..D are the arrow keys. Followed by parameter bytes, ESC O
//   is read on to its final byte like a CSI: ESC O 1 ; 2 D is Shift+Left, and ESC O 5 Q
//   (Ctrl+F2 on Konsole) is no key, its Q included.
// - rxvt's modified arrows: ESC [ a..d (Shift) and ESC O a..d (Ctrl) are Up, Down, Right and
//   Left. Its Alt puts an ESC before a key's sequence: ESC ESC [ a is the Escape key, then Up.
// - rxvt ends its shifted editing and function keys with '$' where others send '~' (ESC [ 2 3 $
//   is Shift+F11). ECMA-48 makes '$' an intermediate byte, but after digit parameters it ends
//   the sequence here, so that the key after it decodes on its own.
// - xterm's mouse report of the X10 form, which a terminal sends only where a program turned
//   mouse reporting on and left it on, is ESC [ M and three bytes of any value from 0x20 on
//   (button, column, row): it is read whole and gives no key, though its bytes may be q or Q.
//   These three bytes are raw, not characters of the locale. A control byte among them cannot
//   be part of a report: it ends the report unfinished and counts on its own.
// - ESC before a printable byte is Alt with that byte's key; ESC before ESC was the Escape key.
// Every other sequence gives no key.

/// Where the decoder stands: between keys, or inside an escape sequence, a mouse report or a
/// character.
enum class DecoderState : std::uint8_t {
    Ground,
    Escape,
    /// In a CSI, or in an SS3 that has parameters.
    CsiParameters,
    /// After an intermediate byte: the final byte is to come.
    CsiIntermediates,
    /// Just after ESC O.
    Ss3,
    /// Inside a mouse report: MouseBytesLeft of its bytes are to come.
    MouseReport,
    /// Inside a multibyte character of the locale: CharacterState holds what came of it.
    Character,
};

/// What the parameter bytes of the current sequence have been so far.
enum class SequenceParameters : std::uint8_t {
    None,
    /// Digits and ';' only, as an arrow key with modifiers sends them.
    Numbers,
    /// Some other parameter byte: no key sends it.
    Other,
};

struct KeyDecoder {
    DecoderState State = DecoderState::Ground;
    SequenceParameters Parameters = SequenceParameters::None;
    std::uint8_t MouseBytesLeft = 0;
    std::mbstate_t CharacterState{};
};

/// What DecodeByte and FinishDecoding answer when the bytes so far complete no key.
inline constexpr std::uint16_t NoKey = 0;

/// Feeds one byte to the decoder; answers the virtual-key code of the key it completes, or
/// NoKey.
std::uint16_t DecodeByte(KeyDecoder& Decoder, unsigned char Byte);

/// Whether Byte, fed to the decoder next, counts on its own rather than as part of an escape
/// sequence: between keys every byte does, inside a sequence every byte that cannot go on with
/// it. The decoder gives no key for most of them; a caller that gives a byte a meaning of its
/// own (the end-of-file character) asks this first.
bool CountsOnItsOwn(const KeyDecoder& Decoder, unsigned char Byte);

/// Ends the input: a lone ESC still waiting is the Escape key, an unfinished sequence is
/// dropped. The decoder is then back between keys.
std::uint16_t FinishDecoding(KeyDecoder& Decoder);
