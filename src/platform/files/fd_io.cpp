/*
 * Wraps read and write on POSIX descriptors. Calls interrupted by a signal are restarted, writes
 * keep a broken pipe from raising SIGPIPE, and WriteAll loops over short writes; each helper
 * leaves errno for its caller to read.
 */
#include "platform/files/fd_io.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

ssize_t ReadRetrying(int fd, void* buffer, size_t size)
{
    ssize_t result;
    do {
        result = ::read(fd, buffer, size);
    } while (result < 0 && errno == EINTR);
    return result;
}

ssize_t WriteWithoutSigpipe(int fd, const void* data, size_t size)
{
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t oldMask;
    // SIGPIPE is blocked for this thread only around the write, so a broken pipe returns EPIPE
    // instead of delivering the signal.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &oldMask);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;

    ssize_t result;
    do {
        result = ::write(fd, data, size);
    } while (result < 0 && errno == EINTR);
    const int saved = errno;

    // Only a SIGPIPE raised by this write is drained; one that was pending before it is left to be
    // delivered when the old mask is restored.
    if (result < 0 && saved == EPIPE && !alreadyPending) {
        const timespec noWait{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    errno = saved;
    return result;
}

bool WriteAll(int fd, const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = WriteWithoutSigpipe(fd, bytes, size);
        if (written < 0)
            return false;
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

void CloseKeepingErrno(int fd)
{
    const int saved = errno;
    ::close(fd);
    errno = saved;
}
