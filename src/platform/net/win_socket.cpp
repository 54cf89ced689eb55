// The Winsock-style socket calls. Interrupted calls are repeated (close excepted);
// failures store the Winsock code of errno.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/errors/last_error.h"
#include "platform/net/win_socket.h"

namespace {

// Stores the Winsock code for `error` and returns the failure value.
int FailWith(int error)
{
    // errno is set so errno2WSA can read it, and it stays set for callers that look at errno.
    errno = error;
    SetLastError(errno2WSA());
    return SOCKET_ERROR;
}

int FailWithErrno()
{
    return FailWith(errno);
}

// Passes results through unchanged unless -1, which stores the code and returns SOCKET_ERROR,
// itself -1.
int Checked(int result)
{
    return result == -1 ? FailWithErrno() : result;
}

// Repeats the call only while it fails with EINTR; the result keeps the call's own type, e.g.
// ssize_t for send.
template <typename Call>
auto RetryInterrupted(Call call)
{
    for (;;) {
        auto result = call();
        if (result != -1 || errno != EINTR)
            return result;
    }
}

bool IsSocketTimeoutOption(int level, int option)
{
    return level == SOL_SOCKET && (option == SO_RCVTIMEO || option == SO_SNDTIMEO);
}

// A receive that would block means its time-out ran out.
int ReceiveResult(ssize_t result)
{
    if (result != -1)
        return static_cast<int>(result);
    return FailWith(errno == EAGAIN ? ETIMEDOUT : errno);
}

}  // namespace

