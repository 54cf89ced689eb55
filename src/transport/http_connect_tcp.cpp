/*
 * Carries the proxy exchange over a bare descriptor with poll-based waits. Each wait is bounded by
 * a monotonic deadline and ends early when the optional abort descriptor becomes readable.
 * ConnectWithTimeout runs a non-blocking connect and then restores blocking mode.
 * HttpConnectTcpLink uses it along with non-blocking sends and receives, recording the first error
 * through its errors interface. Sends and receives share the deadline that BeginExchange sets.
 */
#include "transport/http_connect_tcp.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/errors/error_table.h"
#include "platform/errors/last_error.h"
#include "platform/time/mono_clock.h"

namespace {

// Milliseconds left until `deadline` (monotonic), 0 once it has passed.
int RemainingMs(uint64_t deadline)
{
    const uint64_t now = MonotonicMilliseconds();
    if (now >= deadline)
        return 0;
    const uint64_t left = deadline - now;
    // poll takes an int, so a longer wait is clamped to 0x7FFFFFFF ms.
    return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

// Result of waiting for one descriptor.
enum class Wait { Ready, TimedOut, Aborted, Failed };

// poll() for `s` until `deadline`, also ending when abortFd (if any) is readable.
// Failed leaves errno set.
Wait PollUntil(SOCKET s, short events, uint64_t deadline, int abortFd, short* revents)
{
    for (;;) {
        pollfd entries[2] = {{s, events, 0}, {abortFd, POLLIN, 0}};
        const nfds_t count = abortFd >= 0 ? 2 : 1;
        // After EINTR the loop recomputes the time left, so retries never stretch past the
        // deadline.
        const int result = poll(entries, count, RemainingMs(deadline));
        if (result == -1 && errno == EINTR)
            continue;
        if (result == -1)
            return Wait::Failed;
        if (result == 0)
            return Wait::TimedOut;
        // The abort descriptor is checked first, so an abort is reported even when the socket is
        // also ready.
        if (count == 2 && entries[1].revents != 0)
            return Wait::Aborted;
        *revents = entries[0].revents;
        return Wait::Ready;
    }
}

// Whether the owner has aborted already (nothing new may start then).
bool Aborted(int abortFd)
{
    if (abortFd < 0)
        return false;
    pollfd entry{abortFd, POLLIN, 0};
    // A zero time-out makes this a check, not a wait.
    return poll(&entry, 1, 0) == 1;
}

bool SetBlocking(SOCKET s, bool blocking)
{
    ULONG nonBlocking = blocking ? 0 : 1;
    // FIONBIO switches non-blocking mode on for a nonzero value and off for zero.
    return ioctlsocket(s, FIONBIO, &nonBlocking) != -1;
}

}  // namespace

int HttpConnectErrorRecord::CheckWSA(int result, const wchar_t* place)
{
    // Only -1 counts as a failure; any other result, such as a byte count, passes through
    // unchanged.
    if (result != -1)
        return result;
    const DWORD code = GetLastError();
    // The code is cleared once read, so a later failure that sets no code of its own records
    // nothing.
    SetLastError(0);
    if (code != 0) {
        CString text;
        if (const wchar_t* description = GetWinErrorMessage(0x400, code))
            text.Format(L"%s Error code: %d", description, static_cast<int>(code));
        else
            text.Format(L"[No error description found] Error code: %d", static_cast<int>(code));
        SetErrorText(text, place);
    }
    return -1;
}

void HttpConnectErrorRecord::SetErrorText(const CString& text, const wchar_t*)
{
    // The first non-empty text is kept, and later texts are ignored.
    if (!text.IsEmpty() && m_strError.IsEmpty())
        m_strError = text;
}

int ConnectWithTimeout(SOCKET s, const sockaddr_in& address, DWORD milliseconds, int abortFd)
{
    if (Aborted(abortFd)) {
        SetLastError(WSAECONNABORTED);
        return -1;
    }
    if (!SetBlocking(s, false)) {
        SetLastError(errno2WSA());
        return -1;
    }
    // The deadline is taken once, so the poll after a pending connect waits only for what is left.
    const uint64_t deadline = MonotonicMilliseconds() + milliseconds;
    int error = 0;
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == -1) {
        error = errno;
        // An interrupted connect goes on in the kernel, like one in progress.
        if (error == EINPROGRESS || error == EINTR) {
            short revents = 0;
            const Wait wait = PollUntil(s, POLLOUT, deadline, abortFd, &revents);
            if (wait == Wait::TimedOut) {
                error = ETIMEDOUT;
            } else if (wait == Wait::Aborted) {
                error = ECONNABORTED;
            } else if (wait == Wait::Failed) {
                error = errno;
            } else {
                // Writability alone does not mean success: SO_ERROR holds the connect's own
                // result, which is 0 when it worked.
                socklen_t length = sizeof error;
                if (getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) == -1)
                    error = errno;
            }
        }
    }
    // Blocking mode is restored on every path past the switch to non-blocking, whether the connect
    // worked or not.
    SetBlocking(s, true);
    if (error == 0)
        return 0;
    // errno carries the chosen error, such as ETIMEDOUT after the poll ran out, so errno2WSA maps
    // it to the Winsock code left for the caller.
    errno = error;
    SetLastError(errno2WSA());
    return -1;
}

