/*
 * Tests the text encoders and decoders. UTF-8 decoding keeps every invalid byte as the code point
 * of equal value and reports that the input was invalid. URL escapes carry UTF-8 bytes, and XML,
 * HTML and C escapes are covered, as are hex text and code-page conversion. Buffer forms report
 * the size they need, and allocating forms are read through the N and W helpers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/text/str_encode.h"
#include "platform/text/str_lib.h"
#include "str_test_support.h"

namespace {

// The allocating decoder and the buffer form must give the same characters. Only the buffer form
// reports validity: an overlong C0 AF still decodes, to U+00C0 U+00AF, but returns false.
TEST(Utf8, DecodesValidSequencesAndFlagsInvalidBytes)
{
    using namespace std::string_literals;
    struct Case {
        std::string bytes;
        std::wstring expected;
        bool valid;
    } cases[] = {
        {"\xC3\xA9", L"\u00E9", true},
        {"\xE2\x82\xAC", L"\u20AC", true},
        {"\xF0\x9F\x98\x80", L"\U0001F600", true},
        {"\xF4\x8F\xBF\xBF", L"\U0010FFFF", true},
        {"\xED\xA0\x80", std::wstring(1, wchar_t(0xD800)), true},  // surrogates round-trip
        {"\xE9", L"\u00E9", false},                                   // lone lead byte stands for itself
        {"\xE9x", L"\u00E9x", false},
        {"\xC0\xAF", L"\u00C0\u00AF", false},                         // overlong '/'
        {"\xE0\x80\xAF", L"\u00E0\u0080\u00AF", false},               // overlong
        {"\xF4\x90\x80\x80", L"\u00F4\u0090\u0080\u0080", false},     // above U+10FFFF
        {"\xF0\x9F\x98", L"\u00F0\u009F\u0098", false},               // cut short
        {"\x80" "abcdefghij", L"\u0080abcdefghij", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(W(StrDecodeUTF8(c.bytes.c_str())), c.expected);
        wchar_t buffer[32];
        size_t length = 0;
        EXPECT_EQ(StrDecodeUTF8(c.bytes.c_str(), buffer, 32, &length), c.valid);
        EXPECT_EQ(std::wstring(buffer, length), c.expected);
    }
    // A null input gives null.
    EXPECT_EQ(StrDecodeUTF8(static_cast<const char*>(nullptr)), nullptr);
}

TEST(Utf8, BufferFormsMeasureAndNeverSplitACharacter)
{
    wchar_t wide[4];
    size_t length = 0;
    EXPECT_TRUE(StrDecodeUTF8("abcdef", wide, 4, &length));
    // Four units hold "abc" and its terminator, while length reports the 7 units the whole text
    // needs. A null buffer of size 0 measures the same way.
    EXPECT_EQ(length, 7u);  // size needed with the terminator
    EXPECT_EQ(std::wstring(wide), L"abc");
    EXPECT_TRUE(StrDecodeUTF8("abcdef", nullptr, 0, &length));
    EXPECT_EQ(length, 7u);

    // Bytes held one per wide character.
    const wchar_t held[] = {0xC3, 0xA9, 0x41, 0};
    // Here wide input holds one byte per element. An element above 0xFF, such as 0x1A9, makes the
    // input invalid.
    EXPECT_TRUE(StrDecodeUTF8(held, wide, 4, &length));
    EXPECT_EQ(std::wstring(wide, length), L"\u00E9A");
    const wchar_t bad[] = {0xC3, 0x1A9, 0};
    EXPECT_FALSE(StrDecodeUTF8(bad, wide, 4, &length));

    char bytes[8];
    // "a" plus the euro sign needs 1 + 3 bytes plus a terminator, 5 in all. With 3 bytes the euro
    // sign is not split, so only "a" is written and 5 is returned. When it fits, the return is the
    // 4 bytes written, without the terminator.
    EXPECT_EQ(StrEncodeUTF8(L"a\u20AC", bytes, 3), 5u);
    EXPECT_STREQ(bytes, "a");
    EXPECT_EQ(StrEncodeUTF8(L"a\u20AC", bytes, 5), 4u);
    EXPECT_STREQ(bytes, "a\xE2\x82\xAC");
    EXPECT_EQ(StrEncodeUTF8(L"\U0001F600", bytes, 4), 5u);
    EXPECT_STREQ(bytes, "");
    EXPECT_EQ(StrEncodeUTF8(L"\U0001F600", nullptr, 0), 5u);
}

TEST(Utf8, EncodesFullCodePoints)
{
    EXPECT_EQ(N(StrEncodeUTF8(L"\u20AC")), "\xE2\x82\xAC");
    EXPECT_EQ(N(StrEncodeUTF8(L"\U0001F600")), "\xF0\x9F\x98\x80");
    const wchar_t beyond[] = {wchar_t(0x110000), wchar_t(-1), 0};
    // Both 0x110000 and wchar_t(-1) lie beyond U+10FFFF, so each becomes U+FFFD (EF BF BD).
    EXPECT_EQ(N(StrEncodeUTF8(beyond)), "\xEF\xBF\xBD\xEF\xBF\xBD");
    // The narrow form decodes first: the stray E9 is taken as U+00E9 and re-encoded as C3 A9.
    EXPECT_EQ(N(StrEncodeUTF8("\xC3\xA9\xE9")), "\xC3\xA9\xC3\xA9");  // invalid byte re-encoded as itself
}

TEST(Url, EncodesUtf8BytesAndDecodesLeniently)
{
    EXPECT_EQ(N(StrEncodeURL(L"a b.c")), "a%20b%2Ec");
    EXPECT_EQ(N(StrEncodeURL(L"\u00E9")), "%C3%A9");
    EXPECT_EQ(N(StrEncodeURL(L"\u0080")), "%C2%80");
    EXPECT_EQ(N(StrEncodeURL(L"\U0001F600")), "%F0%9F%98%80");
    // '+' becomes a space, and a trailing '%' with no hex digits is kept. The length argument
    // limits the input read: 6 bytes of "%C3%A9xyz" cover only the escaped é.
    EXPECT_EQ(W(StrDecodeURL("a+b%41%", 7)), L"a bA%");
    EXPECT_EQ(W(StrDecodeURL("%zz%4", 5)), L"%zz%4");
    EXPECT_EQ(W(StrDecodeURL("%C3%A9xyz", 6)), L"\u00E9");
    EXPECT_EQ(W(StrDecodeURL(L"%F0%9F%98%80+\u00E9", 100)), L"\U0001F600 \u00E9");
    EXPECT_EQ(N(StrURL2UTF8("a%2Fb+c")), "a/b c");
}

// One pass means decoded output is never decoded again: "&amp;quot;" yields "&quot;", not a quote.
// Entity names match in any case, and an unknown or unterminated entity is kept as written.
TEST(Xml, EncodesAndDecodesInOnePass)
{
    EXPECT_EQ(W(StrEncodeXML(L"<a&b>\"'")), L"&lt;a&amp;b&gt;&quot;&apos;");
    struct Case {
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {L"&amp;quot;", L"&quot;"}, {L"&AMP;lt;", L"&lt;"},  {L"&apos;&Quot;", L"'\""},
        {L"&nbsp;", L" "},          {L"&bogus; &amp", L"&bogus; &amp"}, {L"a&lt;&gt;b", L"a<>b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(W(StrDecodeXML(c.text)), c.expected) << c.text;
    for (const wchar_t* text : {L"&amp;quot; &lt;&gt;&apos;", L"<a href=\"x\">'&'</a>", L"&&&;;;"}) {
        wchar_t* encoded = StrEncodeXML(text);
        EXPECT_EQ(W(StrDecodeXML(encoded)), text);
        StrFree(encoded);
    }
    // The HTML form also encodes U+00A0 as &nbsp; and leaves the apostrophe alone.
    EXPECT_EQ(W(StrEncodeHTML(L"\"&<>\u00A0'")), L"&quot;&amp;&lt;&gt;&nbsp;'");
}

TEST(Cpp, EscapesAndUnescapes)
{
    // Control bytes and '<' become \x with two uppercase hex digits, and a byte of 0x80 or above
    // is kept. Decoding turns an unknown escape \q into q, a bad \x into a plain x, and keeps a
    // trailing backslash.
    EXPECT_EQ(N(StrEncodeCPP("\t\x01<\"\\\xE9")), "\\t\\x01\\x3C\\\"\\\\\xE9");
    EXPECT_EQ(N(StrDecodeCPP("\\x41\\n\\q\\xZZ\\")), "A\nqxZZ\\");
    EXPECT_EQ(W(StrDecodeCPP(L"\\t\\x7e\u00E9")), L"\t~\u00E9");
    const wchar_t* text = L"line\r\n\t'quoted' <x> \\ \u20AC";
    wchar_t* encoded = StrEncodeCPP(text);
    EXPECT_EQ(W(StrDecodeCPP(encoded)), text);
    StrFree(encoded);

    char buffer[6];
    EXPECT_EQ(StrEncodeCPP("ab\tc", buffer, sizeof buffer), 5u);
    EXPECT_STREQ(buffer, "ab\\tc");
    // "ab\x01" needs 6 characters plus a terminator, so 7 is returned and only "ab" is written.
    EXPECT_EQ(StrEncodeCPP("ab\x01", buffer, sizeof buffer), 7u);  // the escape does not fit whole
    EXPECT_STREQ(buffer, "ab");
    // With size 0 the decoder only measures: two newlines plus a terminator make 3.
    EXPECT_EQ(StrDecodeCPP("\\n\\n", buffer, 0), 3u);
}

TEST(Hex, FillsTheBufferAndReadsPairs)
{
    BYTE data[16];
    for (int i = 0; i < 16; ++i)
        data[i] = static_cast<BYTE>(i * 17);
    char text[33];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(Hex2Str(data, 16, text, sizeof text), 32u);
    EXPECT_STREQ(text, "00112233445566778899AABBCCDDEEFF");
    // With 32 chars only 15 whole bytes fit (30 digits plus a terminator), so a byte is never
    // written half.
    EXPECT_EQ(Hex2Str(data, 16, text, 32), 30u);
    EXPECT_EQ(std::strlen(text), 30u);

    BYTE out[4] = {};
    EXPECT_EQ(Str2Hex("0aFf10", out, sizeof out), 3u);
    EXPECT_EQ(out[0], 0x0A);
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(Str2Hex("0011223344", out, 4), 1u);  // one pair left unread
    EXPECT_EQ(Str2Hex("0g", out, 4), 1u);           // stops at a non-hex digit
    // A non-hex character gives 255, and a value above 15 gives '?'.
    EXPECT_EQ(StrC2X(L'g'), 255);
    EXPECT_EQ(StrC2X(L'b'), 11);
    EXPECT_EQ(StrX2C(16), '?');
    EXPECT_EQ(StrX2C(10), 'A');
}

TEST(CodePage, ConvertsThroughTheEmulation)
{
    char buffer[8];
    EXPECT_EQ(StrEncode(L"\u00E9a", 28591, buffer, sizeof buffer), buffer);
    EXPECT_STREQ(buffer, "\xE9" "a");
    // Three euro signs need 9 bytes plus a terminator, more than 8, so the call gives null.
    EXPECT_EQ(StrEncode(L"\u20AC\u20AC\u20AC", 65001, buffer, sizeof buffer), nullptr);  // too small
    EXPECT_EQ(N(StrEncode(L"\u20AC", 65001, nullptr, 0)), "\xE2\x82\xAC");
    EXPECT_EQ(W(StrDecode("\xE9", 28591, nullptr, 0)), L"\u00E9");
    // Code page 437 is refused here, as the tool test also expects.
    EXPECT_EQ(StrDecode("x", 437, nullptr, 0), nullptr);
}

}  // namespace
