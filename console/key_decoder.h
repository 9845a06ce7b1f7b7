// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// Turns the bytes a terminal sends for key presses into virtual-key codes, one byte at a time,
// so that an escape sequence split across reads decodes the same as one read whole, and a
// sequence of any length needs no room to be kept in.
//
// Plain bytes: q, Q and Ctrl+Q give the Q key, line feed and carriage return the Enter key.
// Every other byte gives no key, since the game passes over every other key. Above all,
// punctuation must not give its own number, which would be taken for another key ('%' is 37,
// the left arrow's code).
//
// Escape sequences: CSI (ESC [, parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F, a
// final byte 0x40-0x7E) and SS3 (ESC O and one byte) are consumed whole. ESC [ A..D and
// ESC O A..D are the arrow keys, with or without modifier parameters (ESC [ 1 ; 2 C is
// Shift+Right); every other sequence gives no key. ESC before any other byte is Alt with that
// byte's key. A byte that cannot continue a sequence (a control byte or a non-ASCII one) ends
// it unfinished; it is then decoded on its own.

/// Where the decoder stands: between keys, or inside an escape sequence.
enum class DecoderState : std::uint8_t {
    Ground,
    Escape,
    CsiParameters,
    CsiIntermediates,
    CsiIgnore,
    Ss3,
};

struct KeyDecoder {
    DecoderState State = DecoderState::Ground;
    /// Whether the parameters of the CSI sequence so far are only digits and ';', as an arrow
    /// key with modifiers sends them.
    bool ArrowParameters = true;
};

/// What DecodeByte and FinishDecoding answer when the bytes so far complete no key.
inline constexpr std::uint16_t NoKey = 0;

/// Feeds one byte to the decoder; answers the virtual-key code of the key it completes, or
/// NoKey.
std::uint16_t DecodeByte(KeyDecoder& Decoder, unsigned char Byte);

/// Ends the input: a lone ESC still waiting is the Escape key, an unfinished sequence is
/// dropped. The decoder is then back between keys.
std::uint16_t FinishDecoding(KeyDecoder& Decoder);