HttpConnectTcpLink::HttpConnectTcpLink(SOCKET& socket, const HttpConnectTimeouts& timeouts, IHttpConnectErrors& errors)
    : m_socket(socket), m_timeouts(timeouts), m_errors(errors)
{
}

void HttpConnectTcpLink::BeginExchange()
{
    m_deadline = MonotonicMilliseconds() + m_timeouts.ioMs;
}

bool HttpConnectTcpLink::WaitReady(short events)
{
    if (m_socket == INVALID_SOCKET) {
        SetLastError(WSAENOTSOCK);
        return false;
    }
    short revents = 0;
    switch (PollUntil(m_socket, events, m_deadline, m_timeouts.abortFd, &revents)) {
    case Wait::TimedOut:
        SetLastError(WSAETIMEDOUT);
        return false;
    case Wait::Aborted:
        SetLastError(WSAECONNABORTED);
        return false;
    case Wait::Failed:
        SetLastError(errno2WSA());
        return false;
    case Wait::Ready:
        break;
    }
    if (revents & POLLNVAL) {
        // Closed under us (an abort from another thread).
        SetLastError(WSAENOTSOCK);
        return false;
    }
    return true;  // data, the peer's close or an error: the call itself tells which
}

bool HttpConnectTcpLink::SendProxy(std::string_view bytes)
{
    while (!bytes.empty()) {
        int sent = -1;
        if (WaitReady(POLLOUT)) {
            // Each send is at most 0x10000 bytes; a partial send just shortens the view, and the
            // loop goes on.
            const int chunk = bytes.size() > 0x10000 ? 0x10000 : static_cast<int>(bytes.size());
            sent = win_send(m_socket, bytes.data(), chunk, MSG_DONTWAIT);
            if (sent == -1 && GetLastError() == WSAEWOULDBLOCK)
                continue;  // woken without room: wait again, still within the limit
        }
        // CheckWSA records a failure, including one that WaitReady set. A zero-byte send also
        // stops the loop, since 0 is below 1.
        if (m_errors.CheckWSA(sent, L"send") < 1)
            return false;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

int HttpConnectTcpLink::RecvProxy(void* buffer, int length)
{
    for (;;) {
        int received = -1;
        if (WaitReady(POLLIN)) {
            received = win_recv(m_socket, buffer, length, MSG_DONTWAIT);
            // A non-blocking receive without data reads back as a time-out; the
            // exchange's own limit decides when to give up.
            if (received == -1 && GetLastError() == WSAETIMEDOUT && RemainingMs(m_deadline) > 0)
                continue;
        }
        // Returns the byte count, 0 when the peer closed, or -1 with the error already recorded.
        return m_errors.CheckWSA(received, L"recv");
    }
}

bool HttpConnectTcpLink::ReconnectProxy()
{
    // Dials the address from the last Connect again, on a fresh descriptor.
    return NewDescriptor() && Connect(m_address);
}

bool HttpConnectTcpLink::NewDescriptor()
{
    CloseDescriptor();
    // The new descriptor is written straight into the caller's SOCKET field.
    m_socket = win_socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (m_socket == INVALID_SOCKET) {
        m_errors.CheckWSA(-1, L"socket");
        return false;
    }
    return true;
}

bool HttpConnectTcpLink::Connect(const sockaddr_in& address)
{
    m_address = address;
    int result = -1;
    if (m_socket == INVALID_SOCKET)
        SetLastError(WSAENOTSOCK);
    else
        result = ConnectWithTimeout(m_socket, address, m_timeouts.connectMs, m_timeouts.abortFd);
    if (m_errors.CheckWSA(result, L"connect") == -1) {
        CloseDescriptor();
        return false;
    }
    return true;
}

void HttpConnectTcpLink::CloseDescriptor()
{
    if (m_socket != INVALID_SOCKET) {
        win_shutdown(m_socket, SHUT_RDWR);
        win_closesocket(m_socket);
    }
    // m_socket is set to INVALID_SOCKET even when nothing was open, so a second call does nothing.
    m_socket = INVALID_SOCKET;
}
