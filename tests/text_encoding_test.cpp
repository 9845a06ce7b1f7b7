// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cstdlib>
#include <initializer_list>
#include <ios>
#include <string>
#include <vector>

#include "text_encoding_posix.h"

namespace {

std::string Encode(char16_t Unit, OutputCharset Charset) {
    std::array<char, MaxCharacterBytes> Out{};
    return {Out.data(), EncodeCharacter(Unit, Charset, Out.data())};
}

/// Sets the locale variables for the test and puts back the plain C locale afterwards.
class LocaleTest : public testing::Test {
  protected:
    void TearDown() override {
        EXPECT_EQ(unsetenv("LC_ALL"), 0);
        EXPECT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    }
};

struct Utf8Case {
    char16_t Unit;
    std::string Bytes;
};

// The first and last character of each length of UTF-8, and the surrogates on either side of
// the gap they leave among the three-byte characters.
std::vector<Utf8Case> Utf8Cases() {
    return {
        {0x0000, std::string(1, '\0')},
        {u'S', "S"},
        {0x007F, "\x7F"},
        {0x0080, "\xC2\x80"},
        {0x00E9, "\xC3\xA9"},
        {0x07FF, "\xDF\xBF"},
        {0x0800, "\xE0\xA0\x80"},
        {0x2503, "\xE2\x94\x83"},
        {0xD7FF, "\xED\x9F\xBF"},
        {0xD800, "?"},
        {0xDBFF, "?"},
        {0xDC00, "?"},
        {0xDFFF, "?"},
        {0xE000, "\xEE\x80\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
    };
}

} // namespace

TEST(EncodeCharacter, WritesUtf8AndAQuestionMarkForASurrogate) {
    for (const Utf8Case& Case : Utf8Cases()) {
        EXPECT_EQ(Encode(Case.Unit, OutputCharset::Utf8), Case.Bytes)
            << "U+" << std::hex << static_cast<int>(Case.Unit);
    }
}

TEST(EncodeCharacter, WritesAQuestionMarkForWhatTheLocaleLacks) {
    // Plain ASCII as a locale's own character set.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
    EXPECT_EQ(Encode(u'\u2503', OutputCharset::Locale), "?");
    EXPECT_EQ(Encode(0xD800, OutputCharset::Locale), "?");
    EXPECT_EQ(Encode(u'=', OutputCharset::Locale), "=");
}

TEST_F(LocaleTest, CountsThePlainLocaleAndUtf8LocalesAsUtf8) {
    for (const char* Name : {"C", "POSIX", "C.UTF-8", "no_SUCH.locale"}) {
        setenv("LC_ALL", Name, 1);
        EXPECT_EQ(ChooseOutputCharset(), OutputCharset::Utf8) << Name;
    }
}
