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

// UTF-8: a unit below 0x80 is one byte as it is. Above, a leading byte marks how many bytes
// follow and holds the top bits; each continuation byte holds six more.
constexpr char16_t FirstOfTwoBytes = 0x80;
constexpr char16_t FirstOfThreeBytes = 0x800;
constexpr unsigned LeadOfTwo = 0xC0;
constexpr unsigned LeadOfThree = 0xE0;
constexpr unsigned ContinuationMark = 0x80;
constexpr unsigned ContinuationBits = 6;
constexpr unsigned ContinuationMask = 0x3F;

char ContinuationByte(unsigned Bits) {
    return static_cast<char>(ContinuationMark | (Bits & ContinuationMask));
}

std::size_t EncodeUtf8(char16_t Unit, char* Out) {
    if (Unit < FirstOfTwoBytes) {
        Out[0] = static_cast<char>(Unit);
        return 1;
    }
    if (Unit < FirstOfThreeBytes) {
        Out[0] = static_cast<char>(LeadOfTwo | (Unit >> ContinuationBits));
        Out[1] = ContinuationByte(Unit);
        return 2;
    }
    Out[0] = static_cast<char>(LeadOfThree | (Unit >> (2 * ContinuationBits)));
    Out[1] = ContinuationByte(Unit >> ContinuationBits);
    Out[2] = ContinuationByte(Unit);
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

/// The units that are halves of a character beyond the Basic Multilingual Plane.
constexpr char16_t FirstSurrogate = 0xD800;
constexpr char16_t LastSurrogate = 0xDFFF;

bool IsSurrogate(char16_t Unit) {
    return Unit >= FirstSurrogate && Unit <= LastSurrogate;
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
