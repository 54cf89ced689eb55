// The instances' text converters: UTF-8 both ways whatever the process's locale, null
// as empty text, four-byte sequences whole, bad input replaced and never logged.
#include <gtest/gtest.h>

#include <string>

#include "plugin/text_converters.h"
#include "toolkit_test_support.h"

namespace {

TEST(TextConverters, ConvertUtf8BothWays)
{
    struct Case {
        const char* utf8;
        const wchar_t* wide;
    };
    const Case cases[] = {
        {"", L""},
        {"plain ASCII", L"plain ASCII"},
        {"\xC3\xA9t\xC3\xA9", L"\u00E9t\u00E9"},
        {"\xE2\x82\xAC 5", L"\u20AC 5"},
        {"\xF0\x9F\x98\x80!", L"\U0001F600!"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8char2wstring(c.utf8), c.wide) << c.utf8;
        EXPECT_EQ(char2wstring(c.utf8), c.wide) << c.utf8;
        EXPECT_EQ(wchar2utf8string(c.wide), c.utf8) << c.utf8;
        EXPECT_EQ(wchar2string(c.wide), c.utf8) << c.utf8;
    }
    EXPECT_EQ(utf8char2wstring(nullptr), L"");
    EXPECT_EQ(char2wstring(nullptr), L"");
    EXPECT_EQ(wchar2utf8string(nullptr), "");
    EXPECT_EQ(wchar2string(nullptr), "");
}

TEST(TextConverters, ReplaceWhatIsNotUnicodeAndLogNoText)
{
    toolkit_test::LogHome home;
    // A lone continuation byte, a cut sequence and an overlong slash.
    EXPECT_EQ(char2wstring("a\x80secret\xE2\x82 \xC0\xAF"), L"a\uFFFDsecret\uFFFD \uFFFD\uFFFD");
    // The platform's decoder keeps such bytes as characters of their own value.
    EXPECT_EQ(utf8char2wstring("a\x80"), L"a\u0080");
    const wchar_t notScalar[] = {L'x', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000), 0};
    EXPECT_EQ(wchar2string(notScalar), "x\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_TRUE(home.logContains("bytes that are not UTF-8 replaced")) << home.logText();
    EXPECT_TRUE(home.logContains("2 characters that are not Unicode replaced")) << home.logText();
    EXPECT_FALSE(home.logContains("secret"));
}

}  // namespace
