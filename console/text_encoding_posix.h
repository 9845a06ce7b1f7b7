// SPDX-License-Identifier: MIT
#pragma once

#include <climits>
#include <cstddef>

/// How characters become bytes on their way out.
enum class OutputCharset {
    Utf8,
    /// The multibyte character set of the locale in effect.
    Locale,
};

/// Takes the locale for character types from the environment (LC_ALL, LC_CTYPE, LANG) and
/// answers how to write text in it. The plain C or POSIX locale counts as UTF-8, as terminals
/// that run with it today expect.
OutputCharset ChooseOutputCharset();

/// The most bytes that EncodeCharacter writes.
inline constexpr std::size_t MaxCharacterBytes = MB_LEN_MAX;

/// Writes the bytes of the character Unit in Charset to Out and answers how many. A character
/// that the charset lacks becomes '?'. The program's texts hold characters of the Basic
/// Multilingual Plane only, one UTF-16 unit each; a surrogate, half of a character beyond it,
/// becomes '?' too.
std::size_t EncodeCharacter(char16_t Unit, OutputCharset Charset, char* Out);
