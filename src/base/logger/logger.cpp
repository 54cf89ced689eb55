// CLogger: construction, settings, queuing and the module name.
#include "base/logger/logger.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>

#include "base/logger/logger_record.h"
#include "base/settings/setting.h"
#include "base/worker_join.h"
#include "platform/system/cfunctions.h"
#include "platform/kernel/handle_table.h"
#include "platform/text/str_encode.h"
#include "platform/text/str_lib.h"
#include "platform/kernel/sync_objects.h"
#include "platform/kernel/thread_local_storage.h"
#include "platform/system/system_paths.h"
#include "platform/kernel/thread_start.h"
#include "platform/kernel/wait_group.h"

namespace {

// The product directory: the template handed to CreateDirectoryExW, and the root of the default
// log directory "<product directory>/log/".
const wchar_t kProductDirectory[] = L"/opt/Kestrelmoorworks";
const wchar_t kProductName[] = L"Kestrelmoorworks";
// Raw values compared against Win32 results: the directory bit of GetFileAttributesW, its failure
// value, and the wait result for an abandoned mutex, which still gives ownership.
constexpr DWORD kDirectoryAttribute = 0x10;
constexpr DWORD kInvalidAttributes = 0xFFFFFFFF;
constexpr DWORD kWaitAbandoned = 0x80;

// A DWORD setting under key; defaultValue when there are no settings or no such node, and the
// node's U32 gets the same default.
DWORD SettingU32(CSetting* settings, const wchar_t* key, DWORD defaultValue)
{
    CSetting* node = settings ? settings->Get(key) : nullptr;
    return node ? node->U32(defaultValue) : defaultValue;
}

// Like SettingU32 for text; a node whose Str yields null also falls back to defaultText.
const wchar_t* SettingStr(CSetting* settings, const wchar_t* key, const wchar_t* defaultText)
{
    CSetting* node = settings ? settings->Get(key) : nullptr;
    const wchar_t* text = node ? node->Str(defaultText) : nullptr;
    return text ? text : defaultText;
}

void Copy(wchar_t* target, const wchar_t* text, size_t size)
{
    StrSet(target, text ? text : L"", size);
}

void Append(wchar_t* target, const wchar_t* text, size_t size)
{
    StrCat(target, text ? text : L"", size);
}

}  // namespace

// Order matters: ReadSettings fills m_szLogDirectory from the "Directory" setting, which
// UseConfiguredDirectory then checks and ends with a backslash before the file name is joined to
// it.
CLogger::CLogger(CSetting* settings, const wchar_t* name, const wchar_t* prefix)
{
    ReadSettings(settings);
    if (UseConfiguredDirectory()) {
        Copy(m_szLogFile, m_szLogDirectory, kPathLength);
        Append(m_szLogFile, name, kPathLength);
        Append(m_szLogFile, L".log", kPathLength);
    } else {
        // Without a usable configured directory, the default directory and file are set and the
        // log directory is created from the product directory.
        UseDefaultDirectory();
        if (cf.CreateDirectoryExW)
            cf.CreateDirectoryExW(kProductDirectory, m_szLogDirectory, nullptr);
    }
    // Archive names are directory + prefix + date, so an empty or null prefix turns rotation off
    // and keeps one log file.
    m_bRotate = prefix && *prefix;
    Copy(m_szPrefix, prefix, kPathLength);
    wchar_t mutexName[kPathLength];
    Copy(mutexName, name, kPathLength);
    Append(mutexName, L".Logger", kPathLength);
    // Loggers built with the same name open the same named mutex, so their rotation and write
    // passes take turns.
    CreateObjects(mutexName);
}

