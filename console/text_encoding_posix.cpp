// SPDX-License-Identifier: MIT
#include "text_encoding_posix.h"

#include <clocale>
#include <cstring>
#include <cwchar>
#include <string_view>

#include <langinfo.h>

namespace {

bool IsUtf8Name(std::string_view Codeset) {
    return Codeset == "UTF-8" || Codeset == "utf-8" || Codeset == "UTF8" || Codeset == "utf8";
}

std::size_t EncodeUtf8(char32_t Character, char* Out) {
    if (Character < 0x80) {
        Out[0] = static_cast<char>(Character);
        return 1;
    }
    if (Character < 0x800) {
        Out[0] = static_cast<char>(0xC0 | (Character >> 6));
        Out[1] = static_cast<char>(0x80 | (Character & 0x3F));
        return 2;
    }
    if (Character < 0x10000) {
        Out[0] = static_cast<char>(0xE0 | (Character >> 12));
        Out[1] = static_cast<char>(0x80 | ((Character >> 6) & 0x3F));
        Out[2] = static_cast<char>(0x80 | (Character & 0x3F));
        return 3;
    }
    Out[0] = static_cast<char>(0xF0 | (Character >> 18));
    Out[1] = static_cast<char>(0x80 | ((Character >> 12) & 0x3F));
    Out[2] = static_cast<char>(0x80 | ((Character >> 6) & 0x3F));
    Out[3] = static_cast<char>(0x80 | (Character & 0x3F));
    return 4;
}

std::size_t EncodeInLocale(char32_t Character, char* Out) {
    std::mbstate_t State{};
    const std::size_t Count = std::wcrtomb(Out, static_cast<wchar_t>(Character), &State);
    if (Count == static_cast<std::size_t>(-1)) {
        Out[0] = '?';
        return 1;
    }
    return Count;
}

bool IsSurrogate(char32_t Character) {
    return Character >= 0xD800 && Character <= 0xDFFF;
}

} // namespace

OutputCharset ChooseOutputCharset() {
    const char* Name = std::setlocale(LC_CTYPE, "");
    // A locale that cannot be set leaves the plain C locale in effect.
    if (Name == nullptr || std::strcmp(Name, "C") == 0 || std::strcmp(Name, "POSIX") == 0) {
        return OutputCharset::Utf8;
    }
    return IsUtf8Name(nl_langinfo(CODESET)) ? OutputCharset::Utf8 : OutputCharset::Locale;
}

std::size_t EncodeCharacter(char32_t Character, OutputCharset Charset, char* Out) {
    if (Character > 0x10FFFF || IsSurrogate(Character)) {
        Out[0] = '?';
        return 1;
    }
    return Charset == OutputCharset::Utf8 ? EncodeUtf8(Character, Out)
                                          : EncodeInLocale(Character, Out);
}
