// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "text_encoding_posix.h"

namespace {

std::string Encode(char32_t Character, OutputCharset Charset) {
    char Out[MaxCharacterBytes];
    return std::string(Out, EncodeCharacter(Character, Charset, Out));
}

/// Sets the locale variables for the test and puts back the plain C locale afterwards.
class LocaleTest : public testing::Test {
  protected:
    void TearDown() override {
        unsetenv("LC_ALL");
        std::setlocale(LC_ALL, "C");
    }
};

} // namespace

TEST(EncodeCharacter, WritesUtf8) {
    EXPECT_EQ(Encode(U'S', OutputCharset::Utf8), "S");
    EXPECT_EQ(Encode(U'\u00E9', OutputCharset::Utf8), "\xC3\xA9");
    EXPECT_EQ(Encode(U'\u250F', OutputCharset::Utf8), "\xE2\x94\x8F");
    EXPECT_EQ(Encode(U'\U0001F600', OutputCharset::Utf8), "\xF0\x9F\x98\x80");
}

TEST(EncodeCharacter, WritesAQuestionMarkForWhatCannotBeWritten) {
    EXPECT_EQ(Encode(0xD800, OutputCharset::Utf8), "?") << "a lone surrogate";
    EXPECT_EQ(Encode(0x110000, OutputCharset::Utf8), "?");
    std::setlocale(LC_CTYPE, "C"); // plain ASCII as a locale's own character set
    EXPECT_EQ(Encode(U'\u2503', OutputCharset::Locale), "?");
    EXPECT_EQ(Encode(U'=', OutputCharset::Locale), "=");
}

TEST_F(LocaleTest, CountsThePlainLocaleAndUtf8LocalesAsUtf8) {
    for (const char* Name : {"C", "POSIX", "C.UTF-8", "no_SUCH.locale"}) {
        setenv("LC_ALL", Name, 1);
        EXPECT_EQ(ChooseOutputCharset(), OutputCharset::Utf8) << Name;
    }
}
