/*
 * Runs CLogger end to end on a POSIX host. Each test points the Directory setting at a fresh
 * temporary folder and builds the logger inside a block. That block ends before the file is read,
 * so the logger is destroyed and all queued lines are in the file by then. Lines are checked
 * against regular expressions. Syslog output is caught by a loopback UDP socket or TCP listener
 * whose port goes into the settings before the logger is built. Other tests cover the Debug level
 * and mirror callback, compact lines, rotation and archive expiry, and odprintf through a captured
 * debug sink.
 */
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/logger/logger.h"
#include "base/settings/setting.h"
#include "platform/system/debug_output.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path)
{
    // Reads in binary so the "\r" the logger writes before each newline survives to the
    // comparisons.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    // getline splits on "\n" only, so each line keeps its trailing "\r", which the patterns
    // expect.
    while (std::getline(stream, line))
        lines.push_back(line);
    return lines;
}

// The local date of a moment as YYYYMMDD.
std::string LocalDate(time_t when)
{
    struct tm fields {};
    // Uses the local calendar date, as the archive names in the rotation tests do.
    localtime_r(&when, &fields);
    char text[16];
    strftime(text, sizeof text, "%Y%m%d", &fields);
    return text;
}

class Logger : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/km-logger-XXXXXX";
        // mkdtemp fills in the XXXXXX part and creates the folder; the logger's Directory setting
        // then points there.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_directory = pattern;
        m_settings.Get(L"Directory")->Set(m_directory.wstring().c_str());
    }
    void TearDown() override { fs::remove_all(m_directory); }

    // A UDP listener on a free loopback port; the logger's syslog points at it.
    void ListenForSyslog()
    {
        m_udp = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(m_udp, 0);
        // Binding with port 0 lets the system pick a free port, and getsockname reads back which
        // one it chose.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(m_udp, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t length = sizeof address;
        ASSERT_EQ(getsockname(m_udp, reinterpret_cast<sockaddr*>(&address), &length), 0);
        // The 5-second receive timeout makes a missing datagram come back as an empty string
        // instead of hanging the test.
        timeval timeout{5, 0};
        setsockopt(m_udp, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        m_settings.Get(L"EnableSysLog")->Set(static_cast<DWORD>(1));
        m_settings.Get(L"SysLogHost")->Set(L"127.0.0.1");
        m_settings.Get(L"SysLogUDPPort")->Set(static_cast<DWORD>(ntohs(address.sin_port)));
    }
    std::string ReceiveSyslog()
    {
        char buffer[4096];
        const ssize_t length = recv(m_udp, buffer, sizeof buffer, 0);
        return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
    }
    ~Logger() override
    {
        if (m_udp >= 0)
            close(m_udp);
    }

    fs::path m_directory;
    CSetting m_settings{static_cast<CSetting*>(nullptr), nullptr, nullptr, nullptr, nullptr};
    int m_udp = -1;
};

// Date, time and milliseconds at the start of each file line.
const char kStamp[] = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3})";
// Month abbreviation, then the day padded to two places with a leading space.
const char kSyslogStamp[] = R"((Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ \d]\d \d{2}:\d{2}:\d{2})";

