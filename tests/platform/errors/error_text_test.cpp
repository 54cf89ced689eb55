/*
 * These tests cover how error codes become text. Windows messages are looked up by language and
 * code, and ResolveError formats a code with its text into a string kept per thread. They also
 * check that OutputDebugString texts reach an installed sink as UTF-8, and which exception types
 * leave lines in the log. Several tests set or read the thread's last error to show which calls
 * leave it unchanged. Expected C-library texts come from strerror_r, so they follow the platform's
 * own wording.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/debug_output.h"
#include "platform/errors/errno_exception.h"
#include "platform/errors/error_table.h"
#include "platform/errors/error_text.h"
#include "platform/errors/exception_base.h"
#include "platform/errors/last_error.h"
#include "platform/system/winlog.h"

namespace {

// This uses the GNU form of strerror_r, which returns a pointer that may be the buffer or a static
// string. Each byte becomes one wide character, which matches only for ASCII text.
std::wstring LibraryText(int code)
{
    char buffer[256];
    const char* text = strerror_r(code, buffer, sizeof buffer);
    return std::wstring(text, text + std::strlen(text));
}

TEST(ErrorTable, FindsTextsByLanguageAndCode)
{
    EXPECT_STREQ(GetWinErrorMessage(1033, 0), L"The operation completed successfully.");
    EXPECT_STREQ(GetWinErrorMessage(1033, 6), L"The handle is invalid.");
    EXPECT_STREQ(GetWinErrorMessage(1024, 10054), L"An existing connection was forcibly closed by the remote host.");
    EXPECT_STREQ(GetWinErrorMessage(1038, 5), L"Access is denied.") << "an unknown language uses the first table";
    // A full 32-bit code is found the same way as a small one.
    EXPECT_STREQ(GetWinErrorMessage(1033, 0x80094001), L"The request subject name is invalid or too long.");
    // The name look-up failures that win_gethostbyname stores.
    EXPECT_STREQ(GetWinErrorMessage(1033, 11001), L"No such host is known.");
    EXPECT_STREQ(GetWinErrorMessage(1033, 11003), L"A non-recoverable error occurred during a database lookup.");
    EXPECT_STREQ(GetWinErrorMessage(1033, 11004),
                 L"The requested name is valid, but no data of the requested type was found.");
    // 11002 has a row whose text is not pinned, while 11005, 7 and 12345 fall where no row exists.
    EXPECT_NE(GetWinErrorMessage(1033, 11002), nullptr);
    EXPECT_EQ(GetWinErrorMessage(1033, 11005), nullptr);
    EXPECT_EQ(GetWinErrorMessage(1033, 7), nullptr);
    EXPECT_EQ(GetWinErrorMessage(1033, 12345), nullptr);
    EXPECT_EQ(GetWinErrorMessage(1033, 0xFFFFFFFF), nullptr);
}

TEST(ErrorTable, RowsAscendAsUnsignedNumbers)
{
    // Rows are counted up to the one with null text, and each code must exceed the one before it.
    // 126 rows are expected, and the second language entry has no table.
    const ErrorTextRow* table = kErrorLanguages[0].table;
    int rows = 1;
    for (; table[rows].text; ++rows)
        EXPECT_LT(table[rows - 1].code, table[rows].code) << "row " << rows;
    // The Windows rows, 1450 (which the registry gives for a key too deep) and the name
    // look-up failures 11001-11004.
    EXPECT_EQ(rows, 126);
    EXPECT_EQ(kErrorLanguages[0].langId, 1033);
    EXPECT_EQ(kErrorLanguages[1].table, nullptr);
}

TEST(ResolveError, AppendsTheCodeToTheText)
{
    struct Case {
        DWORD code;
        std::wstring expected;
    };
    // Codes up to 0xFFFFFF print in decimal and larger ones in lower-case hex with 0x, so 16777215
    // and 0x1000000 differ in form. 0xCFFF0000 plus an errno value takes the C-library text:
    // 0xCFFF0002 is ENOENT (2) and 0xCFFF000D is EACCES (13).
    const Case cases[] = {
        {6, L"The handle is invalid. (6)"},
        {0, L"The operation completed successfully. (0)"},
        {0x80070005, L"General access denied error (0x80070005)"},
        {12345, L"[no error description found] (12345)"},
        {0xFFFFFF, L"[no error description found] (16777215)"},
        {0x1000000, L"[no error description found] (0x1000000)"},
        {0xCFFF0002, LibraryText(ENOENT) + L" (0xcfff0002)"},
        {0xCFFF000D, LibraryText(EACCES) + L" (0xcfff000d)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::wstring(ResolveError(c.code)), c.expected) << std::hex << c.code;
}

TEST(ResolveError, ExplainsAFailedCLibraryCallAndKeepsTheLastError)
{
    // A failing open must set the last error to 0xCFFF0000 + errno. ResolveError must then leave
    // that last error as it was.
    ASSERT_EQ(open("/nonexistent/km-test", O_RDONLY), -1);
    const DWORD code = GetLastError();
    EXPECT_EQ(code, 0xCFFF0002u);
    EXPECT_EQ(std::wstring(ResolveError(code)), LibraryText(ENOENT) + L" (0xcfff0002)");
    EXPECT_EQ(GetLastError(), code);
}

TEST(ResolveError, EachThreadKeepsItsOwnText)
{
    // mine is read after another thread has called ResolveError, so its text surviving shows that
    // each thread has its own buffer.
    const wchar_t* mine = ResolveError(6);
    std::wstring other;
    std::thread([&other] { other = ResolveError(87); }).join();
    EXPECT_STREQ(mine, L"The handle is invalid. (6)");
    EXPECT_EQ(other, L"The parameter is incorrect. (87)");
}

struct DebugCollector {
    std::vector<std::string> texts;
    static void Sink(void* context, const char* text) { static_cast<DebugCollector*>(context)->texts.push_back(text); }
};

class DebugOutput : public testing::Test {
protected:
    // The collector is installed for each test and removed afterwards, so texts from other tests
    // go to the system log again.
    void SetUp() override { SetDebugOutputSink(&DebugCollector::Sink, &collector); }
    void TearDown() override { SetDebugOutputSink(nullptr, nullptr); }
    DebugCollector collector;
};

TEST_F(DebugOutput, ReachesTheInstalledSinkAsUtf8)
{
    // Null texts reach no sink, wide text arrives UTF-8 encoded, and the last error set beforehand
    // survives both calls.
    SetLastError(183);
    OutputDebugStringA("narrow text\r\n");
    OutputDebugStringW(L"Gr\u00fc\u00dfe");
    OutputDebugStringA(nullptr);
    OutputDebugStringW(nullptr);
    ASSERT_EQ(collector.texts.size(), 2u);
    EXPECT_EQ(collector.texts[0], "narrow text\r\n");
    EXPECT_EQ(collector.texts[1], "Gr\u00fc\u00dfe");
    EXPECT_EQ(GetLastError(), 183u);
}

TEST_F(DebugOutput, LongWideTextsAreCutToWholeCharacters)
{
    // Texts are cut to at most 999 bytes without splitting a character. 2000 'é' (two bytes each)
    // give 499 characters, or 998 bytes, since a 500th would need 1000. ASCII gives exactly 999.
    OutputDebugStringW(std::wstring(2000, L'\u00e9').c_str());
    OutputDebugStringW(std::wstring(2000, L'a').c_str());
    ASSERT_EQ(collector.texts.size(), 2u);
    std::string accents;
    for (int i = 0; i < 499; ++i)
        accents += "\u00e9";
    EXPECT_EQ(collector.texts[0], accents) << "999 bytes hold 499 two-byte characters";
    EXPECT_EQ(collector.texts[1], std::string(999, 'a'));
}

TEST_F(DebugOutput, ANullSinkRestoresTheSystemLog)
{
    SetDebugOutputSink(nullptr, nullptr);
    OutputDebugStringA("to the system log");
    EXPECT_TRUE(collector.texts.empty());
}

struct LogCollector {
    std::vector<std::wstring> lines;
    static void Sink(void* context, WINLOG_LEVEL level, const wchar_t* module, const wchar_t* text)
    {
        // Each line is the level, the module and the text joined by spaces, so expectations
        // compare whole strings.
        static_cast<LogCollector*>(context)->lines.push_back(std::to_wstring(level) + L" " + module + L" " + text);
    }
};

TEST(Exceptions, ExceptionBaseLeavesATraceAndErrnoExceptionDoesNot)
{
    LogCollector log;
    winlog_setcallback(&LogCollector::Sink, &log);
    // Both the thrown exception and the one built from null leave three lines at level 7 with
    // module "Exception"; a null message reads as empty. ErrnoException logs nothing, and its text
    // is the call name, " errno:" and the C-library text for the code.
    try {
        throw ExceptionBase("broken");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "broken");
    }
    ExceptionBase empty(nullptr);
    EXPECT_STREQ(empty.what(), "");
    const std::vector<std::wstring> expected = {L"7 Exception broken", L"7 Exception broken", L"7 Exception broken",
                                                L"7 Exception ", L"7 Exception ", L"7 Exception "};
    EXPECT_EQ(log.lines, expected);

    log.lines.clear();
    ErrnoException errnoException(16, "pthread_mutex_trylock");
    EXPECT_EQ(std::wstring(errnoException.what(), errnoException.what() + std::strlen(errnoException.what())),
              L"pthread_mutex_trylock errno:" + LibraryText(16));
    EXPECT_TRUE(log.lines.empty());
    winlog_setcallback(nullptr, nullptr);

    // SetString replaces the message after construction, and what() returns the new one.
    ExceptionBase replaced;
    replaced.SetString("replaced");
    EXPECT_STREQ(replaced.what(), "replaced");
}

}  // namespace
