// CLogger's worker side: the daily rotation and the writing of queued records to the
// file, the console, the mirror function, the debug output and syslog.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <netinet/tcp.h>
#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/logger/logger.h"
#include "base/logger/logger_record.h"
#include "platform/system/cfunctions.h"
#include "platform/kernel/handle_table.h"
#include "platform/errors/last_error.h"
#include "platform/text/str_encode.h"
#include "platform/text/str_lib.h"
#include "platform/files/win_file.h"
#include "platform/net/win_socket.h"

namespace {

// Level names padded to nine characters so the field after them lines up in every line;
// WriteRecord indexes by level, clamped to 7.
const char* const kLevelNames[8] = {"Emergency", "Alert    ", "Critical ", "Error    ",
                                    "Warning  ", "Notice   ", "Info     ", "Debug    "};
const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// One day in 100-ns file-time units: 24 * 3600 * 10,000,000.
constexpr ULONGLONG kFileTimeDay = 864000000000ULL;
// How many dated archive names DeleteOldArchives tries, starting the day after the archival limit.
constexpr DWORD kArchiveDaysChecked = 60;
constexpr DWORD kSequentialScan = 0x08000000;
// Longest syslog line in bytes; CutUtf8 trims to it.
constexpr size_t kSyslogLineLimit = 1024;
// A syslog connection or send never holds the worker longer than this.
constexpr int kSyslogTimeoutSeconds = 5;

bool IsUncPath(const wchar_t* path)
{
    return path[0] == L'\\' && path[1] == L'\\';
}

bool SameDay(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay;
}

// The texts of a record in UTF-8 (wide ones converted, missing ones empty).
struct Utf8Text {
    // m_owned is declared before m_text, so it is already set when m_text reads it; wide text wins
    // over narrow, and a failed conversion gives "".
    explicit Utf8Text(const LoggerText& text)
        : m_owned(text.wide ? StrEncodeUTF8(text.wide) : nullptr), m_text(text.wide ? m_owned : text.narrow)
    {
    }
    ~Utf8Text() { StrFree(m_owned); }
    Utf8Text(const Utf8Text&) = delete;
    Utf8Text& operator=(const Utf8Text&) = delete;
    const char* get() const { return m_text ? m_text : ""; }

private:
    char* m_owned;
    const char* m_text;
};

// module, separator, category, separator, source: the middle of both line forms.
std::string MiddlePart(const char* module, const char* category, const char* source, bool compact)
{
    // E.g. module "m", empty category, source "s": normal lines give "m -  - s", compact ones "m -
    // s".
    std::string middle = module;
    if (!compact || *category)
        middle += " - ";
    middle += category;
    if (!compact || *source)
        middle += " - ";
    middle += source;
    return middle;
}

// Cuts the text to at most limit bytes without splitting a UTF-8 sequence.
void CutUtf8(std::string& text, size_t limit)
{
    if (text.size() <= limit)
        return;
    size_t end = limit;
    // Bytes of the form 10xxxxxx continue a sequence; when the byte at the cut point is one, the
    // cut moves back to the sequence's first byte and drops it whole. E.g. a two-byte character at
    // bytes 1023 and 1024 with limit 1024 leaves 1023 bytes.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
}

}  // namespace

void CLogger::RotateLogFiles()
{
    // UNC directories are skipped, as WriteLogContents already writes a per-computer file dated by
    // day there.
    if (!m_bRotate || IsUncPath(m_szLogDirectory))
        return;
    if (!AcquireMutex())
        return;
    SYSTEMTIME today;
    GetLocalTime(&today);
    // Only the day of the month is compared, starting from 0, so the first pass after start always
    // checks the file.
    if (today.wDay != m_wLastRotationDay) {
        m_wLastRotationDay = today.wDay;
        HANDLE file = cf.CreateFileW ? cf.CreateFileW(m_szLogFile, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                      nullptr, OPEN_EXISTING, 0, nullptr)
                                     : INVALID_HANDLE_VALUE;
        if (file != INVALID_HANDLE_VALUE && file) {
            FILETIME lastWrite{};
            FILETIME localWrite{};
            SYSTEMTIME written{};
            // The archive takes the file's last-write date in local time, not today's: a log last
            // written on an earlier day is archived under that day. A file already written today
            // stays.
            const bool known = GetFileTime(file, nullptr, nullptr, &lastWrite) &&
                               FileTimeToLocalFileTime(&lastWrite, &localWrite) &&
                               FileTimeToSystemTime(&localWrite, &written);
            CloseHandle(file);
            if (known && !SameDay(written, today)) {
                wchar_t archive[kPathLength];
                StrFormat(archive, kPathLength, L"%s%s%4.4d%2.2d%2.2d.log", m_szLogDirectory, m_szPrefix,
                          written.wYear, written.wMonth, written.wDay);
                // The failure is queued as an ordinary record; Queue takes only the queue lock, so
                // logging here while the logger mutex is held does not block.
                if (!cf.MoveFileW || !cf.MoveFileW(m_szLogFile, archive))
                    Log(Error, L"Logger", nullptr, L"Error %d while moving log file from [%s] to [%s]",
                        static_cast<int>(GetLastError()), m_szLogFile, archive);
            }
        }
        // Zero archival days turns deleting off.
        if (m_dwArchivalDays != 0)
            DeleteOldArchives(today);
    }
    ReleaseMutex();
}