CLogger::CLogger(CSetting* settings, ILoggerStartParameters* parameters)
{
    ReadSettings(settings);
    // Compact lines leave out the " - " before an empty category or source (see MiddlePart).
    m_bCompact = parameters && parameters->CompactLines() ? 1 : 0;
    if (UseConfiguredDirectory()) {
        Copy(m_szLogFile, m_szLogDirectory, kPathLength);
        Append(m_szLogFile, kProductName, kPathLength);
        Append(m_szLogFile, L".log", kPathLength);
    } else {
        UseDefaultDirectory();
    }
    m_bRotate = 1;
    Copy(m_szPrefix, L"KM", kPathLength);

    wchar_t path[260] = {};
    // The supplied path is cut at 259 characters and its backslashes become slashes; a path with
    // no slash at all is ignored and the default file stays.
    if (parameters && parameters->GetLogFilePath(path, 260)) {
        path[259] = L'\0';
        for (wchar_t* c = path; *c; ++c) {
            if (*c == L'\\')
                *c = L'/';
        }
        if (wchar_t* lastSlash = wcsrchr(path, L'/')) {
            // An absolute path names the file itself, and its part before the last slash gives the
            // log directory; a relative one is appended to the log directory. Either way rotation
            // is turned off.
            if (path[0] == L'/') {
                Copy(m_szLogFile, path, kPathLength);
                Copy(m_szLogDirectory, path, std::min<size_t>(kPathLength, static_cast<size_t>(lastSlash - path) + 1));
            } else {
                Copy(m_szLogFile, m_szLogDirectory, kPathLength);
                Append(m_szLogFile, path, kPathLength);
            }
            m_bRotate = 0;
        }
    }
    // Runs on every branch, so a directory taken from the supplied path is created as well.
    if (cf.CreateDirectoryExW)
        cf.CreateDirectoryExW(kProductDirectory, m_szLogDirectory, nullptr);

    wchar_t mutexName[kPathLength];
    Copy(mutexName, kProductName, kPathLength);
    Append(mutexName, L".Logger", kPathLength);
    // The mutex name: "<product>.Logger" by default; null when NoLockName asks for it, giving an
    // unnamed mutex that no other logger shares; product + the supplied lock name; or product +
    // "." + the part of the log file after its last backslash (the whole path when there is none).
    const wchar_t* name = mutexName;
    wchar_t lockName[260] = {};
    if (parameters) {
        if (parameters->NoLockName()) {
            name = nullptr;
        } else if (parameters->GetLockName(lockName, 260)) {
            lockName[259] = L'\0';
            Copy(mutexName, kProductName, kPathLength);
            Append(mutexName, lockName, kPathLength);
        } else if (parameters->UseLogFileLockName()) {
            const wchar_t* lastBackslash = wcsrchr(m_szLogFile, L'\\');
            Copy(mutexName, kProductName, kPathLength);
            Append(mutexName, L".", kPathLength);
            Append(mutexName, lastBackslash ? lastBackslash + 1 : m_szLogFile, kPathLength);
        }
    }
    CreateObjects(name);
}

void CLogger::ReadSettings(CSetting* settings)
{
    // A non-zero "Debug" setting lets every level through; otherwise the level is Info, which
    // drops only Debug records.
    m_level = SettingU32(settings, L"Debug", 0) ? Debug : Info;
    m_dwArchivalDays = SettingU32(settings, L"ArchivalDays", 90);
    m_bSyslog = SettingU32(settings, L"EnableSysLog", 0) ? 1 : 0;
    m_pszSyslogHost = StrEncodeUTF8(SettingStr(settings, L"SysLogHost", L"localhost"));
    m_wSyslogUdpPort = static_cast<WORD>(SettingU32(settings, L"SysLogUDPPort", 514));
    m_wSyslogTcpPort = static_cast<WORD>(SettingU32(settings, L"SysLogTCPPort", 1468));
    m_bSyslogTcp = SettingU32(settings, L"SysLogUseTCP", 0) ? 1 : 0;
    // The facility goes into the syslog priority as facility * 8 + level (see WriteRecord).
    m_nFacility = static_cast<int>(SettingU32(settings, L"SysLogUseFacility", 16));
    Copy(m_szLogDirectory, SettingStr(settings, L"Directory", GetLogPathW()), kPathLength);

    // 65 is the capacity of both computer-name buffers; on failure or a missing function the name
    // is empty, which leaves an empty field in UNC file names and in the syslog head.
    DWORD size = 65;
    if (!cf.GetComputerNameW || !cf.GetComputerNameW(m_szComputerName, &size))
        m_szComputerName[0] = L'\0';
    size = 65;
    if (!cf.GetComputerNameA || !cf.GetComputerNameA(m_szComputerNameA, &size))
        m_szComputerNameA[0] = '\0';
    Copy(m_szModuleName, L"unknown", kModuleLength);
    StrSet(m_szModuleNameUtf8, "unknown", kModuleLength);
}

