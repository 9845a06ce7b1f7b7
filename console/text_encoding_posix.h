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

/// Writes the bytes of Character in Charset to Out and answers how many. A character that the
/// charset lacks becomes '?'.
std::size_t EncodeCharacter(char32_t Character, OutputCharset Charset, char* Out);