extern "C" {

SOCKET win_socket(int family, int type, int protocol)
{
    return Checked(socket(family, type, protocol));
}

int win_bind(SOCKET s, const sockaddr* address, socklen_t length)
{
    return Checked(bind(s, address, length));
}

int win_listen(SOCKET s, int backlog)
{
    return Checked(listen(s, backlog));
}

SOCKET win_accept(SOCKET s, sockaddr* address, socklen_t* length)
{
    // A signal during the wait restarts the wait instead of failing the call.
    return Checked(RetryInterrupted([&] { return accept(s, address, length); }));
}

int win_connect(SOCKET s, const sockaddr* address, socklen_t length)
{
    int result = connect(s, address, length);
    // An interrupted connect goes on in the kernel; asking again waits for it, and
    // "already connected" then means it succeeded.
    while (result == -1 && errno == EINTR) {
        result = connect(s, address, length);
        if (result == -1 && errno == EISCONN)
            return 0;
    }
    // EINPROGRESS becomes EAGAIN so errno2WSA gives WSAEWOULDBLOCK.
    if (result == -1)
        return FailWith(errno == EINPROGRESS ? EAGAIN : errno);
    return result;
}

int win_send(SOCKET s, const void* data, int length, int flags)
{
    // A negative length is refused before its cast, where it would become a huge size_t.
    if (length < 0)
        return FailWith(EINVAL);
    // MSG_NOSIGNAL makes a closed peer fail with EPIPE instead of raising SIGPIPE; errno2WSA turns
    // EPIPE into WSAECONNRESET.
    return Checked(static_cast<int>(RetryInterrupted(
        [&] { return send(s, data, static_cast<size_t>(length), flags | MSG_NOSIGNAL); })));
}

int win_sendto(SOCKET s, const void* data, int length, int flags, const sockaddr* address, socklen_t addressLength)
{
    if (length < 0)
        return FailWith(EINVAL);
    return Checked(static_cast<int>(RetryInterrupted([&] {
        return sendto(s, data, static_cast<size_t>(length), flags | MSG_NOSIGNAL, address, addressLength);
    })));
}

int win_recv(SOCKET s, void* buffer, int length, int flags)
{
    // Same length check as the sends; a result of 0 passes through as the peer's orderly close.
    if (length < 0)
        return FailWith(EINVAL);
    return ReceiveResult(RetryInterrupted([&] { return recv(s, buffer, static_cast<size_t>(length), flags); }));
}

int win_recvfrom(SOCKET s, void* buffer, int length, int flags, sockaddr* address, socklen_t* addressLength)
{
    if (length < 0)
        return FailWith(EINVAL);
    return ReceiveResult(RetryInterrupted(
        [&] { return recvfrom(s, buffer, static_cast<size_t>(length), flags, address, addressLength); }));
}

int win_shutdown(SOCKET s, int how)
{
    return Checked(shutdown(s, how));
}

int win_closesocket(SOCKET s)
{
    // Never repeated: Linux releases the descriptor even when close reports EINTR, and
    // a second close could hit a descriptor that another thread has just been given.
    if (close(s) == -1 && errno != EINTR)
        return FailWithErrno();
    return 0;
}

int win_getsockname(SOCKET s, sockaddr* address, socklen_t* length)
{
    return Checked(getsockname(s, address, length));
}

int win_getpeername(SOCKET s, sockaddr* address, socklen_t* length)
{
    return Checked(getpeername(s, address, length));
}

int win_ioctlsocket(SOCKET s, long request, ULONG* argument)
{
    return Checked(ioctl(s, static_cast<unsigned long>(request), argument));
}

int win_setsockopt(SOCKET s, int level, int option, const void* value, socklen_t length)
{
    if (!IsSocketTimeoutOption(level, option))
        return Checked(setsockopt(s, level, option, value, length));
    // The value must be exactly a DWORD of milliseconds; anything else fails with WSAEFAULT.
    if (!value || length != sizeof(DWORD))
        return FailWith(EFAULT);
    DWORD milliseconds;
    std::memcpy(&milliseconds, value, sizeof milliseconds);
    // E.g. 2500 ms becomes 2 s and 500000 µs; 0 gives a zero timeval, which means no time-out.
    const timeval timeout{static_cast<time_t>(milliseconds / 1000u), static_cast<suseconds_t>(milliseconds % 1000u) * 1000};
    return Checked(setsockopt(s, level, option, &timeout, sizeof timeout));
}

int win_getsockopt(SOCKET s, int level, int option, void* value, socklen_t* length)
{
    if (!IsSocketTimeoutOption(level, option)) {
        // A caller reading the pending error must not see a stale code from before.
        if (level == SOL_SOCKET && option == SO_ERROR)
            SetLastError(0);
        return Checked(getsockopt(s, level, option, value, length));
    }
    // The caller's buffer must hold a DWORD; the option itself is read into a timeval first.
    if (!value || !length || *length < sizeof(DWORD))
        return FailWith(EFAULT);
    timeval timeout{};
    socklen_t timeoutLength = sizeof timeout;
    if (getsockopt(s, level, option, &timeout, &timeoutLength) == -1)
        return FailWithErrno();
    // The reverse conversion: 2 s and 500000 µs give 2000 + 500 = 2500 ms, and *length becomes the
    // bytes written.
    const DWORD milliseconds = static_cast<DWORD>(timeout.tv_sec * 1000 + timeout.tv_usec / 1000);
    std::memcpy(value, &milliseconds, sizeof milliseconds);
    *length = sizeof milliseconds;
    return 0;
}

int closesocket(SOCKET s)
{
    // Returns close's own result; errno is left as close set it.
    return close(s);
}

int ioctlsocket(SOCKET s, long request, ULONG* argument)
{
    // Only FIONBIO is handled here; other requests go to ioctl with its raw result and errno.
    if (request != FIONBIO)
        return ioctl(s, static_cast<unsigned long>(request), argument);
    if (!argument) {
        errno = EFAULT;
        return -1;
    }
    // The current flags are read first so only O_NONBLOCK changes and every other file status flag
    // is kept.
    const int flags = fcntl(s, F_GETFL);
    if (flags == -1)
        return -1;
    const int wanted = *argument ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(s, F_SETFL, wanted) == -1 ? -1 : 0;
}

}  // extern "C"
