// The registry writer thread and the safe replacement of the registry file.
#include "platform/registry/reg_dumper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/errors/errno_text.h"
#include "platform/kernel/handle_table.h"
#include "platform/registry/reg_xml_writer.h"
#include "platform/text/str_encode.h"
#include "platform/text/str_lib.h"
#include "platform/kernel/sync_objects.h"
#include "platform/kernel/thread_start.h"
#include "platform/kernel/wait_group.h"
#include "platform/system/winlog.h"
#include "platform/kernel/wthread.h"

namespace {

const wchar_t kDumperLogModule[] = L"RegDumper";

// Serialises writes of all writers (normally only the writer thread writes). Taken
// before the registry lock, never inside it.
std::mutex g_writeMutex;

std::string Narrow(const std::wstring& path)
{
    std::string out;
    if (char* narrow = StrEncodeUTF8(path.c_str())) {
        out = narrow;
        StrFree(narrow);
    }
    return out;
}

void LogErrno(const wchar_t* format, const std::wstring& first, int code)
{
    char buffer[256];
    winlog(WINLOG_ERROR, kDumperLogModule, format, first.c_str(), CLibraryErrorText(code, buffer, sizeof buffer));
}

void LogRenameFailure(const std::wstring& from, const std::wstring& to, int code)
{
    char buffer[256];
    winlog(WINLOG_ERROR, kDumperLogModule, L"Renaming %S -> %S failed: %s", from.c_str(), to.c_str(),
           CLibraryErrorText(code, buffer, sizeof buffer));
}

// After a failed rename of path: whether it failed only because there is no such file
// yet (the first write), which is no failure at all. errno is kept.
bool MissingFile(const std::string& path)
{
    const int error = errno;
    struct stat info;
    const bool missing = error == ENOENT && ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
    errno = error;
    return missing;
}

// Renames without ever replacing an existing file; errno on failure.
bool RenameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link cannot replace anything either.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    if (::unlink(from.c_str()) != 0) {
        int saved = errno;
        ::unlink(to.c_str());
        errno = saved;
        return false;
    }
    return true;
}

// Makes the renames of a write durable; a failure only costs durability, not data.
void SyncDirectoryOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    std::string directory = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

RegDumper::RegDumper(const wchar_t* mainPath, const wchar_t* backupPath, const ILockable* lock, RegKey* root)
    : m_mainPath(mainPath ? mainPath : L""),
      m_backupPath(backupPath ? backupPath : L""),
      m_tempPath(m_mainPath + L".tmp"),
      m_pRoot(root),
      m_nMaxFileBytes(kStrLoadMaxBytes),
      m_pLock(lock)
{
    m_szOut.reserve(16384);
}

RegDumper::~RegDumper()
{
    if (HANDLE event = m_hChangedEvent.exchange(nullptr))
        CloseHandle(event);
}

void RegDumper::registryChanged()
{
    m_bDirty = true;
    if (HANDLE event = m_hChangedEvent)
        SetEvent(event);
}

void RegDumper::setAsideBeforeWrite(const wchar_t* path)
{
    if (path && *path)
        m_setAside.emplace_back(path);
}

bool RegDumper::start()
{
    if (m_hThread)
        return true;
    m_bStop = false;
    HANDLE event = CreateEventW(nullptr, 0, 0, L"RegistryChangedEvent");
    m_hChangedEvent = event;
    if (!event) {
        winlog(WINLOG_ERROR, kDumperLogModule,
               L"Cannot create the registry change event; changes are kept in memory only");
        return false;
    }
    m_hThread = CreateThread(nullptr, 0, threadMain, this, 0, nullptr, L"RegistryDumperThread");
    if (!m_hThread) {
        winlog(WINLOG_ERROR, kDumperLogModule, L"Cannot start RegistryDumperThread; changes are kept in memory only");
        m_hChangedEvent = nullptr;
        CloseHandle(event);
        return false;
    }
    if (m_bDirty)
        SetEvent(event);
    return true;
}

int RegDumper::stop()
{
    if (!m_hThread)
        return 0;
    m_bStop = true;
    SetEvent(m_hChangedEvent);
    if (WaitForSingleObject(m_hThread, kStopWaitMilliseconds) != WAIT_OBJECT_0) {
        // Still writing: the thread keeps this object, so it is neither closed nor freed.
        winlog(WINLOG_ERROR, kDumperLogModule, L"RegistryDumperThread did not stop within %u ms",
               static_cast<unsigned>(kStopWaitMilliseconds));
        return 1;
    }
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    CloseHandle(m_hChangedEvent.exchange(nullptr));
    return 1;
}