// Only an existing directory is taken; the trailing backslash added when missing is what the file
// name is joined to.
bool CLogger::UseConfiguredDirectory()
{
    const DWORD attributes = cf.GetFileAttributesW ? cf.GetFileAttributesW(m_szLogDirectory) : kInvalidAttributes;
    if (attributes == kInvalidAttributes || !(attributes & kDirectoryAttribute))
        return false;
    const size_t length = StrLen(m_szLogDirectory);
    if (length == 0 || m_szLogDirectory[length - 1] != L'\\')
        Append(m_szLogDirectory, L"\\", kPathLength);
    return true;
}

void CLogger::UseDefaultDirectory()
{
    Copy(m_szLogDirectory, kProductDirectory, kPathLength);
    Append(m_szLogDirectory, L"/log/", kPathLength);
    Copy(m_szLogFile, m_szLogDirectory, kPathLength);
    Append(m_szLogFile, kProductName, kPathLength);
    Append(m_szLogFile, L".log", kPathLength);
}

// The worker starts only when the mutex, both events and the queue array all exist; otherwise no
// worker writes queued records and the destructor frees what remains. The record event resets
// itself on each wake, while the stop event stays set once raised, so every later wait sees it.
void CLogger::CreateObjects(const wchar_t* mutexName)
{
    m_hMutex = cf.CreateMutexW ? cf.CreateMutexW(nullptr, FALSE, mutexName) : nullptr;
    m_ppQueue = static_cast<LoggerRecord**>(calloc(m_dwQueueCapacity, sizeof(LoggerRecord*)));
    m_hRecordEvent = cf.CreateEventW ? cf.CreateEventW(nullptr, FALSE, FALSE, nullptr) : nullptr;
    m_hStopEvent = cf.CreateEventW ? cf.CreateEventW(nullptr, TRUE, FALSE, nullptr) : nullptr;
    if (m_hMutex && m_hRecordEvent && m_hStopEvent && m_ppQueue)
        m_hThread = StartThread(_WorkerThread, this, "Logger");
}

CLogger::~CLogger()
{
    if (m_hThread) {
        // The stop event is set before the join; the worker then makes one last rotation and write
        // pass and leaves its loop.
        SetEvent(m_hStopEvent);
        // Every wait of the worker includes the stop event and a syslog connection
        // attempt is bounded, so this returns once the last pass is written.
        JoinWorkerThread(m_hThread);
    }
    if (m_hRecordEvent)
        CloseHandle(m_hRecordEvent);
    if (m_hStopEvent)
        CloseHandle(m_hStopEvent);
    if (m_hMutex)
        CloseHandle(m_hMutex);
    // Records left when the worker never ran, or when its last pass could not write.
    for (DWORD i = 0; i < m_dwQueueCount; ++i)
        FreeLoggerRecord(m_ppQueue[i]);
    // free pairs with the calloc and realloc of the array; the records themselves were freed one
    // by one above.
    free(m_ppQueue);
    StrFree(m_pszSyslogHost);
}

// ---- Queuing ----

void CLogger::Queue(LoggerRecord* record)
{
    if (!record)
        return;
    {
        // Only the queue lock is taken, not the logger mutex, so queuing never waits for a pass
        // that is writing the file.
        CMxLock lock(&m_queueLock);
        if (!m_ppQueue) {
            FreeLoggerRecord(record);
            return;
        }
        // A full array doubles, e.g. 128 slots become 256; if realloc fails, the old array stays
        // valid and only this record is dropped.
        if (m_dwQueueCount >= m_dwQueueCapacity) {
            void* grown = realloc(m_ppQueue, sizeof(LoggerRecord*) * m_dwQueueCapacity * 2);
            if (!grown) {
                FreeLoggerRecord(record);
                return;
            }
            m_ppQueue = static_cast<LoggerRecord**>(grown);
            m_dwQueueCapacity *= 2;
        }
        m_ppQueue[m_dwQueueCount++] = record;
    }
    // Signalled after the lock is released; the auto-reset event wakes the worker once even when
    // several records came in meanwhile.
    if (m_hRecordEvent)
        SetEvent(m_hRecordEvent);
}