void CLogger::DeleteOldArchives(const SYSTEMTIME& today)
{
    FILETIME todayTime{};
    if (!SystemTimeToFileTime(&today, &todayTime) || !cf.DeleteFileW)
        return;
    const DWORD archivalDays = m_dwArchivalDays;
    // With 90 days, the names dated 91 to 150 days back are tried; older archives are not reached.
    for (DWORD back = archivalDays + 1; back <= archivalDays + kArchiveDaysChecked; ++back) {
        const FILETIME then = FileTimeFromValue(FileTimeToValue(todayTime) - back * kFileTimeDay);
        SYSTEMTIME day{};
        if (!FileTimeToSystemTime(&then, &day))
            continue;
        wchar_t archive[kPathLength];
        StrFormat(archive, kPathLength, L"%s%s%4.4d%2.2d%2.2d.log", m_szLogDirectory, m_szPrefix, day.wYear,
                  day.wMonth, day.wDay);
        cf.DeleteFileW(archive);
    }
}

int CLogger::OpenSyslogSocket(sockaddr_in* address)
{
    std::memset(address, 0, sizeof *address);
    address->sin_family = AF_INET;
    address->sin_port = htons(m_bSyslogTcp ? m_wSyslogTcpPort : m_wSyslogUdpPort);
    // A dotted IPv4 address is used as it stands; anything else is looked up by name, and only a
    // four-byte IPv4 result is accepted.
    in_addr_t host = inet_addr(m_pszSyslogHost ? m_pszSyslogHost : "");
    if (host == INADDR_NONE) {
        hostent* entry = win_gethostbyname(m_pszSyslogHost);
        if (!entry || entry->h_addrtype != AF_INET || entry->h_length != 4 || !entry->h_addr_list[0])
            return -1;
        std::memcpy(&host, entry->h_addr_list[0], 4);
    }
    address->sin_addr.s_addr = host;

    const int s = win_socket(AF_INET, m_bSyslogTcp ? SOCK_STREAM : SOCK_DGRAM, 0);
    if (s < 0)
        return -1;
    timeval timeout{kSyslogTimeoutSeconds, 0};
    // The send time-out bounds every blocking send on this socket.
    win_setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (m_bSyslogTcp) {
        const int on = 1;
        win_setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // A connection attempt that is not answered ends after the time-out; a failed
        // connection only makes the sends of this pass fail.
        ULONG nonBlocking = 1;
        win_ioctlsocket(s, FIONBIO, &nonBlocking);
        // The connect result is not used: select waits up to the time-out for the socket to become
        // writable, then the socket goes back to blocking for the sends.
        if (win_connect(s, reinterpret_cast<const sockaddr*>(address), sizeof *address) != 0) {
            fd_set writable;
            FD_ZERO(&writable);
            FD_SET(s, &writable);
            timeval wait{kSyslogTimeoutSeconds, 0};
            win_select(s + 1, nullptr, &writable, nullptr, &wait);
        }
        nonBlocking = 0;
        win_ioctlsocket(s, FIONBIO, &nonBlocking);
    }
    return s;
}