TEST_F(Logger, FileAndSyslogLinesHaveTheirFormats)
{
    ListenForSyslog();
    char host[65] = {};
    gethostname(host, sizeof host);
    // The host name up to its first dot. With no dot, find returns npos and the whole name is
    // kept.
    const std::string shortHost = std::string(host).substr(0, std::string(host).find('.'));
    {
        CLogger logger(&m_settings, L"test", L"");
        logger.SetWriteToConsole(0);
        logger.SetModuleName(L"module");
        // The file path is the directory joined with a backslash and the name plus ".log".
        EXPECT_EQ(std::wstring(logger.GetLogFile()), m_directory.wstring() + L"\\test.log");
        logger.Log(CLogger::Info, L"category", L"source", L"value %d %s", 5, L"wide");
        logger.Log(CLogger::Error, "narrow", "", "text %s", "here");
        // Debug lines are dropped unless the Debug setting is on, and any level above 7 is dropped
        // as well.
        logger.Log(CLogger::Debug, L"c", L"s", L"dropped without Debug");
        logger.Log(static_cast<CLogger::CLoggerLevel>(8), L"c", L"s", L"dropped above 7");
        // The three-argument form logs at Info.
        logger.Log(L"plain", L"src", L"at info");
        logger.Log(CLogger::Warning, L"long", L"s", L"%s", std::wstring(2000, L'x').c_str());
    }
    const std::vector<std::string> lines = Lines(ReadText(m_directory / "test.log"));
    ASSERT_EQ(lines.size(), 4u);
    const std::string stamp = kStamp;
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(stamp + R"( - Info      - module - category - source - value 5 wide\r)")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(stamp + R"( - Error     - module - narrow -  - text here\r)")))
        << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(stamp + R"( - Info      - module - plain - src - at info\r)")))
        << lines[2];
    // The long line is written whole: 23 for the stamp, a 9-wide level "Warning  ", "module",
    // "long", "s" and the 2000 x's, with five " - " separators and the trailing "\r".
    EXPECT_EQ(lines[3].size(), 23u + 3 + 9 + 3 + 6 + 3 + 4 + 3 + 1 + 3 + 2000 + 1);

    // Priority = level + facility 16 * 8; no line terminator; cut to 1024 bytes.
    const std::string prefix = std::string(kSyslogStamp) + " " + shortHost + " module - ";
    std::string datagram = ReceiveSyslog();
    // Priority is the level plus facility 16 times 8: Info gives 6 + 128 = 134, Error 3 + 128 =
    // 131 and Warning 4 + 128 = 132.
    EXPECT_TRUE(std::regex_match(datagram, std::regex("<134>" + prefix + "category - source - value 5 wide")))
        << datagram;
    datagram = ReceiveSyslog();
    EXPECT_TRUE(std::regex_match(datagram, std::regex("<131>" + prefix + "narrow -  - text here"))) << datagram;
    datagram = ReceiveSyslog();
    EXPECT_TRUE(std::regex_match(datagram, std::regex("<134>" + prefix + "plain - src - at info"))) << datagram;
    datagram = ReceiveSyslog();
    // The syslog copy of the long line is cut to 1024 bytes, while the file keeps it whole.
    EXPECT_EQ(datagram.size(), 1024u);
    EXPECT_TRUE(std::regex_match(datagram, std::regex("<132>" + prefix + "long - s - x+"))) << datagram.substr(0, 80);
}

// Over TCP the lines of one pass go over one connection, each without a terminator.
TEST_F(Logger, SyslogOverTcp)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    m_settings.Get(L"EnableSysLog")->Set(static_cast<DWORD>(1));
    m_settings.Get(L"SysLogHost")->Set(L"127.0.0.1");
    m_settings.Get(L"SysLogUseTCP")->Set(static_cast<DWORD>(1));
    m_settings.Get(L"SysLogTCPPort")->Set(static_cast<DWORD>(ntohs(address.sin_port)));
    // With facility 1, Notice gives 5 + 1 * 8 = 13.
    m_settings.Get(L"SysLogUseFacility")->Set(static_cast<DWORD>(1));
    {
        CLogger logger(&m_settings, L"tcp", L"");
        logger.SetWriteToConsole(0);
        logger.Log(CLogger::Notice, L"c", L"s", L"over tcp");
    }
    // The accept comes after the logger is gone; the listen backlog holds its connection until
    // then.
    const int connection = accept(listener, nullptr, nullptr);
    ASSERT_GE(connection, 0);
    timeval timeout{5, 0};
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string received;
    char buffer[2048];
    ssize_t n;
    // Reads until the logger's side closes or the timeout ends the loop.
    while ((n = recv(connection, buffer, sizeof buffer, 0)) > 0)
        received.append(buffer, static_cast<size_t>(n));
    close(connection);
    close(listener);
    // No module name was set here, so the module field reads "unknown".
    EXPECT_TRUE(std::regex_match(received, std::regex("<13>" + std::string(kSyslogStamp) + " .* unknown - c - s - over tcp")))
        << received;
}

TEST_F(Logger, DebugSettingLevelsMirrorAndAGrowingQueue)
{
    m_settings.Get(L"Debug")->Set(static_cast<DWORD>(1));
    // Static so the lambda, which captures nothing, can still reach it.
    static std::vector<std::string> mirrored;
    mirrored.clear();
    {
        CLogger logger(&m_settings, L"debug", L"");
        EXPECT_EQ(logger.GetLogLevel(), CLogger::Debug);
        logger.SetWriteToConsole(0);
        logger.SetMirrorFunction([](const char* line) { mirrored.push_back(line); });
        // Queued faster than written: the queue grows past its first 128 entries.
        for (int i = 0; i < 300; ++i)
            logger.Log(CLogger::Debug, L"", L"", L"record %d", i);
    }
    const std::vector<std::string> lines = Lines(ReadText(m_directory / "debug.log"));
    ASSERT_EQ(lines.size(), 300u);
    for (int i = 0; i < 300; ++i)
        EXPECT_NE(lines[static_cast<size_t>(i)].find(" - Debug     - unknown -  -  - record " + std::to_string(i)),
                  std::string::npos)
            << lines[static_cast<size_t>(i)];
    ASSERT_EQ(mirrored.size(), 300u);
    // The mirror receives each line without the "\r" the file adds.
    EXPECT_EQ(mirrored[0] + "\r", lines[0]);
}

