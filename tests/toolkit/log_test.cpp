// The log with a temporary HOME: the exact line format, indentation inside trace scopes,
// cut wide texts, names with '%', the emulation layer's and the transport layer's lines,
// and the switch file.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/system/winlog.h"
#include "toolkit/log.h"
#include "toolkit_test_support.h"
#include "transport/transport_log.h"

namespace {

using toolkit_test::LogHome;

// Every log line starts with the writing thread's pthread id in parentheses, so expected lines are
// built from it.
std::string ThreadPrefix()
{
    return "(" + std::to_string(static_cast<long>(pthread_self())) + ") ";
}

// Text after the last newline is dropped, so comparing with Lines also checks that each line was
// ended.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// These variadic wrappers exist only to hand a real va_list to each logVA overload; LogVAForms
// checks both.
void WideLogVA(const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    Toolkit::logVA(format, arguments);
    va_end(arguments);
}

void NarrowLogVA(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    Toolkit::logVA(format, arguments);
    va_end(arguments);
}

void TransportLogVALine(const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    TransportLogVA(format, arguments);
    va_end(arguments);
}

TEST(Log, LineFormatAndTraceIndentation)
{
    LogHome log(true, true, true);
    // At depth zero a line is the prefix, one space, then "function (class) - message".
    Toolkit::log("void f()", "n/a", "plain %d\n", 5);
    {
        Toolkit::Trace outer("void outer()", "N5OuterE");
        {
            Toolkit::Trace inner("void inner()", "N5InnerE");
            // Each Trace writes its enter line, then adds 2, so inner's enter stands at 2 and g's
            // line at 4; the spaces after the prefix are one plus the indentation.
            EXPECT_EQ(Toolkit::Log::getIndentation(), 4);
            Toolkit::log("void g()", "N3ClsE", "deep %s\n", "text");
        }
    }
    const std::string out = log.takeStdout();
    // Exit lines are written at the depth of their enter line, and leaving both scopes brings the
    // indentation back to 0.
    EXPECT_EQ(Toolkit::Log::getIndentation(), 0);
    const std::string p = ThreadPrefix() + "(Zelvaro) ";
    const std::vector<std::string> expected = {
        p + " void f() (n/a) - plain 5",
        p + " void outer() (N5OuterE) - enter",
        p + "   void inner() (N5InnerE) - enter",
        p + "     void g() (N3ClsE) - deep text",
        p + "   void inner() (N5InnerE) - exit",
        p + " void outer() (N5OuterE) - exit",
    };
    EXPECT_EQ(Lines(log.logText()), expected);
    EXPECT_EQ(out, log.logText());  // the same lines on standard output
}

TEST(Log, WideTextsAreCutAndConvertedAsUtf8)
{
    LogHome log;
    const std::wstring longText(2000, L'w');
    // Of the 2000 wide characters only 1023 are kept.
    Toolkit::log("void f()", "C", L"%ls", longText.c_str());
    // In a wide format %s takes a narrow argument and %ls a wide one; non-ASCII comes out as
    // UTF-8, and a leading newline stays right after " - ".
    Toolkit::log("void f()", "C", L"\n%s Gr\u00fc\u00dfe %ls %d\n", "narrow", L"\u20ac", 7);
    Toolkit::log("void f()", "C", "%ls\n", L"caf\u00e9");
    const std::string text = log.logText();
    const size_t run = text.find('w');
    ASSERT_NE(run, std::string::npos);
    // find_first_not_of measures the run of w's from its first one.
    EXPECT_EQ(text.find_first_not_of('w', run) - run, 1023u);
    EXPECT_NE(text.find("C) - \nnarrow Gr\u00fc\u00dfe \u20ac 7\n"), std::string::npos) << text;
    EXPECT_NE(text.find("C) - caf\u00e9\n"), std::string::npos) << text;
}

// A line cut at the limit still ends where it was meant to: the next line, whoever writes
// it to standard output, stands on its own.
TEST(Log, ACutWideLineKeepsItsEnd)
{
    LogHome log(true, true, true);
    Toolkit::log("void f()", "C", L"%ls\n", std::wstring(2000, L'w').c_str());
    Toolkit::log("void f()", "C", L"%ls", L"no newline of its own");
    // Written straight to standard output; it is a line of its own only if the last log line was
    // ended.
    std::printf("NEXT\n");
    std::fflush(stdout);
    const std::string p = ThreadPrefix() + "(Zelvaro) ";
    const std::vector<std::string> lines = Lines(log.takeStdout());
    // Both log lines end with a newline although the second format has none; the cut one stops
    // after 1023 characters.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], p + " void f() (C) - " + std::string(1023, 'w'));
    EXPECT_EQ(lines[1], p + " void f() (C) - no newline of its own");
    EXPECT_EQ(lines[2], "NEXT");
    // The file holds the same two lines; NEXT went only to standard output.
    EXPECT_EQ(Lines(log.logText()), std::vector<std::string>(lines.begin(), lines.begin() + 2));
}

TEST(Log, NamesWithPercentLogAsTheyStand)
{
    LogHome log;
    // Only the message format is expanded: function and class names are copied literally, so "%s",
    // "%n" and "%%" appear unchanged.
    Toolkit::log("int operator%(int, int)", "N3Pct%sE", "value %d\n", 12);
    Toolkit::log("int %n%s%d", "%%", L"wide %d\n", 3);
    EXPECT_TRUE(log.logContains("(Zelvaro)  int operator%(int, int) (N3Pct%sE) - value 12\n"));
    EXPECT_TRUE(log.logContains("(Zelvaro)  int %n%s%d (%%) - wide 3\n"));
}

TEST(Log, EmulationLayerLinesIncludingThoseQueuedBeforeInit)
{
    // With no sink, winlog lines wait in a queue; the queued line reaches the file once the
    // LogHome below starts logging.
    Toolkit::Log::resetForTesting();  // no sink: winlog queues
    winlog(WINLOG_DEBUG, L"Early", L"queued %d", 1);
    LogHome log;
    winlog(WINLOG_ERROR, L"Fifo/WFile", L"Connected Pipe: %s", "/tmp/p");
    // Every winlog line is logged under the callback's own name, followed by the module, " - " and
    // the text.
    const std::string function =
        " static void Toolkit::LogPrivate::winlogcallback(void*, WINLOG_LEVEL, const wchar_t*, const wchar_t*) (n/a) - ";
    EXPECT_TRUE(log.logContains(function + "Early - queued 1\n")) << log.logText();
    EXPECT_TRUE(log.logContains(function + "Fifo/WFile - Connected Pipe: /tmp/p\n")) << log.logText();
}

TEST(Log, TransportLinesKeepTheirNames)
{
    LogHome log;
    // TransportLog keeps the names it is given; TransportLogVA has none, so its line shows "  () -
    // ", and the format's own newline is not doubled.
    TransportLog("VOID CKMCSocket::LogVA(const wchar_t*, char*)", "10CKMCSocket", L"Socket: %s", L"1.2.3.4:443");
    TransportLogVALine(L"TCP close.\n");
    const std::string p = ThreadPrefix() + "(Zelvaro) ";
    EXPECT_EQ(Lines(log.logText()), (std::vector<std::string>{
                                        p + " VOID CKMCSocket::LogVA(const wchar_t*, char*) (10CKMCSocket) - Socket: 1.2.3.4:443",
                                        p + "  () - TCP close.",
                                    }));
}

TEST(Log, LogVAForms)
{
    LogHome log;
    // The wide logVA writes empty names as "  () - "; the narrow one writes only the thread prefix
    // and the text.
    WideLogVA(L"%s and %S %d\n", L"wide", "narrow", 4);  // Windows-style: %s wide, %S narrow
    NarrowLogVA("bare %d\n", 5);
    EXPECT_EQ(Lines(log.logText()), (std::vector<std::string>{
                                        ThreadPrefix() + "(Zelvaro)   () - wide and narrow 4",
                                        ThreadPrefix() + "bare 5",
                                    }));
}

TEST(Log, WithoutTheSwitchNothingIsWrittenButTheFileExists)
{
    // With logging off no entry point writes anything, yet the file is created empty with mode
    // 0600.
    LogHome log(false, true, true);
    Toolkit::log("void f()", "n/a", "line\n");
    {
        Toolkit::Trace trace("void t()", "n/a");
        Toolkit::log("void f()", "n/a", L"wide\n");
    }
    winlog(WINLOG_INFO, L"Mod", L"text");
    TransportLog("F", "C", L"text");
    EXPECT_EQ(log.takeStdout(), "");
    struct stat info;
    ASSERT_EQ(stat(log.logPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(Toolkit::Log::isEnabled());
}

TEST(Log, NoFolderOrNoHomeMeansNoFileAndNoLogging)
{
    {
        LogHome log(false, false);
        struct stat info;
        EXPECT_NE(stat(log.logPath().c_str(), &info), 0);
        EXPECT_FALSE(Toolkit::Log::isEnabled());
    }
    LogHome log;  // restores HOME afterwards
    unsetenv("HOME");
    // Reset before each init: a second init on a running log only notes that it is already
    // initialized and keeps its file, as the next test shows.
    Toolkit::Log::resetForTesting();
    Toolkit::Log::init();
    EXPECT_FALSE(Toolkit::Log::isEnabled());
    // With logging off this call writes nothing.
    Toolkit::log("void f()", "n/a", "nowhere\n");
    setenv("HOME", std::string(1000, 'h').c_str(), 1);  // too long
    Toolkit::Log::resetForTesting();
    Toolkit::Log::init();
    EXPECT_FALSE(Toolkit::Log::isEnabled());
}

TEST(Log, SecondInitKeepsTheFileAndSaysSo)
{
    LogHome log;
    // LogHome already started logging, so this is the second init.
    Toolkit::Log::init();
    EXPECT_TRUE(log.logContains("(Zelvaro)  static void Toolkit::LogPrivate::init() (n/a) - Logging already initialized\n"))
        << log.logText();
    Toolkit::log("void f()", "n/a", "still here\n");
    EXPECT_TRUE(log.logContains("still here\n"));
}

TEST(Log, BacktraceLogsTheCallingStackOnlyWhenOn)
{
    {
        LogHome off(false);
        // With logging off backtrace writes nothing.
        Toolkit::Log::backtrace();
        EXPECT_EQ(off.logText(), "");
    }
    LogHome log;
    Toolkit::Log::backtrace();
    // At least three lines are expected, each under backtrace's own function and class names.
    EXPECT_GE(log.logCount("void Toolkit::LogPrivate::backtrace() (N7Toolkit10LogPrivateE) - "), 3u) << log.logText();
}

}  // namespace
