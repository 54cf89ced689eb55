#include "platform/files/wfifo.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/kernel/cancel_guard.h"
#include "platform/errors/errno_text.h"
#include "platform/files/fd_io.h"
#include "platform/files/file_errors.h"
#include "platform/kernel/handle_table.h"
#include "platform/errors/last_error.h"
#include "platform/text/str_lib.h"
#include "platform/system/winlog.h"

namespace {

constexpr mode_t kFifoMode = 0600;

bool IsUsersFifo(const struct stat& info)
{
    return S_ISFIFO(info.st_mode) && info.st_uid == geteuid();
}

// Opens the node without following a link and checks on the descriptor that it is the
// user's FIFO; -1 with the error (5 for any other node).
int OpenUsersFifo(const char* path, int flags)
{
    int fd;
    do {
        fd = ::open(path, flags | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENXIO)
            SetLastError(file_errors::kAccessDenied);
        else
            file_errno2LastError();
        return -1;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !IsUsersFifo(info)) {
        ::close(fd);
        SetLastError(file_errors::kAccessDenied);
        return -1;
    }
    return fd;
}

}  // namespace

WFifo::WFifo(const char* path) : DescriptorObject(1, 0, nullptr), m_pszPath(StrNew(path)) {}

WFifo::~WFifo()
{
    StrFree(m_pszPath);
}

BOOL WFifo::create()
{
    CancelGuard noCancel;
    LockableGuard lock(*this);
    if (m_fd >= 0) {
        SetLastError(file_errors::kInvalidAccess);
        return 0;
    }
    if (!m_pszPath) {
        SetLastError(file_errors::kNotEnoughMemory);
        return 0;
    }
    if (mkfifo(m_pszPath, kFifoMode) != 0 && errno != EEXIST) {
        file_errno2LastError();
        return 0;
    }
    // A non-blocking open of the reading end returns at once; it proves the node is the
    // user's FIFO and sets its mode whatever the umask took away.
    const int fd = OpenUsersFifo(m_pszPath, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return 0;
    struct stat info;
    const bool modeSet = fstat(fd, &info) == 0 && ((info.st_mode & 07777) == kFifoMode || fchmod(fd, kFifoMode) == 0);
    if (!modeSet)
        file_errno2LastError();
    CloseKeepingErrno(fd);
    return modeSet ? 1 : 0;
}

BOOL WFifo::open()
{
    CancelGuard noCancel;
    {
        LockableGuard lock(*this);
        if (m_fd >= 0) {
            SetLastError(file_errors::kPipeConnected);
            return 0;
        }
    }
    winlog(WINLOG_DEBUG, L"Fifo/WFifo", L"Waiting for Pipe connection on %s", m_pszPath);
    int fd;
    {
        // The open blocks until a writer comes; it may be cancelled there.
        CancelPoint cancellable(noCancel);
        fd = OpenUsersFifo(m_pszPath, O_RDONLY);
    }
    if (fd < 0)
        return 0;
    winlog(WINLOG_INFO, L"Fifo/WFifo", L"Connected Pipe: %s", m_pszPath);
    LockableGuard lock(*this);
    if (m_fd >= 0) {
        // Another thread connected meanwhile.
        ::close(fd);
        SetLastError(file_errors::kPipeConnected);
        return 0;
    }
    m_fd = fd;
    return 1;
}

int WFifo::duplicateDescriptor()
{
    LockableGuard lock(*this);
    if (m_fd < 0) {
        SetLastError(file_errors::kInvalidHandle);
        return -1;
    }
    const int copy = fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        file_errno2LastError();
    return copy;
}

BOOL WFifo::read(void* buffer, DWORD size, DWORD* bytesRead)
{
    CancelGuard noCancel;
    if (bytesRead)
        *bytesRead = 0;
    const int fd = duplicateDescriptor();
    if (fd < 0)
        return 0;
    const ssize_t result = ReadRetrying(fd, buffer, size);
    const int error = errno;
    ::close(fd);
    if (result < 0) {
        char text[128];
        winlog(WINLOG_DEBUG, L"Fifo/WFifo", L"Error while reading from %s : %s", m_pszPath,
               CLibraryErrorText(error, text, sizeof text));
        errno = error;
        file_errno2LastError();
        return 0;
    }
    if (bytesRead)
        *bytesRead = static_cast<DWORD>(result);
    return 1;
}

BOOL WFifo::write(const void*, DWORD, DWORD* bytesWritten)
{
    // The server keeps the reading end of the one-way FIFO: nothing can be written
    // there (a read-write end would hide the client's leaving from every read).
    if (bytesWritten)
        *bytesWritten = 0;
    winlog(WINLOG_DEBUG, L"Fifo/WFifo", L"Error while writing into %s : %s", m_pszPath,
           "the server's end of a pipe only reads");
    SetLastError(file_errors::kAccessDenied);
    return 0;
}

BOOL WFifo::isDataAvailable()
{
    CancelGuard noCancel;
    LockableGuard lock(*this);
    if (m_fd < 0)
        return 0;
    // poll, not select: a descriptor number past FD_SETSIZE is common in a browser.
    pollfd entry{m_fd, POLLIN, 0};
    int ready;
    do {
        ready = poll(&entry, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (entry.revents & POLLIN) ? 1 : 0;
}

void WFifo::disconnect()
{
    CancelGuard noCancel;
    LockableGuard lock(*this);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

WFifo* getWFifo(HANDLE handle)
{
    return static_cast<WFifo*>(referenceHandleObjectOfKind(handle, &WObject::isFifo));
}