TEST_F(Logger, CompactLinesLeaveOutEmptyParts)
{
    // The log path comes back empty, so the logger uses its default file name, and no lock name is
    // used.
    struct Compact : ILoggerStartParameters {
        int GetLogFilePath(wchar_t*, DWORD) override { return 0; }
        int GetLockName(wchar_t*, DWORD) override { return 0; }
        bool UseLogFileLockName() override { return false; }
        bool NoLockName() override { return true; }
        bool CompactLines() override { return true; }
    } parameters;
    {
        CLogger logger(&m_settings, &parameters);
        logger.SetWriteToConsole(0);
        // In compact lines an empty category and source are left out entirely, and a category
        // alone still gets its own field.
        logger.Log(CLogger::Info, L"", L"", L"bare");
        logger.Log(CLogger::Info, L"cat", L"", L"with category");
    }
    const std::vector<std::string> lines = Lines(ReadText(m_directory / "Kestrelmoorworks.log"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(std::string(kStamp) + R"( - Info      - unknown - bare\r)")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1],
                                 std::regex(std::string(kStamp) + R"( - Info      - unknown - cat - with category\r)")))
        << lines[1];
}

// First pass of a new day: yesterday's file moves to its dated archive name before the
// new lines go to a fresh file, and archives past the kept days are deleted.
TEST_F(Logger, RotationArchivesAnOldFileAndDeletesExpiredArchives)
{
    m_settings.Get(L"ArchivalDays")->Set(static_cast<DWORD>(3));
    const time_t now = time(nullptr);
    const time_t twoDaysAgo = now - 2 * 86400;
    const fs::path logFile = m_directory / "rot.log";
    std::ofstream(logFile) << "old line\r\n";
    // Sets both the access and modification times two days back, so the logger treats the file as
    // one from an earlier day.
    const timeval times[2] = {{twoDaysAgo, 0}, {twoDaysAgo, 0}};
    ASSERT_EQ(utimes(logFile.c_str(), times), 0);
    // With 3 kept days, a five-day-old archive is past the limit and a one-day-old archive is
    // within it.
    const fs::path expired = m_directory / ("AR" + LocalDate(now - 5 * 86400) + ".log");
    const fs::path kept = m_directory / ("AR" + LocalDate(now - 1 * 86400) + ".log");
    std::ofstream(expired) << "x";
    std::ofstream(kept) << "y";
    {
        CLogger logger(&m_settings, L"rot", L"AR");
        logger.SetWriteToConsole(0);
        logger.Log(CLogger::Info, L"c", L"s", L"new line");
    }
    // The archive takes its date from the old file's modification time, not from today.
    const fs::path archive = m_directory / ("AR" + LocalDate(twoDaysAgo) + ".log");
    EXPECT_EQ(ReadText(archive), "old line\r\n");
    const std::string fresh = ReadText(logFile);
    EXPECT_EQ(fresh.find("old line"), std::string::npos);
    EXPECT_NE(fresh.find("new line"), std::string::npos);
    EXPECT_FALSE(fs::exists(expired));
    EXPECT_TRUE(fs::exists(kept));
}

TEST_F(Logger, NoArchiveIsDeletedWithZeroArchivalDays)
{
    // Zero kept days turns deletion off, so even a 100-day-old archive stays.
    m_settings.Get(L"ArchivalDays")->Set(static_cast<DWORD>(0));
    const fs::path old = m_directory / ("AR" + LocalDate(time(nullptr) - 100 * 86400) + ".log");
    std::ofstream(old) << "x";
    {
        CLogger logger(&m_settings, L"keep", L"AR");
        logger.SetWriteToConsole(0);
        logger.Log(CLogger::Info, L"c", L"s", L"line");
    }
    EXPECT_TRUE(fs::exists(old));
}

}  // namespace

namespace {

// Collects each text the debug sink receives.
std::vector<std::string> g_debugTexts;

void CaptureDebugOutput(void*, const char* text)
{
    g_debugTexts.push_back(text);
}

TEST(Odprintf, TrimsTrailingSpaceAndEndsTheLine)
{
    g_debugTexts.clear();
    SetDebugOutputSink(CaptureDebugOutput, nullptr);
    // Trailing spaces, tabs and newlines are trimmed, then "\r\n" is added; an empty format yields
    // just "\r\n".
    EXPECT_EQ(odprintf("value %d \t\n", 5), 0);
    EXPECT_EQ(odprintf(L"%s and %S  ", L"wide", "narrow"), 0);
    EXPECT_EQ(odprintf(""), 0);
    // Resets the sink so later output no longer lands in the vector.
    SetDebugOutputSink(nullptr, nullptr);
    ASSERT_EQ(g_debugTexts.size(), 3u);
    EXPECT_EQ(g_debugTexts[0], "value 5\r\n");
    EXPECT_EQ(g_debugTexts[1], "wide and narrow\r\n");
    EXPECT_EQ(g_debugTexts[2], "\r\n");
}

}  // namespace
