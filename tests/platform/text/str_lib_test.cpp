/*
 * Tests the string helpers in narrow and wide forms: path joining, replacing, searching,
 * locale-independent case folding, wildcards, substrings, sized buffers, formatting, tokenizing,
 * appending, file loading and error texts. Allocating helpers are read through N and W.
 * StrLoadTest writes each input to a temporary file named with the process id and removes it in
 * TearDown.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "platform/errors/last_error.h"
#include "platform/text/str_lib.h"
#include "str_test_support.h"
#include "support/waits.h"

namespace {

TEST(StrPath, JoinsAndNormalises)
{
    struct Case {
        const wchar_t* first;
        const wchar_t* second;
        const wchar_t* expected;
    } cases[] = {
        {L"C:\\dir\\sub", L"..\\file", L"C:\\dir\\file"},
        {L"a/b", L".\\c", L"a\\b\\c"},
        {L"x", L"D:\\y", L"D:\\y"},
        {L"C:", L"z", L"C:\\z"},
        {L"C:\\..", L"", L"C:"},
        {L"C:\\..\\..", L"x", L"C:\\x"},
        {L"a\\\\\\b", nullptr, L"a\\b"},
        {L"FILE://a", L"file://b", L"a\\b"},
        {L"dir\\..", L"x", L"x"},
        {L"..", L"..\\x", L"..\\..\\x"},
        {nullptr, L"rel", L"rel"},
        {nullptr, nullptr, L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(W(StrPath(c.first, c.second)), c.expected) << (c.first ? c.first : L"null") << " + "
                                                              << (c.second ? c.second : L"null");
    EXPECT_EQ(N(StrPath("a\\b", "../c/./d")), "a/c/d");
    // The narrow form writes '/' and treats "C:" as an ordinary element.
    EXPECT_EQ(N(StrPath("C:", "x")), "C:/x");  // no drive rules in the narrow form
}

TEST(StrReplace, ReplacesOnceAllOrRestarting)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* find;
        const wchar_t* replacement;
        int caseSensitive, all, restart;
        const wchar_t* expected;
    } cases[] = {
        {L"aXXbXX", L"xx", L"y", 0, 1, 0, L"ayby"},
        {L"aXXbXX", L"xx", L"y", 0, 0, 0, L"aybXX"},
        {L"aXXbXX", L"xx", L"y", 1, 1, 0, L"aXXbXX"},
        {L"abab", L"ab", L"<abab>", 1, 1, 0, L"<abab><abab>"},  // grows, no rescan of the insert
        {L"aaaa", L"aa", L"a", 1, 1, 1, L"a"},                    // restart rescans from the start
        {L"aaaa", L"aa", L"a", 1, 1, 0, L"aa"},
        {L"a", L"a", L"aa", 1, 1, 1, L"aa"},  // a restart that could never end scans on instead
        {L"abc", L"", L"x", 1, 1, 0, L"abc"},
        {L"abc", L"b", nullptr, 1, 1, 0, L"ac"},
    };
    for (const Case& c : cases) {
        wchar_t* text = StrNew(c.text);
        EXPECT_EQ(W(StrReplace(text, c.find, c.replacement, c.caseSensitive, c.all, c.restart)), c.expected)
            << c.text << " / " << c.find;
    }
    EXPECT_EQ(StrReplace(static_cast<wchar_t*>(nullptr), L"a", L"b", 1, 1, 0), nullptr);

    size_t length = 0;
    char* text = StrNew("one two one two");
    // length reports the new length: "1 two 1 two" is 11.
    text = StrFastReplace(text, "one", "1", &length);
    EXPECT_EQ(length, 11u);
    text = StrFastReplace(text, "two", "three", &length);
    EXPECT_EQ(N(text), "1 three 1 three");

    // Patterns taken from the text itself: the rewrite (and a move of the block) must
    // not change them while they are used.
    wchar_t* own = StrNew(L"ab-ab-ab");
    // own + 3 is the tail "ab-ab", and it is replaced by the whole "ab-ab-ab", giving "ab-"
    // followed by "ab-ab-ab".
    own = StrReplace(own, own + 3, own, 1, 1, 0);  // "ab-ab" by the whole text
    EXPECT_EQ(W(own), L"ab-ab-ab-ab");
    own = StrNew(L"ab");
    own = StrReplace(own, L"a", own, 1, 0, 0);  // the first "a" by the whole text: grows
    EXPECT_EQ(W(own), L"abb");
    own = StrNew(L"xyxy");
    own = StrReplace(own, own, own + 2, 1, 1, 0);  // the whole text by its tail "xy"
    EXPECT_EQ(W(own), L"xy");
    char* fast = StrNew("aXbXc");
    // fast + 1 is "XbXc" and fast + 3 is "Xc", so the result is "a" followed by "Xc".
    fast = StrFastReplace(fast, fast + 1, fast + 3, &length);  // "XbXc" by "Xc"
    EXPECT_EQ(N(fast), "aXc");
}

TEST(StrSearch, PositionsPrefixesAndEquality)
{
    EXPECT_EQ(StrPos(L"abc", L"", 1), 1);
    EXPECT_EQ(StrPos(L"abc", L"C", 0), 2);
    EXPECT_EQ(StrPos(L"abc", L"C", 1), -1);
    EXPECT_EQ(StrPos(L"abc", L"d", 0), -1);
    EXPECT_EQ(StrPos("aaab", "AAB", 0), 1);
    EXPECT_TRUE(StrHas(nullptr, static_cast<const char*>(nullptr), 1));
    // StrEq folds case unless its third argument is 1, and a null text equals "".
    EXPECT_TRUE(StrEq(L"Name", L"NAME"));
    EXPECT_FALSE(StrEq(L"Name", L"NAME", 1));
    EXPECT_TRUE(StrEq(static_cast<const char*>(nullptr), ""));
    EXPECT_TRUE(StrStartsWith(L"abc", nullptr, 1));
    EXPECT_FALSE(StrStartsWith(L"ab", L"abc", 1));
    EXPECT_TRUE(StrEndsWith("report.TXT", ".txt", 0));
    EXPECT_FALSE(StrEndsWith("t", "txt", 0));
    EXPECT_TRUE(StrEndsWith("t", "", 1));
}

// Case folding follows fixed rules, not the locale the host process (or thread) set:
// beyond ASCII as _wcsicmp folds, and the same under "C" as under a UTF-8 locale.
TEST(StrSearch, CaseFoldingIgnoresTheHostLocale)
{
    // Each locale is set for this thread only and restored and freed afterwards, so both passes
    // must give the same results.
    for (const char* name : {"C", "C.UTF-8"}) {
        locale_t host = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
        ASSERT_NE(host, static_cast<locale_t>(0)) << name;
        locale_t previous = uselocale(host);
        EXPECT_TRUE(StrEq(L"\u00C4rger", L"\u00E4RGER")) << name;
        // ß is not expanded, so the Ä of "Ärger" stays at index 7.
        EXPECT_EQ(StrPos(L"gro\u00DFES \u00C4rger", L"\u00E4rger", 0), 7) << name;
        EXPECT_TRUE(StrWildcardMatch(L"\u00C4RGER.txt", L"\u00E4*", 0)) << name;
        // UTF-8 bytes are never folded: only ASCII letters are in the narrow forms.
        EXPECT_FALSE(StrEq("\xC3\x84", "\xC3\xA4")) << name;
        EXPECT_TRUE(StrEq("NAME", "name")) << name;
        uselocale(previous);
        freelocale(host);
    }
}

// A backslash makes the next '*' literal, and a backslash at the end of a pattern matches itself.
// '*' may match nothing, while '?' needs exactly one character. "a*b?" fails on "abcbde" because
// only one character may follow the last b.
TEST(StrWildcardMatch, StarsQuestionMarksAndEscapes)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* pattern;
        int caseSensitive;
        bool expected;
    } cases[] = {
        {L"report.TXT", L"*.txt", 0, true}, {L"report.TXT", L"*.txt", 1, false}, {L"a*", L"a\\*", 1, true},
        {L"ab", L"a\\*", 1, false},         {L"abc", L"a?c", 1, true},           {L"ac", L"a?c", 1, false},
        {L"", L"*", 1, true},               {L"", L"?", 1, false},               {L"a\\", L"a\\", 1, true},
        {L"abcbd", L"a*b?", 1, true},       {L"abcbde", L"a*b?", 1, false},      {L"x", L"**x**", 1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrWildcardMatch(c.text, c.pattern, c.caseSensitive), c.expected) << c.text << " ~ " << c.pattern;
    // A pattern that makes naive recursion exponential stays fast.
    std::wstring text(200, L'a');
    // 200 'a's and no 'b': trying every split for ten stars would take far too long, so a quick
    // false is expected.
    EXPECT_FALSE(StrWildcardMatch(text.c_str(), L"*a*a*a*a*a*a*a*a*a*a*b", 1));
}

TEST(StrNewTexts, CopiesCutsAndClamps)
{
    // A longer text is cut to limit minus 3 characters plus "...". A limit of 3 leaves the text
    // whole.
    EXPECT_EQ(N(StrLimitLength("abcdefgh", 6)), "abc...");
    EXPECT_EQ(N(StrLimitLength("abcdefgh", 3)), "abcdefgh");
    EXPECT_EQ(N(StrLeft("abc", 10)), "abc");
    const char* text = "hello";
    // The pointer form copies the range between two pointers, and a reversed range gives "".
    EXPECT_EQ(N(StrLeft(text + 1, text + 3)), "el");
    EXPECT_EQ(N(StrLeft(text + 3, text + 1)), "");
    // StrMid takes start and end indexes, with end clamped to the text, and a start past the end
    // gives "". StrRight takes the text from an index.
    EXPECT_EQ(N(StrMid("hello", 1, 3)), "el");
    EXPECT_EQ(N(StrMid("hello", 3, 99)), "lo");
    EXPECT_EQ(N(StrMid("hello", 9, 12)), "");
    EXPECT_EQ(N(StrRight("hello", 3)), "lo");
    EXPECT_EQ(N(StrRight("hello", 50)), "");
    EXPECT_EQ(N(StrQuoteString("a b")), "\"a b\"");
    // A text already in quotes is kept as it is, but a lone quote is wrapped like any other text.
    EXPECT_EQ(N(StrQuoteString("\"a b\"")), "\"a b\"");
    EXPECT_EQ(N(StrQuoteString("\"")), "\"\"\"");
    EXPECT_EQ(StrNew(static_cast<const char*>(nullptr)), nullptr);
    // The attribute name matches in any case, and an empty or missing value gives null.
    EXPECT_EQ(N(StrGetXMLToken("<key Name=\"abc\" v=\"\">", "name")), "abc");
    EXPECT_EQ(StrGetXMLToken("<key v=\"\">", "v"), nullptr);
    EXPECT_EQ(StrGetXMLToken("<key>", "v"), nullptr);
}

TEST(StrBuffers, SizedFormsNeverWritePastTheirSize)
{
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // StrSet returns 1 when it cuts the text: size 5 holds "abcd" and a terminator and leaves
    // buffer[5] untouched. It returns 0 for an empty source and for size 0.
    EXPECT_EQ(StrSet(buffer, "abcdefghij", 5), 1);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(buffer[5], 'x');
    EXPECT_EQ(StrSet(buffer, "", 5), 0);
    EXPECT_EQ(StrSet(buffer, "abc", 0), 0);

    std::memset(buffer, 'x', sizeof buffer);
    StrSet(buffer, "ab", sizeof buffer);
    // Size 6 holds "abcde" and a terminator, and the byte after stays 'x'.
    StrCat(buffer, "cdefghijk", 6);
    EXPECT_STREQ(buffer, "abcde");
    EXPECT_EQ(buffer[6], 'x');

    char unterminated[4] = {'a', 'b', 'c', 'd'};
    // With no terminator within the size, StrCat writes nothing.
    StrCat(unterminated, "e", sizeof unterminated);
    EXPECT_EQ(std::string(unterminated, 4), "abcd");

    char narrow[8];
    // U+0100 has no single-byte form, so it becomes '?'. The other way, byte E9 becomes 0xE9
    // rather than being decoded as UTF-8.
    StrSet(narrow, L"a\u0100/", sizeof narrow);
    EXPECT_STREQ(narrow, "a?/");
    wchar_t wide[8];
    StrSet(wide, "\xE9x", 8);
    EXPECT_EQ(wide[0], 0xE9);

    char replaced[16];
    StrSetReplaceChars(replaced, "a/b/c", sizeof replaced, "/", "\\");
    EXPECT_STREQ(replaced, "a\\b\\c");

    char number[24] = "n=";
    StrCat(number, -255LL, 16, sizeof number);
    EXPECT_STREQ(number, "n=ffffffffffffff01");  // two's complement bits outside base 10
    wchar_t wideNumber[6] = L"";
    // Six units hold five characters and a terminator, so -1234567 is cut to "-1234".
    StrCat(wideNumber, -1234567LL, 10, 6);
    EXPECT_EQ(std::wstring(wideNumber), L"-1234");

    char text[] = " \t x y \r\n";
    EXPECT_STREQ(StrTrimRight(StrTrimLeft(text)), "x y");
}

TEST(StrFormat, FormatsAndReportsCuts)
{
    char buffer[8];
    // The return is the length written, or -1 when the text was cut; the cut text is still
    // terminated in 7 chars plus a terminator.
    EXPECT_EQ(StrFormat(buffer, sizeof buffer, "%d-%s", 42, "ab"), 5);
    EXPECT_STREQ(buffer, "42-ab");
    EXPECT_EQ(StrFormat(buffer, sizeof buffer, "%s", "0123456789"), -1);
    EXPECT_STREQ(buffer, "0123456");
    EXPECT_EQ(StrFormat(buffer, 0, "%s", "x"), 0);
    wchar_t wide[6];
    // In the wide form %s is wide and %S narrow, as with the tool's --wide.
    EXPECT_EQ(StrFormat(wide, 6, L"%s%S", L"ab", "cdefg"), -1);
    EXPECT_EQ(std::wstring(wide), L"abcde");
    EXPECT_EQ(W(StrFormatNew(L"%s=%I64d", L"\u00e9", 1LL << 40)), L"\u00e9=1099511627776");
    EXPECT_EQ(N(StrFormatNew("%03d", 7)), "007");
}

TEST(StrTokenize, WalksTokensThenEnds)
{
    int position = 0;
    std::vector<std::wstring> tokens;
    for (;;) {
        // position carries the scan between calls, and empty tokens between commas are skipped.
        // After the last token it turns negative, ending the loop before that result is kept.
        std::wstring token = W(StrTokenize(L",,a,bc,,d", L",", &position));
        if (position < 0)
            break;
        tokens.push_back(token);
    }
    EXPECT_EQ(tokens, (std::vector<std::wstring>{L"a", L"bc", L"d"}));
    position = -1;
    // A negative position gives null at once.
    EXPECT_EQ(StrTokenize(L"a", L",", &position), nullptr);
}

TEST(StrAdd, GrowsTexts)
{
    wchar_t* text = StrNew(L"ab");
    text = StrAdd(text, L"cd");
    text = StrAdd(text, L'e');
    text = StrAdd(text, static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(W(text), L"abcde");
    // Appending to a null text gives null, while appending null (above) changes nothing.
    EXPECT_EQ(StrAdd(static_cast<char*>(nullptr), "x"), nullptr);

    // A suffix taken from the text itself survives the text's reallocation.
    char* twice = StrNew("0123456789abcdef");
    twice = StrAdd(twice, twice);
    // After the first call the text is the 16 characters twice, so twice + 30 is "ef". Each source
    // lies inside the block being grown, so it must be read before the old block is released.
    twice = StrAdd(twice, twice + 30);
    EXPECT_EQ(N(twice), "0123456789abcdef0123456789abcdefef");
}

class StrLoadTest : public ::testing::Test {
protected:
    void TearDown() override { std::remove(m_path.c_str()); }

    // The path is ASCII, so widening it one char at a time gives the path StrLoad expects.
    std::wstring Load(const std::string& bytes)
    {
        FILE* file = std::fopen(m_path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        std::wstring widePath(m_path.begin(), m_path.end());
        return W(StrLoad(widePath.c_str()));
    }

    std::string m_path = ::testing::TempDir() + "strload_" + std::to_string(::getpid()) + ".txt";
};

TEST_F(StrLoadTest, DetectsEncodingAndPairsSurrogates)
{
    using namespace std::string_literals;
    // The byte-order mark is kept as U+FEFF. UTF-16 is detected by its mark, or as little-endian
    // by its zero bytes when there is none. A surrogate pair is joined and a lone one is kept. An
    // empty file gives an empty text, and a missing one gives null.
    EXPECT_EQ(Load("\xFF\xFE\x41\x00"s), L"\uFEFFA");
    EXPECT_EQ(Load("\xFE\xFF\x00\x41"s), L"\uFEFFA");
    EXPECT_EQ(Load("AB"), L"AB");
    EXPECT_EQ(Load("A\x00"s "B\x00"s), L"AB");                             // little-endian without mark
    EXPECT_EQ(Load("\xFF\xFE\x3D\xD8\x00\xDE"s), L"\uFEFF\U0001F600");        // pair joined
    EXPECT_EQ(Load("\xFE\xFF\xD8\x3D\x00\x41"s), L"\uFEFF\xD83D" L"A");       // lone surrogate kept
    EXPECT_EQ(Load("\xEF\xBB\xBF\xC3\xA9\xF0\x9F\x98\x80"s), L"\uFEFF\u00E9\U0001F600");
    EXPECT_EQ(Load(""), L"");
    EXPECT_EQ(StrLoad(L"/nonexistent/dir/file"), nullptr);
}

// A file beyond the size limit is refused before anything is read (a sparse file: no
// disk is used), with an error of its own.
TEST_F(StrLoadTest, AFileBeyondTheLimitIsRefused)
{
    const int fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t(kStrLoadMaxBytes) + 1), 0);
    close(fd);
    const std::wstring widePath(m_path.begin(), m_path.end());
    // The last error is cleared first, so the 8 checked below can only come from StrLoad.
    SetLastError(0);
    wchar_t* text = StrLoad(widePath.c_str());
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(GetLastError(), 8u);
    StrFree(text);
}

// A FIFO put where a file is expected (the registry file, an INI file) is refused at
// once: opening it for reading would wait for a writer that may never come.
TEST_F(StrLoadTest, AFifoIsRefusedWithoutWaitingForAWriter)
{
    ASSERT_EQ(mkfifo(m_path.c_str(), 0600), 0);
    const std::wstring widePath(m_path.begin(), m_path.end());
    // StrLoad runs on its own thread so that a blocking open cannot hang the test.
    auto loading = std::async(std::launch::async, [&] { return StrLoad(widePath.c_str()); });
    if (loading.wait_for(std::chrono::milliseconds(km_test::kThreadWaitMs)) != std::future_status::ready) {
        // Release the blocked open with a writer, so the test can end.
        const int writer = open(m_path.c_str(), O_WRONLY);
        if (writer >= 0)
            close(writer);
        ADD_FAILURE() << "StrLoad waited for a writer";
    }
    wchar_t* text = loading.get();
    EXPECT_EQ(text, nullptr);
    StrFree(text);
}

}  // namespace

namespace {

TEST(StrError, TextsAndLastErrorKept)
{
    EXPECT_EQ(std::wstring(StrError(6)), L"The handle is invalid. (6)");
    SetLastError(87);
    // StrLastError must format the current error without changing it, so 87 is still set
    // afterwards.
    std::wstring text = StrLastError();
    EXPECT_NE(text.find(L"(87)"), std::wstring::npos);
    EXPECT_EQ(GetLastError(), 87u);
}

}  // namespace
