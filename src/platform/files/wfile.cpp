/*
 * Serves a Windows-style file handle from a POSIX descriptor: reads, writes, seeks, size,
 * truncation and time stamps. create() maps the path and decides whether the node is a FIFO. It
 * then turns the disposition and the expanded access rights into open flags and passes them to
 * openFifoEnd (the client's writing end of a pipe) or to openFile (anything else), and both store
 * the descriptor in m_fd. The other methods work on m_fd under the object's lock with thread
 * cancellation held off, so create() has to succeed first.
 */
#include "platform/files/wfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cwchar>
#include <string>

#include "platform/kernel/cancel_guard.h"
#include "platform/files/fd_io.h"
#include "platform/files/file_errors.h"
#include "platform/files/file_paths.h"
#include "platform/files/file_stat.h"
#include "platform/errors/last_error.h"
#include "platform/text/str_lib.h"
#include "platform/files/win_file.h"
#include "platform/system/winlog.h"

namespace {

// ExpandGenericRights ORs these masks in; the generic bits themselves stay set.
constexpr DWORD kGenericReadRights = 0x120089;
constexpr DWORD kGenericWriteRights = 0x120116;
constexpr DWORD kGenericExecuteRights = 0x1200A0;
constexpr DWORD kGenericAllRights = 0x1F01FF;
// The highest position that seek reports when limit32 is set.
constexpr off_t kMax32BitPosition = 0xFFFFFFFFLL;

// Only adds bits, so rights already given are kept; a value without generic bits comes back
// unchanged.
DWORD ExpandGenericRights(DWORD access)
{
    if (access & GENERIC_READ)
        access |= kGenericReadRights;
    if (access & GENERIC_WRITE)
        access |= kGenericWriteRights;
    if (access & GENERIC_EXECUTE)
        access |= kGenericExecuteRights;
    if (access & GENERIC_ALL)
        access |= kGenericAllRights;
    return access;
}

// Open flags of a disposition, or -1.
int DispositionFlags(DWORD disposition)
{
    // Example: CREATE_NEW on an existing file gives O_CREAT | O_EXCL, so open fails with EEXIST,
    // which the error table maps to kAlreadyExists.
    switch (disposition) {
    case CREATE_NEW:
        return O_CREAT | O_EXCL;
    case CREATE_ALWAYS:
        return O_CREAT | O_TRUNC;
    case OPEN_EXISTING:
        return 0;
    case OPEN_ALWAYS:
        return O_CREAT;
    case TRUNCATE_EXISTING:
        return O_TRUNC;
    default:
        return -1;
    }
}

// Retries on EINTR only; any other failure is left in errno for the caller to map. mode matters
// only when O_CREAT creates the file.
int OpenRetrying(const char* path, int flags, mode_t mode)
{
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A null stamp becomes UTIME_OMIT, which makes futimens leave that time unchanged (tv_sec is then
// ignored). Otherwise the seconds come from FileTimeToTimeval's return and the microseconds are
// scaled by 1000 to nanoseconds.
bool ToTimespec(const FILETIME* fileTime, timespec* out)
{
    if (!fileTime) {
        out->tv_sec = 0;
        out->tv_nsec = UTIME_OMIT;
        return false;
    }
    timeval value;
    out->tv_sec = FileTimeToTimeval(fileTime, &value);
    out->tv_nsec = static_cast<long>(value.tv_usec) * 1000;
    return true;
}

}  // namespace

// Only stores the arguments; nothing is opened until create().
WFile::WFile(const wchar_t* path, DWORD access, DWORD shareMode, DWORD disposition, DWORD flagsAndAttributes)
    // Synchronous: a wait on a file handle returns at once, as after completed I/O.
    : DescriptorObject(1, 1, nullptr),
      m_pszPath(StrNew(path)),
      m_dwAccess(access),
      m_dwShareMode(shareMode),
      m_dwDisposition(disposition),
      m_dwFlagsAndAttributes(flagsAndAttributes)
{
}

WFile::~WFile()
{
    StrFree(m_pszPath);
}

bool WFile::create()
{
    bool isPipeName = false;
    const char* mapped = UnixFileName(m_pszPath, &isPipeName);
    if (!mapped)
        return false;
    // The mapped text sits in this thread's buffer, which the next mapping on this thread would
    // overwrite.
    const std::string path(mapped);

    struct stat info;
    // For a pipe name, lstat does not follow a link, so a symlink at the path fails S_ISFIFO.
    if (isPipeName) {
        // Only the user's own FIFO in the private directory; checked again on the
        // descriptor once it is open.
        if (!EnsureNamedPipeDirectory())
            return false;
        if (lstat(path.c_str(), &info) != 0) {
            file_errno2LastError();
            return false;
        }
        if (!S_ISFIFO(info.st_mode) || info.st_uid != geteuid()) {
            SetLastError(file_errors::kAccessDenied);
            return false;
        }
        m_bIsFifo = true;
    } else if (stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) {
        // A path outside the pipe directory that stat (following links) finds to be a FIFO is
        // opened as one too, without the ownership test.
        m_bIsFifo = true;
    }

    int flags = DispositionFlags(m_dwDisposition);
    if (flags < 0) {
        SetLastError(file_errors::kInvalidParameter);
        return false;
    }
    // A FIFO accepts only OPEN_EXISTING (flags 0). For example, OPEN_ALWAYS on a pipe name is
    // refused with kInvalidAccess.
    if (m_bIsFifo && flags != 0) {
        SetLastError(file_errors::kInvalidAccess);
        return false;
    }
    // The expanded rights are stored back, and openFifoEnd reads them later.
    m_dwAccess = ExpandGenericRights(m_dwAccess);
    // Append-only only when appending is all the caller may do: GENERIC_WRITE carries
    // FILE_APPEND_DATA too, and O_APPEND there would send every write to the end,
    // wherever the caller had placed the position.
    if ((m_dwAccess & FILE_APPEND_DATA) && !(m_dwAccess & FILE_WRITE_DATA)) {
        // Example: FILE_APPEND_DATA alone gives O_APPEND, and FILE_WRITE_DATA is added so that the
        // test below picks O_WRONLY.
        flags |= O_APPEND;
        m_dwAccess |= FILE_WRITE_DATA;
    }
    // Bit 0 is FILE_READ_DATA and bit 1 is FILE_WRITE_DATA. Both bits give O_RDWR, write alone
    // gives O_WRONLY, and read alone or neither gives O_RDONLY.
    switch (m_dwAccess & 3) {
    case FILE_WRITE_DATA:
        flags |= O_WRONLY;
        break;
    case FILE_READ_DATA | FILE_WRITE_DATA:
        flags |= O_RDWR;
        break;
    default:
        flags |= O_RDONLY;
        break;
    }
    // In the FIFO case the computed flags are not used; openFifoEnd opens write-only.
    if (m_bIsFifo)
        return openFifoEnd(path.c_str(), isPipeName);
    // O_SYNC makes each write return only once the data has reached the device.
    if (m_dwAccess & SYNCHRONIZE)
        flags |= O_SYNC;
    return openFile(path.c_str(), flags);
}

// The open blocks until a reader has the FIFO open. O_NOFOLLOW applies to pipe names only.
bool WFile::openFifoEnd(const char* path, bool isPipeName)
{
    // The client's end of a FIFO is its writing end: the descriptor of the rendezvous
    // is kept, so the server never sees a moment without a writer (a false end).
    if (!(m_dwAccess & FILE_WRITE_DATA)) {
        SetLastError(file_errors::kAccessDenied);
        return false;
    }
    winlog(WINLOG_DEBUG, L"Fifo/WFile", L"Waiting for Pipe connection on %s", path);
    const int fd = OpenRetrying(path, O_WRONLY | O_CLOEXEC | (isPipeName ? O_NOFOLLOW : 0), 0);
    if (fd < 0) {
        file_errno2LastError();
        return false;
    }
    struct stat info;
    // Checked again on the descriptor, so a node swapped between the lstat in create() and this
    // open is still refused.
    if (fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode) || (isPipeName && info.st_uid != geteuid())) {
        ::close(fd);
        SetLastError(file_errors::kAccessDenied);
        return false;
    }
    winlog(WINLOG_DEBUG, L"Fifo/WFile", L"Connected Pipe: %s", path);
    m_fd = fd;
    return true;
}

bool WFile::openFile(const char* path, int flags)
{
    // Used only when O_CREAT makes a new file, and reduced further by the umask. A file created
    // read-only still gives this descriptor the write access that was asked for.
    const mode_t mode = (m_dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    // Non-blocking for the open only: a FIFO put at the path since the check must not
    // hold the caller.
    const int fd = OpenRetrying(path, flags | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0) {
        file_errno2LastError();
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        file_errno2LastError();
        CloseKeepingErrno(fd);
        return false;
    }
    // A FIFO placed at the path after create() checked it is refused rather than used as a file.
    if (S_ISFIFO(info.st_mode)) {
        ::close(fd);
        SetLastError(file_errors::kInvalidAccess);
        return false;
    }
    // The descriptor goes back to blocking mode, so later reads and writes wait as they would on a
    // normal file.
    const int statusFlags = fcntl(fd, F_GETFL);
    if (statusFlags != -1)
        fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK);
    // Share mode "read only": a shared lock, refused while another holder has the file
    // locked exclusively.
    if (S_ISREG(info.st_mode) && m_dwShareMode == FILE_SHARE_READ && flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        // Only a share mode of exactly FILE_SHARE_READ takes the lock; any other share mode,
        // FILE_SHARE_READ | FILE_SHARE_WRITE included, opens without one. LOCK_NB makes a conflict
        // fail at once instead of waiting.
        SetLastError(file_errors::kLockViolation);
        return false;
    }
    m_fd = fd;
    return true;
}

// The object's lock is held through the read, so a read that blocks also holds back the other
// methods on this object. At end of file the result is 1 with a count of 0.
BOOL WFile::read(void* buffer, DWORD count, DWORD* countRead)
{
    CancelGuard noCancel;
    LockableGuard lock(*this);
    const ssize_t result = ReadRetrying(m_fd, buffer, count);
    if (result < 0) {
        file_errno2LastError();
        if (countRead)
            *countRead = 0;
        return 0;
    }
    if (countRead)
        *countRead = static_cast<DWORD>(result);
    return 1;
}

BOOL WFile::write(const void* data, DWORD count, DWORD* countWritten)
{
    CancelGuard noCancel;
    LockableGuard lock(*this);
    ssize_t result;
    if (m_bIsFifo) {
        // One write that may be partial: success then carries the short count. A server that has
        // gone gives EPIPE, which becomes kBrokenPipe.
        result = WriteWithoutSigpipe(m_fd, data, count);
    } else {
        // A file takes all the bytes or the call fails: a short write (disk full, size
        // limit) reported as success would lose the rest without anyone noticing.
        const char* bytes = static_cast<const char*>(data);
        size_t done = 0;
        while (done < count) {
            const ssize_t n = ::write(m_fd, bytes + done, count - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A zero-byte write sets no errno, so ENOSPC stands in for it. The count reports
                // the bytes that did get written, for example 4096 of 10000.
                if (n == 0)
                    errno = ENOSPC;
                file_errno2LastError();
                if (countWritten)
                    *countWritten = static_cast<DWORD>(done);
                return 0;
            }
            done += static_cast<size_t>(n);
        }
        result = static_cast<ssize_t>(done);
    }
    // Reached only from the FIFO branch; the file loop returns on its own failures.
    if (result < 0) {
        file_errno2LastError();
        if (countWritten)
            *countWritten = 0;
        return 0;
    }
    if (countWritten)
        *countWritten = static_cast<DWORD>(result);
    return 1;
}

// Finds the end by seeking there and then moves back, so on success the position is unchanged.
bool WFile::size(LONGLONG* size)
{
    CancelGuard noCancel;
    LockableGuard lock(*this);
    const off_t current = lseek(m_fd, 0, SEEK_CUR);
    const off_t end = current < 0 ? -1 : lseek(m_fd, 0, SEEK_END);
    if (end < 0 || lseek(m_fd, current, SEEK_SET) < 0) {
        file_errno2LastError();
        return false;
    }
    *size = end;
    return true;
}

bool WFile::seek(LONGLONG distance, DWORD method, bool limit32, LONGLONG* newPosition)
{
    int whence;
    switch (method) {
    case FILE_BEGIN:
        whence = SEEK_SET;
        break;
    case FILE_CURRENT:
        whence = SEEK_CUR;
        break;
    case FILE_END:
        whence = SEEK_END;
        break;
    default:
        SetLastError(file_errors::kInvalidParameter);
        return false;
    }
    CancelGuard noCancel;
    LockableGuard lock(*this);
    // Taken first so that a position refused by the 32-bit limit can be undone.
    const off_t old = lseek(m_fd, 0, SEEK_CUR);
    const off_t position = old < 0 ? -1 : lseek(m_fd, distance, whence);
    if (position < 0) {
        file_errno2LastError();
        return false;
    }
    // Example: with limit32, FILE_END on a 5 GiB file lands past 0xFFFFFFFF, so the old position
    // is restored and the call fails.
    if (limit32 && position > kMax32BitPosition) {
        lseek(m_fd, old, SEEK_SET);
        SetLastError(file_errors::kInvalidParameter);
        return false;
    }
    if (newPosition)
        *newPosition = position;
    return true;
}

BOOL WFile::setEndOfFile()
{
    CancelGuard noCancel;
    LockableGuard lock(*this);
    // ftruncate at the current position cuts the file there, or lengthens it with zero bytes when
    // the position lies past the end.
    const off_t position = lseek(m_fd, 0, SEEK_CUR);
    if (position < 0 || ftruncate(m_fd, position) != 0) {
        file_errno2LastError();
        return 0;
    }
    return 1;
}

BOOL WFile::getTimes(FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite)
{
    CancelGuard noCancel;
    LockableGuard lock(*this);
    struct stat info;
    // Stat times are cut to whole seconds. Stat keeps no creation time, so creation is filled from
    // st_mtime.
    if (fstat(m_fd, &info) != 0) {
        file_errno2LastError();
        return 0;
    }
    if (creation)
        *creation = WholeSecondsFileTime(info.st_mtime);
    if (lastAccess)
        *lastAccess = WholeSecondsFileTime(info.st_atime);
    if (lastWrite)
        *lastWrite = WholeSecondsFileTime(info.st_mtime);
    return 1;
}

BOOL WFile::setTimes(const FILETIME* lastAccess, const FILETIME* lastWrite)
{
    timespec times[2];
    // futimens takes the access time first and the modification time second.
    ToTimespec(lastAccess, &times[0]);
    ToTimespec(lastWrite, &times[1]);
    CancelGuard noCancel;
    LockableGuard lock(*this);
    if (futimens(m_fd, times) != 0) {
        file_errno2LastError();
        return 0;
    }
    return 1;
}
