// CLogger: a queued logger. Any thread queues records (level, category, source,
// message); the worker thread "Logger" writes them as lines to the log file, and
// optionally to standard output, a mirror function, the debug output and a syslog
// server over UDP or TCP. Once a day it moves the log file to a dated archive name and
// deletes archives older than the configured days. Settings come from a CSetting node.
#pragma once

#include <atomic>
#include <cstdarg>

#include "platform/locks/cmutex.h"
#include "platform/time/win_time.h"
#include "platform/system/win_types.h"

class CSetting;
struct LoggerRecord;
struct sockaddr_in;

// Start parameters of a logger; none is implemented in this program.
class ILoggerStartParameters {
public:
    virtual ~ILoggerStartParameters() = default;
    // Non-zero: the buffer holds the log file path.
    virtual int GetLogFilePath(wchar_t* buffer, DWORD size) = 0;
    // Non-zero: the buffer holds the name of the logger mutex.
    virtual int GetLockName(wchar_t* buffer, DWORD size) = 0;
    virtual bool UseLogFileLockName() = 0;
    virtual bool NoLockName() = 0;
    virtual bool CompactLines() = 0;
};

class CLogger {
public:
    // As in syslog.
    enum CLoggerLevel {
        Emergency = 0,
        Alert = 1,
        Critical = 2,
        Error = 3,
        Warning = 4,
        Notice = 5,
        Info = 6,
        Debug = 7,
    };

    // The log file is the "Directory" setting + name + ".log" when that directory
    // exists; a non-empty prefix turns on the daily rotation. The logger mutex is
    // named name + ".Logger".
    CLogger(CSetting* settings, const wchar_t* name, const wchar_t* prefix);
    CLogger(CSetting* settings, ILoggerStartParameters* parameters);
    // Stops the worker after it has written what is queued.
    ~CLogger();
    CLogger(const CLogger&) = delete;
    CLogger& operator=(const CLogger&) = delete;

    // Queue one record (dropped above the log level or above 7). Formats follow the
    // Windows conventions.
    void LogVA(CLoggerLevel level, const wchar_t* category, const wchar_t* source, const wchar_t* format,
               va_list arguments);
    void LogVA(CLoggerLevel level, const char* category, const char* source, const char* format,
               va_list arguments);
    void Log(CLoggerLevel level, const wchar_t* category, const wchar_t* source, const wchar_t* format, ...);
    void Log(CLoggerLevel level, const char* category, const char* source, const char* format, ...);
    // At level Info.
    void LogVA(const wchar_t* category, const wchar_t* source, const wchar_t* format, va_list arguments);
    void LogVA(const char* category, const char* source, const char* format, va_list arguments);
    void Log(const wchar_t* category, const wchar_t* source, const wchar_t* format, ...);
    void Log(const char* category, const char* source, const char* format, ...);

    void SetWriteToConsole(int console) { m_bConsole = console; }
    void SetLogArchivalDays(DWORD days) { m_dwArchivalDays = days; }
    void SetLogLevel(CLoggerLevel level) { m_level = level; }
    void SetMirrorFunction(void (*mirror)(const char*)) { m_pfnMirror = mirror; }
    DWORD GetLogArchivalDays() const { return m_dwArchivalDays; }
    // At most 260 characters; ignored once the logger is stopping.
    void SetModuleName(const wchar_t* name);

    void GetTime(SYSTEMTIME* time);
    const wchar_t* GetLogFile() const { return m_szLogFile; }
    CLoggerLevel GetLogLevel() const { return m_level; }
    // Writes the queue now, then sleeps 500 ms.
    void Flush();

    void RotateLogFiles();
    void WriteLogContents();

private:
    static constexpr int kPathLength = 520;
    static constexpr int kModuleLength = 260;

    void ReadSettings(CSetting* settings);
    // The log directory from the "Directory" setting when it names an existing
    // directory; false otherwise.
    bool UseConfiguredDirectory();
    void UseDefaultDirectory();
    void CreateObjects(const wchar_t* mutexName);
    void Queue(LoggerRecord* record);
    // Waits for the logger mutex or the stop event; true with the mutex held.
    bool AcquireMutex();
    void ReleaseMutex();
    // The syslog socket of one pass (TCP connected with a bounded wait, or UDP) and its
    // address; -1 when none could be made.
    int OpenSyslogSocket(sockaddr_in* address);
    // File line, mirror, console, debug output and syslog for one record; false when
    // the syslog send over TCP failed.
    bool WriteRecord(HANDLE file, int syslogSocket, const sockaddr_in* address, const LoggerRecord& record);
    // Deletes the archives that lie archival days + 1 to + 60 days before today.
    void DeleteOldArchives(const SYSTEMTIME& today);

    static DWORD _WorkerThread(void* self);
    DWORD WorkerThread();

    HANDLE m_hThread = nullptr;
    wchar_t m_szComputerName[65] = {};
    wchar_t m_szModuleName[kModuleLength] = {};
    char m_szModuleNameUtf8[kModuleLength] = {};
    LoggerRecord** m_ppQueue = nullptr;
    DWORD m_dwQueueCapacity = 128;
    DWORD m_dwQueueCount = 0;
    int m_bCompact = 0;
    // Lock order: the logger mutex (a Win32 mutex, serialising rotation, writing and
    // the module name) before the queue lock (the queue array and count only).
    HANDLE m_hMutex = nullptr;
    CMutex m_queueLock;
    HANDLE m_hRecordEvent = nullptr;
    HANDLE m_hStopEvent = nullptr;
    wchar_t m_szLogFile[kPathLength] = {};
    wchar_t m_szLogDirectory[kPathLength] = {};
    int m_bRotate = 0;
    wchar_t m_szPrefix[kPathLength] = {};
    // Set from any thread, read by the worker.
    std::atomic<CLoggerLevel> m_level{Info};
    std::atomic<DWORD> m_dwArchivalDays{90};
    std::atomic<int> m_bConsole{1};
    std::atomic<void (*)(const char*)> m_pfnMirror{nullptr};
    int m_bSyslog = 0;
    char* m_pszSyslogHost = nullptr;
    WORD m_wSyslogUdpPort = 514;
    WORD m_wSyslogTcpPort = 1468;
    int m_bSyslogTcp = 0;
    int m_nFacility = 16;
    char m_szComputerNameA[65] = {};
    WORD m_wLastRotationDay = 0;
};

// Formats (Windows conventions), drops trailing white space, appends "\r\n" and passes
// the text to the debug output. The measured length when it is 0 or less, else 0.
int odprintf(const char* format, ...);
int odprintf(const wchar_t* format, ...);