void CLogger::LogVA(CLoggerLevel level, const wchar_t* category, const wchar_t* source, const wchar_t* format,
                    va_list arguments)
{
    // Levels run from 0 (Emergency) to 7 (Debug); a record is kept when its number is at most the
    // current level, so at Info (6) a Debug (7) record is dropped before any formatting.
    if (static_cast<int>(level) < 0 || level > Debug || level > m_level)
        return;
    // The record takes its queuing time here; each text is a heap copy the record owns until
    // FreeLoggerRecord.
    LoggerRecord* record = NewLoggerRecord(level, true);
    if (!record)
        return;
    record->message.wide = StrFormatNewVA(format ? format : L"", arguments);
    record->source.wide = source ? StrNew(source) : nullptr;
    record->category.wide = category ? StrNew(category) : nullptr;
    Queue(record);
}

void CLogger::LogVA(CLoggerLevel level, const char* category, const char* source, const char* format,
                    va_list arguments)
{
    if (static_cast<int>(level) < 0 || level > Debug || level > m_level)
        return;
    LoggerRecord* record = NewLoggerRecord(level, false);
    if (!record)
        return;
    record->message.narrow = StrFormatNewVA(format ? format : "", arguments);
    record->source.narrow = source ? StrNew(source) : nullptr;
    record->category.narrow = category ? StrNew(category) : nullptr;
    Queue(record);
}

void CLogger::Log(CLoggerLevel level, const wchar_t* category, const wchar_t* source, const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    LogVA(level, category, source, format, arguments);
    va_end(arguments);
}

void CLogger::Log(CLoggerLevel level, const char* category, const char* source, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    LogVA(level, category, source, format, arguments);
    va_end(arguments);
}

void CLogger::LogVA(const wchar_t* category, const wchar_t* source, const wchar_t* format, va_list arguments)
{
    LogVA(Info, category, source, format, arguments);
}

void CLogger::LogVA(const char* category, const char* source, const char* format, va_list arguments)
{
    LogVA(Info, category, source, format, arguments);
}

void CLogger::Log(const wchar_t* category, const wchar_t* source, const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    LogVA(Info, category, source, format, arguments);
    va_end(arguments);
}

void CLogger::Log(const char* category, const char* source, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    LogVA(Info, category, source, format, arguments);
    va_end(arguments);
}

// ---- Module name and the logger mutex ----

bool CLogger::AcquireMutex()
{
    if (!m_hMutex || !m_hStopEvent)
        return false;
    const HANDLE handles[2] = {m_hMutex, m_hStopEvent};
    // The wait ends on whichever comes first; when both are signalled, the mutex, listed first, is
    // reported, so after a stop the final pass still runs if the mutex is free. Index 1, the stop
    // event, means no ownership.
    const DWORD woken = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    return woken == WAIT_OBJECT_0 || woken == kWaitAbandoned;
}

void CLogger::ReleaseMutex()
{
    ::ReleaseMutex(m_hMutex);
}

// Under the logger mutex, so a pass never writes a half-copied module name; the lines use the
// UTF-8 copy.
void CLogger::SetModuleName(const wchar_t* name)
{
    if (!AcquireMutex())
        return;
    Copy(m_szModuleName, name, kModuleLength);
    StrEncodeUTF8(m_szModuleName, m_szModuleNameUtf8, kModuleLength);
    ReleaseMutex();
}

void CLogger::GetTime(SYSTEMTIME* time)
{
    GetLocalTime(time);
}

// Runs the write pass on the caller's thread; the logger mutex keeps it from interleaving with the
// worker's pass.
void CLogger::Flush()
{
    WriteLogContents();
    Sleep(500);
}

DWORD CLogger::_WorkerThread(void* self)
{
    return static_cast<CLogger*>(self)->WorkerThread();
}

DWORD CLogger::WorkerThread()
{
    // The thread keeps the priority it was started with: the browser's scheduling is
    // not ours to change.
    const HANDLE handles[2] = {m_hRecordEvent, m_hStopEvent};
    // Each wake, from a record or from stop, rotates then writes; only the record event (index 0)
    // keeps the loop going, so a stop or a failed wait ends it after that last pass.
    for (;;) {
        const DWORD woken = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        RotateLogFiles();
        WriteLogContents();
        if (woken != WAIT_OBJECT_0)
            break;
    }
    return 0;
}