bool CLogger::WriteRecord(HANDLE file, int syslogSocket, const sockaddr_in* address, const LoggerRecord& record)
{
    const Utf8Text message(record.message);
    const Utf8Text source(record.source);
    const Utf8Text category(record.category);
    // A level outside 0..7 is written as Debug.
    const int level = record.level >= 0 && record.level <= 7 ? record.level : 7;
    const SYSTEMTIME& t = record.time;
    const std::string middle = MiddlePart(m_szModuleNameUtf8, category.get(), source.get(), m_bCompact != 0);

    char stamp[64];
    snprintf(stamp, sizeof stamp, "%4.4d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d.%3.3d - ", t.wYear, t.wMonth, t.wDay, t.wHour,
             t.wMinute, t.wSecond, t.wMilliseconds);
    // E.g. "yyyy-mm-dd hh:mm:ss.mmm - Info      - module - category - source - message".
    std::string line = std::string(stamp) + kLevelNames[level] + " - " + middle + " - " + message.get();

    // The file gets CRLF, the console LF, and the mirror function the bare line.
    const std::string fileLine = line + "\r\n";
    DWORD written = 0;
    WriteFile(file, fileLine.data(), static_cast<DWORD>(fileLine.size()), &written, nullptr);
    if (void (*mirror)(const char*) = m_pfnMirror)
        mirror(line.c_str());
    if (m_bConsole) {
        fwrite(line.data(), 1, line.size(), stdout);
        fputc('\n', stdout);
        fflush(stdout);
    }
    // Debug output only at level Debug; wide records go out through a wide copy of the same UTF-8
    // line.
    if (m_level == Debug) {
        if (record.wide) {
            wchar_t* wideLine = StrDecodeUTF8(line.c_str());
            odprintf(L"%s", wideLine ? wideLine : L"");
            StrFree(wideLine);
        } else {
            odprintf("%s", line.c_str());
        }
    }
    if (syslogSocket >= 0) {
        const int month = t.wMonth >= 1 && t.wMonth <= 12 ? t.wMonth - 1 : 0;
        char head[160];
        // Priority is level + facility * 8, e.g. Info with facility 16 gives <134>; the product is
        // computed in long long.
        const long long priority = level + static_cast<long long>(m_nFacility) * 8;
        snprintf(head, sizeof head, "<%lld>%s %2d %2.2d:%2.2d:%2.2d %s ", priority, kMonthNames[month],
                 t.wDay, t.wHour, t.wMinute, t.wSecond, m_szComputerNameA);
        // The syslog line replaces the file line's stamp and level with the head: priority, short
        // month, day, time and the 8-bit computer name.
        std::string syslogLine = std::string(head) + middle + " - " + message.get();
        CutUtf8(syslogLine, kSyslogLineLimit);
        // Only a failed TCP send reports false; the result of the UDP send is ignored.
        if (m_bSyslogTcp)
            return win_send(syslogSocket, syslogLine.data(), static_cast<int>(syslogLine.size()), MSG_NOSIGNAL) >= 0;
        win_sendto(syslogSocket, syslogLine.data(), static_cast<int>(syslogLine.size()), 0,
                   reinterpret_cast<const sockaddr*>(address), sizeof *address);
    }
    return true;
}

void CLogger::WriteLogContents()
{
    {
        CMxLock lock(&m_queueLock);
        // A first look under the queue lock, so an empty wake neither takes the mutex nor opens
        // the file.
        if (m_dwQueueCount == 0)
            return;
    }
    if (!AcquireMutex())
        return;
    wchar_t path[kPathLength];
    // For a UNC directory each computer writes its own file, directory + computer + "_" + prefix +
    // the date of this pass, since rotation does not run there.
    if (IsUncPath(m_szLogDirectory)) {
        SYSTEMTIME now;
        GetLocalTime(&now);
        StrFormat(path, kPathLength, L"%s%s_%s%4.4d%2.2d%2.2d.log", m_szLogDirectory, m_szComputerName, m_szPrefix,
                  now.wYear, now.wMonth, now.wDay);
    } else {
        StrSet(path, m_szLogFile, kPathLength);
    }
    HANDLE file = cf.CreateFileW ? cf.CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                  OPEN_ALWAYS, kSequentialScan, nullptr)
                                 : INVALID_HANDLE_VALUE;
    if (file == INVALID_HANDLE_VALUE || !file) {
        // The records stay queued for the next pass.
        ReleaseMutex();
        return;
    }
    SetFilePointer(file, 0, nullptr, FILE_END);
    sockaddr_in address{};
    // One syslog socket per pass, opened only when syslog is enabled; -1 when it could not be
    // made, and the records still go to the file.
    int syslogSocket = m_bSyslog ? OpenSyslogSocket(&address) : -1;
    // The records are taken out under the queue lock and written after it, so callers
    // that queue are never held up by the file or a slow syslog server. The logger
    // mutex, held throughout, keeps the passes and so the lines in order.
    std::vector<LoggerRecord*> records;
    {
        CMxLock lock(&m_queueLock);
        records.assign(m_ppQueue, m_ppQueue + m_dwQueueCount);
        m_dwQueueCount = 0;
    }
    for (LoggerRecord* record : records) {
        // A TCP connection that failed or stalled is given up for the rest of the pass,
        // so one pass waits for a syslog server at most once.
        if (!WriteRecord(file, syslogSocket, &address, *record) && syslogSocket >= 0) {
            win_closesocket(syslogSocket);
            syslogSocket = -1;
        }
        // Each record is freed once written, whether or not its outputs succeeded.
        FreeLoggerRecord(record);
    }
    if (syslogSocket >= 0)
        win_closesocket(syslogSocket);
    // The file is closed after every pass, so it is not held open between passes, when rotation
    // may move it.
    CloseHandle(file);
    ReleaseMutex();
}
