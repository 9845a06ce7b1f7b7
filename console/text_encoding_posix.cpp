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

std::size_t EncodeUtf8(char16_t Unit, char* Out) {
    if (Unit < 0x80) {
        Out[0] = static_cast<char>(Unit);
        return 1;
    }
    if (Unit < 0x800) {
        Out[0] = static_cast<char>(0xC0 | (Unit >> 6));
        Out[1] = static_cast<char>(0x80 | (Unit & 0x3F));
        return 2;
    }
    Out[0] = static_cast<char>(0xE0 | (Unit >> 12));
    Out[1] = static_cast<char>(0x80 | ((Unit >> 6) & 0x3F));
    Out[2] = static_cast<char>(0x80 | (Unit & 0x3F));
    return 3;
}

std::size_t EncodeInLocale(char16_t Unit, char* Out) {
    std::mbstate_t State{};
    const std::size_t Count = std::wcrtomb(Out, static_cast<wchar_t>(Unit), &State);
    if (Count == static_cast<std::size_t>(-1)) {
        Out[0] = '?';
        return 1;
    }
    return Count;
}

bool IsSurrogate(char16_t Unit) {
    return Unit >= 0xD800 && Unit <= 0xDFFF;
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

std::size_t EncodeCharacter(char16_t Unit, OutputCharset Charset, char* Out) {
    if (IsSurrogate(Unit)) {
        Out[0] = '?';
        return 1;
    }
    return Charset == OutputCharset::Utf8 ? EncodeUtf8(Unit, Out) : EncodeInLocale(Unit, Out);
}