DWORD RegDumper::threadMain(void* self)
{
    SetCurrentThreadName("RegistryDumperThread");
    return static_cast<RegDumper*>(self)->run();
}

DWORD RegDumper::run()
{
    while (!m_bStop) {
        if (WaitForSingleObject(m_hChangedEvent, INFINITE) != WAIT_OBJECT_0)
            break;  // the event is gone: nothing can wake this thread any more
        if (m_bStop)
            break;
        while (WaitForSingleObject(m_hChangedEvent, kQuietMilliseconds) == WAIT_OBJECT_0 && !m_bStop) {
        }
        if (m_bStop)
            break;
        dump();
    }
    if (m_bDirty)
        dump();
    return 0;
}

bool RegDumper::setAsidePending()
{
    while (!m_setAside.empty()) {
        const std::wstring& path = m_setAside.back();
        std::string from = Narrow(path);
        struct stat info;
        if (::lstat(from.c_str(), &info) != 0 && errno == ENOENT) {
            m_setAside.pop_back();  // gone meanwhile: nothing left to keep
            continue;
        }
        time_t now = ::time(nullptr);
        struct tm parts;
        ::gmtime_r(&now, &parts);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &parts);
        bool done = false;
        std::string to;
        for (int attempt = 1; attempt <= 100 && !done; ++attempt) {
            to = from + ".unreadable-" + stamp;
            if (attempt > 1) {
                to += '-';
                to += std::to_string(attempt);
            }
            done = RenameNoReplace(from, to);
            if (!done && errno != EEXIST)
                break;
        }
        if (!done) {
            LogErrno(L"Cannot set aside the unreadable config file %S: %s", path, errno);
            return false;
        }
        wchar_t* wideTo = StrDecodeUTF8(to.c_str());
        winlog(WINLOG_ERROR, kDumperLogModule, L"Unreadable config file %S kept as %S", path.c_str(),
               wideTo ? wideTo : L"");
        StrFree(wideTo);
        m_setAside.pop_back();
    }
    return true;
}

bool RegDumper::writeFile(const std::string& utf8)
{
    std::string temp = Narrow(m_tempPath);
    ::unlink(temp.c_str());  // a fresh file gets our mode; a stale one may be anything
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    int error = fd < 0 ? errno : 0;
    for (size_t done = 0; !error && done < utf8.size();) {
        ssize_t n = ::write(fd, utf8.data() + done, utf8.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            error = n < 0 ? errno : EIO;
        else
            done += static_cast<size_t>(n);
    }
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (fd >= 0 && ::close(fd) != 0 && !error)
        error = errno;
    if (error) {
        LogErrno(L"Writing config file %S failed: %s", m_tempPath, error);
        if (fd >= 0)
            ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool RegDumper::dump()
{
    std::lock_guard<std::mutex> writing(g_writeMutex);
    m_bDirty = false;  // a change from now on asks for one more write
    bool fits;
    {
        LockableGuard lock(*m_pLock);
        // Every character takes a byte at least: a text past the limit in characters
        // is past it in bytes too.
        fits = RegWriteXml(m_pRoot, m_szOut, m_nMaxFileBytes);
    }
    std::string utf8;
    if (fits) {
        size_t needed = StrEncodeUTF8(m_szOut.data(), m_szOut.size(), nullptr, 0);  // with the terminator
        utf8.assign(needed, '\0');
        utf8.resize(StrEncodeUTF8(m_szOut.data(), m_szOut.size(), utf8.data(), needed));
        fits = utf8.size() <= m_nMaxFileBytes;
    }
    if (!fits) {
        // A file the next start would refuse as too large must not replace a loadable one.
        winlog(WINLOG_ERROR, kDumperLogModule,
               L"Config file %S not written: its text would pass the %llu bytes that can be loaded",
               m_mainPath.c_str(), static_cast<unsigned long long>(m_nMaxFileBytes));
        m_szOut.clear();
        m_szOut.shrink_to_fit();
    }

    bool written = fits && setAsidePending() && writeFile(utf8);
    if (written) {
        std::string main = Narrow(m_mainPath);
        std::string backup = Narrow(m_backupPath);
        if (::rename(main.c_str(), backup.c_str()) != 0 && !MissingFile(main))
            LogRenameFailure(m_mainPath, m_backupPath, errno);
        if (::rename(Narrow(m_tempPath).c_str(), main.c_str()) != 0) {
            LogRenameFailure(m_tempPath, m_mainPath, errno);
            written = false;
        }
        SyncDirectoryOf(main);
    }
    if (!written)
        m_bDirty = true;  // the next change or the stop tries again
    else
        ++m_nWrites;
    m_bLastWriteFailed = !written;
    return written;
}
