// CKMCSocket: construction, the TCP transport, closing and aborting.
#include "transport/kmc_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "base/kmc_exception.h"
#include "platform/errors/last_error.h"
#include "platform/time/mono_clock.h"
#include "platform/time/win_time.h"
#include "transport/kmc_context.h"
#include "transport/ssl_handler.h"
#include "xtcp/stack/api/xtcp.h"

CKMCSocket::CKMCSocket(CKMContext* context, int report)
    : m_pContext(context), m_bReport(report), m_dwCreated(GetTickCount())
{
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0)
        ATL::AtlThrow(E_OUTOFMEMORY);
    m_readWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_readWakeFd < 0) {
        ::close(m_wakeFd);
        ATL::AtlThrow(E_OUTOFMEMORY);
    }
    FormatAddress(false);
}

CKMCSocket::~CKMCSocket()
{
    // First, so that no drop or takeover reaches this socket while it goes away: a
    // takeover refuses a closing socket, and the drop ends (and waits for) the takeover
    // work under way before the socket is closed.
    m_bClosing = 1;
    if (m_bMain && m_pContext)
        m_pContext->MainSocketDestroyed(this);
    Close();
    // A switch that the hand-over stopped waiting for may still be using this socket.
    WaitForSwitchHolds();
    {
        std::lock_guard<std::mutex> parked(m_parkedLock);
        m_bStopTOClose = true;
    }
    m_toCloseWake.notify_all();
    if (m_toCloseThread.joinable())
        m_toCloseThread.join();
    CloseParked();
    {
        CSectionLock recv(m_csRecv);
        CSectionLock send(m_csSend);
        ReplaceSslSideLocked(nullptr);
        CSectionLock pointer(m_csTakeover);
        delete m_pTakeover.exchange(nullptr);
    }
    ::close(m_wakeFd);
    ::close(m_readWakeFd);
}

CKMCSocket* CKMCSocket::MarkAsMainConnection()
{
    m_bMain = 1;
    return this;
}

DWORD CKMCSocket::GetLocalIP() const
{
    CSectionLock hold(m_csState);
    return m_dwLocalIP;
}

DWORD CKMCSocket::GetRemoteIP() const
{
    CSectionLock hold(m_csState);
    return m_dwRemoteIP;
}

void CKMCSocket::SetSocket(SOCKET socket)
{
    CSectionLock recv(m_csRecv);
    CSectionLock send(m_csSend);
    {
        CSectionLock transport(m_csTransport);
        m_socket = socket;
    }
    NewTCPAddress();
}

SOCKET CKMCSocket::GetSocket()
{
    CSectionLock transport(m_csTransport);
    return m_socket;
}

// ---- Addresses ----

void CKMCSocket::NewTCPAddress()
{
    sockaddr_in local{}, remote{};
    socklen_t localLength = sizeof local, remoteLength = sizeof remote;
    bool haveSocket, haveLocal = false, haveRemote = false;
    {
        CSectionLock transport(m_csTransport);
        haveSocket = m_socket != INVALID_SOCKET;
        if (haveSocket) {
            haveLocal = win_getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &localLength) == 0 &&
                        local.sin_family == AF_INET;
            haveRemote = win_getpeername(m_socket, reinterpret_cast<sockaddr*>(&remote), &remoteLength) == 0 &&
                         remote.sin_family == AF_INET;
        }
    }
    CSectionLock hold(m_csState);
    m_dwLocalIP = haveLocal ? local.sin_addr.s_addr : 0xFFFFFFFF;
    m_nLocalPort = haveLocal ? ntohs(local.sin_port) : 0;
    m_dwRemoteIP = haveRemote ? remote.sin_addr.s_addr : 0xFFFFFFFF;
    m_nRemotePort = haveRemote ? ntohs(remote.sin_port) : 0;
    FormatAddress(haveSocket);
}

void CKMCSocket::FormatAddress(bool haveSocket)
{
    // "TCP local:port ; remote:port", or "Unknown" without a transport.
    char local[INET_ADDRSTRLEN] = "", remote[INET_ADDRSTRLEN] = "";
    in_addr address{};
    address.s_addr = m_dwLocalIP;
    inet_ntop(AF_INET, &address, local, sizeof local);
    address.s_addr = m_dwRemoteIP;
    inet_ntop(AF_INET, &address, remote, sizeof remote);
    const wchar_t* format = m_xtcp > 0 ? L"XTCP %s:%u ; %s:%u" : L"TCP %s:%u ; %s:%u";
    if (!haveSocket || swprintf(m_szAddress, 64, format, local, static_cast<unsigned>(m_nLocalPort), remote,
                                static_cast<unsigned>(m_nRemotePort)) < 0)
        wcsncpy(m_szAddress, L"Unknown", 64);
}

void CKMCSocket::ResetAddresses()
{
    CSectionLock hold(m_csState);
    m_dwLocalIP = m_dwRemoteIP = 0xFFFFFFFF;
    m_nLocalPort = m_nRemotePort = 0;
    FormatAddress(false);
}

CString CKMCSocket::GetAddressText() const
{
    CSectionLock hold(m_csState);
    return CString(m_szAddress);
}

// ---- The TCP transport ----
// The descriptor stays blocking for whoever adopted it; this layer asks for
// non-blocking calls per call and waits in poll, next to the wake descriptor that Close
// and Abort signal.

int CKMCSocket::TryRecvRaw(void* buffer, int length)
{
    if (m_bAborted || m_socket == INVALID_SOCKET)
        return -1;
    for (;;) {
        const ssize_t n = ::recv(m_socket, buffer, static_cast<size_t>(length), MSG_DONTWAIT);
        if (n >= 0)
            return static_cast<int>(n);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return kRawWouldBlock;
        SetLastError(errno2WSA());
        NoteConnectionError(static_cast<int>(GetLastError()));
        return CheckWSA(-1, L"recv");
    }
}

int CKMCSocket::TrySendRaw(const void* data, int length)
{
    if (m_bAborted || m_socket == INVALID_SOCKET)
        return -1;
    for (;;) {
        const ssize_t n = ::send(m_socket, data, static_cast<size_t>(length), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n >= 0)
            return static_cast<int>(n);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return kRawWouldBlock;
        SetLastError(errno2WSA());
        NoteConnectionError(static_cast<int>(GetLastError()));
        return CheckWSA(-1, L"send");
    }
}

int CKMCSocket::WaitRaw(bool forWrite, DWORD timeoutMs, const wchar_t* place)
{
    if (!place)
        place = forWrite ? L"send" : L"recv";
    if (m_bAborted || m_socket == INVALID_SOCKET)
        return -1;
    // Reads also give up when they are interrupted.
    pollfd fds[3] = {{m_socket, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0},
                     {m_wakeFd, POLLIN, 0},
                     {m_readWakeFd, POLLIN, 0}};
    const nfds_t count = forWrite ? 2 : 3;
    const uint64_t start = MonotonicMilliseconds();
    for (;;) {
        int wait = -1;
        if (timeoutMs != kNoSocketTimeout) {
            const uint64_t elapsed = MonotonicMilliseconds() - start;
            wait = elapsed >= timeoutMs ? 0 : static_cast<int>(timeoutMs - elapsed);
        }
        const int ready = ::poll(fds, count, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            SetLastError(errno2WSA());
            CheckWSA(-1, place);
            return -1;
        }
        if (fds[1].revents != 0 || m_bAborted || (!forWrite && fds[2].revents != 0))
            return -1;
        if (ready == 0) {
            SetLastError(WSAETIMEDOUT);
            CheckWSA(-1, place);
            return 0;
        }
        if (fds[0].revents & POLLNVAL)
            return -1;
        return 1;
    }
}

DWORD CKMCSocket::EffectiveTimeout(DWORD timeoutMs, DWORD socketTimeout) const
{
    if (timeoutMs == kSslWaitForever || timeoutMs >= kNoSocketTimeout)
        return socketTimeout;
    return socketTimeout == kNoSocketTimeout ? timeoutMs : std::min(timeoutMs, socketTimeout);
}

namespace {

// What is left of timeoutMs since start, for the next wait.
DWORD Remaining(DWORD timeoutMs, uint64_t start)
{
    if (timeoutMs == kNoSocketTimeout)
        return timeoutMs;
    const uint64_t elapsed = MonotonicMilliseconds() - start;
    return elapsed >= timeoutMs ? 0 : static_cast<DWORD>(timeoutMs - elapsed);
}

}  // namespace

int CKMCSocket::RecvRaw(void* buffer, DWORD size, DWORD timeoutMs)
{
    const int length = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    if (length == 0)
        return -1;
    DWORD timeout = EffectiveTimeout(timeoutMs, m_nRecvTimeout);
    const uint64_t start = MonotonicMilliseconds();
    if (const uint64_t deadline = m_ullRecvDeadline.load()) {
        const uint64_t left = deadline > start ? deadline - start : 0;
        if (left < timeout)
            timeout = static_cast<DWORD>(left);
    }
    if (m_bReadsInterrupted)
        return kSslRawInterrupted;
    if (const int handle = m_xtcp; handle > 0)
        return RecvRawXtcp(handle, buffer, length, timeout);
    // A read shorter than asked emptied the socket: the next one waits first, where a
    // read would only have said so.
    bool waitFirst = m_bReadEmptied.exchange(false, std::memory_order_relaxed);
    for (;;) {
        if (!waitFirst) {
            const int n = TryRecvRaw(buffer, length);
            if (n != kRawWouldBlock) {
                if (n > 0 && n < length)
                    m_bReadEmptied.store(true, std::memory_order_relaxed);
                return n;
            }
        }
        waitFirst = false;
        if (WaitRaw(false, Remaining(timeout, start)) <= 0)
            return m_bReadsInterrupted ? kSslRawInterrupted : -1;
    }
}

int CKMCSocket::SendRaw(const void* data, DWORD length, DWORD timeoutMs)
{
    if (length > INT_MAX)
        return -1;
    const DWORD timeout = EffectiveTimeout(timeoutMs, m_nSendTimeout);
    if (const int handle = m_xtcp; handle > 0)
        return SendRawXtcp(handle, data, length, timeout);
    const uint64_t start = MonotonicMilliseconds();
    const auto* rest = static_cast<const unsigned char*>(data);
    DWORD left = length;
    while (left > 0) {
        const int n = TrySendRaw(rest, static_cast<int>(left));
        if (n == kRawWouldBlock) {
            if (WaitRaw(true, Remaining(timeout, start)) <= 0)
                return -1;
            continue;
        }
        if (n <= 0)
            return -1;
        m_ullRawSent += static_cast<uint64_t>(n);
        rest += n;
        left -= static_cast<DWORD>(n);
    }
    return static_cast<int>(length);
}

int CKMCSocket::ConnectRaw(const sockaddr_in& address, DWORD timeoutMs)
{
    CSectionLock recv(m_csRecv);
    CSectionLock send(m_csSend);
    if (m_bAborted || m_socket == INVALID_SOCKET)
        return -1;
    // Non-blocking for the connect only, so that the wait is ours: bounded, and ended by
    // the wake descriptor (a shutdown does not wake a connect under way).
    const int flags = fcntl(m_socket, F_GETFL);
    if (flags < 0 || fcntl(m_socket, F_SETFL, flags | O_NONBLOCK) < 0) {
        SetLastError(errno2WSA());
        return CheckWSA(-1, L"connect");
    }
    int result = 0;
    if (::connect(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) {
            SetLastError(errno2WSA());
            result = CheckWSA(-1, L"connect");
        } else if (WaitRaw(true, timeoutMs == kSslWaitForever ? kSetupTimeoutMs : timeoutMs, L"connect") <= 0) {
            result = -1;
        } else {
            int error = 0;
            socklen_t length = sizeof error;
            if (getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
            if (error != 0) {
                errno = error;
                SetLastError(errno2WSA());
                result = CheckWSA(-1, L"connect");
            }
        }
    }
    fcntl(m_socket, F_SETFL, flags);
    if (result == 0)
        NewTCPAddress();
    return result;
}

std::string CKMCSocket::GetRequestedHostName() const
{
    CSectionLock hold(m_csState);
    return m_strRequestedHost;
}

std::string CKMCSocket::DottedRemoteAddress() const
{
    in_addr address{};
    {
        CSectionLock hold(m_csState);
        if (m_dwRemoteIP == 0xFFFFFFFF)
            return std::string();
        address.s_addr = m_dwRemoteIP;
    }
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

void CKMCSocket::SetRequestedHostName(std::string host)
{
    CSectionLock hold(m_csState);
    m_strRequestedHost = std::move(host);
}

void CKMCSocket::SignalWake()
{
    const uint64_t one = 1;
    // A full counter is as good as a signal; nothing to handle.
    [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
}

void CKMCSocket::DrainWake()
{
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(m_wakeFd, &count, sizeof count);
}

// ---- IZVRStream ----

void CKMCSocket::Raise(const CString& text)
{
    CKMCException::SetException(new CKMCException(text));
}

int CKMCSocket::Recv(void* buffer, ULONG length)
{
    CSectionLock recv(m_csRecv);
    // With a takeover registered, the end of the old connection moves the reads over.
    if ((!m_bConnected || (m_bUseSSL && !m_pSSL)) && HasTakeover() && !m_bAborted)
        Switch2TO();
    if (!m_bConnected || (m_bUseSSL && !m_pSSL)) {
        Raise(L"Disconnected.");
        return 0;
    }
    if (length == 0)
        return 0;
    const int size = length > INT_MAX ? INT_MAX : static_cast<int>(length);
    int n = m_bUseSSL ? m_pSSL->Read(buffer, size, kSslWaitForever)
                      : RecvRaw(buffer, static_cast<DWORD>(size), kSslWaitForever);
    if (n == kSslRawInterrupted) {
        // The connection stands: its reading side has gone to another owner.
        Raise(L"Reading was interrupted.");
        return 0;
    }
    if (m_bUseSSL)
        n = CheckSSL(n, L"SSL_read");
    else if (n == 0)
        Log(L"RecvRaw returns 0.");
    if (n > 0)
        return n;
    // The host ends the old connection after our close alert, with its own alert or
    // without one (a bare FIN, "unexpected eof" to the SSL library): either way, and
    // for a failure of the old transport too, the session goes on over the new one.
    if (HasTakeover() && !m_bAborted) {
        Switch2TO();
        return Recv(buffer, length);
    }
    // An earlier, more precise text stays.
    SetErrorText(n == 0 ? L"Connection closed." : L"Connection lost.", L"Recv");
    m_bConnected = 0;
    Raise(CString(L"Error occurred: ") + GetErrorText());
    return 0;
}

int CKMCSocket::Peek(void*, ULONG)
{
    Raise(L"Peek not implemented.");
    return 0;
}

int CKMCSocket::Available()
{
    CSectionLock recv(m_csRecv);
    if ((!m_bConnected || (m_bUseSSL && !m_pSSL)) && HasTakeover() && !m_bAborted)
        Switch2TO();
    if (!m_bConnected || (m_bUseSSL && !m_pSSL)) {
        Raise(L"Disconnected.");
        return 0;
    }
    if (m_bUseSSL) {
        const int pending = m_pSSL->Pending();
        if (pending > 0)
            return pending;
        const int raw = RawAvailable();
        if (raw <= 0 || !HasTakeover())
            return raw;
        // Bytes of the old connection after our close alert may be its end: one peek
        // (bounded by the receive time-out) tells, and the end switches now.
        unsigned char byte = 0;
        const int peeked = m_pSSL->Peek(&byte, 1, kSslWaitForever);
        if (peeked > 0)
            return m_pSSL->Pending();
        if (!m_bAborted) {
            Switch2TO();
            return Available();
        }
        return 0;
    }
    if (CKMCSocket* next = m_pTakeover.load()) {
        // The old connection has nothing to read now: the new one may.
        const int count = RawAvailable();
        return count > 0 ? count : next->Available();
    }
    return RawAvailable();
}

int CKMCSocket::RawAvailable()
{
    if (const int handle = m_xtcp; handle > 0) {
        const int count = xtcpAvailable(handle);
        if (count < 0 && !m_bXtcpEnding && !m_bAborted)
            CheckXTCP(count, L"xtcpAvailable");
        return count > 0 ? count : 0;
    }
    if (m_socket == INVALID_SOCKET)
        return 0;
    ULONG count = 0;
    if (CheckWSA(win_ioctlsocket(m_socket, FIONREAD, &count), L"ioctlsocket(FIONREAD)") == -1)
        return 0;
    return count > INT_MAX ? INT_MAX : static_cast<int>(count);
}

int CKMCSocket::Send(const void* data, ULONG length)
{
    CSectionLock send(m_csSend);
    // All sending has moved to the takeover socket.
    if (CKMCSocket* next = m_pTakeover.load(); next && !m_bAborted)
        return next->Send(data, length);
    if (!m_bConnected || (m_bUseSSL && !m_pSSL)) {
        Raise(L"Disconnected.");
        return 0;
    }
    if (length > INT_MAX) {
        Raise(L"Error occurred: data too long.");
        return 0;
    }
    if (length == 0)
        return 0;
    const int sent = m_bUseSSL ? CheckSSL(m_pSSL->Write(data, static_cast<int>(length), kSslWaitForever), L"SSL_write")
                               : SendRaw(data, length, kSslWaitForever);
    if (sent != static_cast<int>(length)) {
        SetErrorText(L"Connection lost.", L"Send");
        m_bConnected = 0;
        Raise(CString(L"Error occurred: ") + GetErrorText());
        return 0;
    }
    return static_cast<int>(length);
}

bool CKMCSocket::CanSendWithoutWaiting(ULONG length)
{
    if (length > kSmallSendBytes)
        return false;
    // The closing side changes the descriptor under the send lock.
    CSectionLock send(m_csSend);
    if (!m_bConnected || m_bAborted || m_xtcp > 0 || HasTakeover() || m_socket == INVALID_SOCKET)
        return false;
    pollfd writable{m_socket, POLLOUT, 0};
    return ::poll(&writable, 1, 0) == 1 && writable.revents == POLLOUT;
}

int CKMCSocket::Shutdown()
{
    {
        CSectionLock sslSide(m_csSslSide);
        if (m_pSSL)
            m_pSSL->Close(0);
    }
    if (const int handle = m_xtcp; handle > 0)
        xtcpShutdown(handle);
    CSectionLock transport(m_csTransport);
    if (m_socket != INVALID_SOCKET)
        win_shutdown(m_socket, SHUT_WR);
    return 1;
}

void CKMCSocket::CloseTransportLocked(bool reset)
{
    CSectionLock transport(m_csTransport);
    if (m_socket == INVALID_SOCKET)
        return;
    if (reset) {
        // The close then resets the connection instead of lingering.
        const linger abortive{1, 0};
        win_setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    }
    win_closesocket(m_socket);
    m_socket = INVALID_SOCKET;
}

int CKMCSocket::Close()
{
    return CloseConnection(true);
}

int CKMCSocket::CloseWithoutWaiting()
{
    return CloseConnection(false);
}

int CKMCSocket::CloseConnection(bool waitForHost)
{
    ++m_nClosesHere;
    // A switch waiting for the host would hold the send lock taken below: it ends, and
    // none starts.
    const TakeoverBar noSwitch(*this);
    // The session's data goes to a registered takeover socket: it ends with the session.
    ForwardToTakeover(waitForHost ? &CKMCSocket::Close : &CKMCSocket::CloseWithoutWaiting);
    // The close alert goes out while the transport still stands.
    bool sslSideBusy = false;
    if (waitForHost) {
        // The SSL side bounds its wait for the host's alert.
        CSectionLock sslSide(m_csSslSide);
        if (m_pSSL)
            m_pSSL->Close(1);
    } else {
        // A thread that holds the SSL side is closing or aborting it (a close keeps the
        // lock while it waits for the host): its alert stands for ours.
        CSectionLock sslSide(m_csSslSide, false);
        sslSideBusy = !sslSide.TryLock();
        if (!sslSideBusy && m_pSSL)
            m_pSSL->CloseWithoutWaiting();
    }
    bool hadTransport;
    {
        // Wakes a thread blocked in a read or write on the socket, which holds a lock
        // that the close below needs.
        CSectionLock transport(m_csTransport);
        hadTransport = m_socket != INVALID_SOCKET;
        if (hadTransport)
            win_shutdown(m_socket, SHUT_RDWR);
    }
    SignalWake();
    if (hadTransport)
        Log(L"TCP shut down.");
    // The queued data goes out first, unless the caller may not wait for the host to take
    // it (the stack drains a connection only on the closing thread); the close releases a
    // thread blocked on the handle.
    const bool hadXtcp = EndXtcpUnlocked(waitForHost ? kXtcpCloseLingerMs : 0);
    if (hadXtcp)
        Log(waitForHost ? L"XTCP close." : L"XTCP close (reset, without waiting for the host).");
    if (sslSideBusy) {
        // That thread's waits on the transport have just ended; once it lets go of the SSL
        // side, nothing uses the descriptor through it any more.
        CSectionLock sslSide(m_csSslSide);
    }
    CSectionLock recv(m_csRecv);
    CSectionLock send(m_csSend);
    FinishCloseLocked(hadTransport);
    // No thread waits any more (each held a lock); a later Create starts unsignalled.
    if (!m_bAborted)
        DrainWake();
    --m_nClosesHere;
    return 1;
}

void CKMCSocket::FinishCloseLocked(bool hadTransport)
{
    ReleaseXtcpLocked();
    CloseTransportLocked(false);
    if (hadTransport)
        Log(L"TCP close.");
    ResetAddresses();
    m_bConnected = 0;
}

int CKMCSocket::Abort()
{
    m_bAborted = 1;
    SignalWake();
    // Also wakes a Send blocked on the takeover socket (it holds this socket's send lock).
    ForwardToTakeover(&CKMCSocket::Abort);
    {
        // Nothing more is sent or reported through the SSL side, and a thread waiting
        // inside it is released.
        CSectionLock sslSide(m_csSslSide);
        if (m_pSSL)
            m_pSSL->Abort();
    }
    bool hadTransport;
    {
        CSectionLock transport(m_csTransport);
        hadTransport = m_socket != INVALID_SOCKET;
        if (hadTransport)
            win_shutdown(m_socket, SHUT_RDWR);
        // Ends a rendezvous or an xtcp handshake waiting on a descriptor of another owner.
        if (m_abortTarget >= 0)
            ::shutdown(m_abortTarget, SHUT_RDWR);
    }
    if (hadTransport)
        Log(L"TCP abort.");
    // A close under way on another thread stays that thread's: its linger is cut.
    if (EndXtcpUnlocked(0))
        Log(L"XTCP abort.");
    // Every blocked reader and writer has been woken; the descriptor is closed once
    // they have let go of it.
    CSectionLock recv(m_csRecv);
    CSectionLock send(m_csSend);
    ReleaseXtcpLocked();
    CloseTransportLocked(true);
    ResetAddresses();
    Log(L"Aborted.");
    m_bConnected = 0;
    return 1;
}

SOCKET CKMCSocket::AcceptOnce(DWORD timeoutMs)
{
    CSectionLock recv(m_csRecv);
    CSectionLock send(m_csSend);
    SOCKET accepted = INVALID_SOCKET;
    if (!m_bAborted && m_socket != INVALID_SOCKET && WaitRaw(false, timeoutMs, L"accept") > 0) {
        CSectionLock transport(m_csTransport);
        const int fd = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            accepted = fd;
    }
    CloseTransportLocked(false);
    ResetAddresses();
    return accepted;
}

int CKMCSocket::Readable()
{
    return m_bConnected && Available() != 0 ? 1 : 0;
}

int CKMCSocket::IsConnected()
{
    CSectionLock send(m_csSend);
    if (!m_bConnected)
        return 0;
    return !m_bUseSSL || (m_pSSL && m_pSSL->IsEstablished()) ? 1 : 0;
}

int CKMCSocket::RecvAll(unsigned char* buffer, int length)
{
    CSectionLock recv(m_csRecv);
    while (length > 0) {
        const int n = Recv(buffer, static_cast<ULONG>(length));
        if (CKMCException::GetException() || n <= 0)
            return 0;
        buffer += n;
        length -= n;
    }
    return 1;
}

// ---- Options ----

int CKMCSocket::SetSockOpt(int level, int option, const char* value, int length)
{
    if (level == SOL_SOCKET && (option == SO_RCVTIMEO || option == SO_SNDTIMEO)) {
        if (length != 4 || !value)
            return -1;
        uint32_t milliseconds = 0;
        std::memcpy(&milliseconds, value, sizeof milliseconds);
        const DWORD timeout = milliseconds == 0 || milliseconds > kNoSocketTimeout ? kNoSocketTimeout : milliseconds;
        (option == SO_RCVTIMEO ? m_nRecvTimeout : m_nSendTimeout) = timeout;
        return 0;
    }
    // An xtcp connection has no other options.
    if (m_xtcp > 0)
        return 0;
    CSectionLock transport(m_csTransport);
    if (m_socket == INVALID_SOCKET) {
        SetLastError(WSAENOTSOCK);
        return -1;
    }
    return win_setsockopt(m_socket, level, option, value, static_cast<socklen_t>(length < 0 ? 0 : length));
}

// ---- Adopting a connected descriptor ----

int CKMCSocket::Create(SOCKET socket, int ssl, const wchar_t* kmcert, const wchar_t* cacert, ssl_session_st* session,
                       const char* requestedHost)
{
    if (m_bConnected || m_bAborted)
        return 0;
    CSectionLock recv(m_csRecv);
    CSectionLock send(m_csSend);
    // An Abort that came in meanwhile has had the locks first: it stays final.
    if (m_bConnected || m_bAborted)
        return 0;
    ReplaceSslSideLocked(nullptr);
    ReleaseXtcpLocked();
    m_bSendingEnded = false;
    m_nConnectionError = 0;
    {
        // A descriptor connected while the socket held it (ConnectRaw) stays.
        CSectionLock transport(m_csTransport);
        if (m_socket != socket && m_socket != INVALID_SOCKET)
            win_closesocket(m_socket);
        m_socket = socket;
    }
    NewTCPAddress();
    // Without the caller's word, nothing but the descriptor tells whom it reached.
    SetRequestedHostName(requestedHost ? std::string(requestedHost) : DottedRemoteAddress());
    const int keepAlive = 1;
    SetSockOpt(SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&keepAlive), sizeof keepAlive);
    m_bUseSSL = ssl;
    if (ssl) {
        ReplaceSslSideLocked(new CSSLHandler(m_pContext));
        if (!m_pSSL->InitCertificates(kmcert, cacert, this)) {
            CloseTransportLocked(false);
            ResetAddresses();
            return 0;
        }
    }
    ReportConnected();
    if (ssl) {
        if (m_bReport && m_pContext)
            m_pContext->ConnLog(m_pContext->GetMsg(136));
        const int ok = m_pSSL->Create(this, session);
        PostSSLConnect(ok);
        if (!ok) {
            CloseTransportLocked(false);
            ResetAddresses();
            return 0;
        }
    } else if (m_bReport && m_pContext) {
        m_pContext->ConnLog(m_pContext->GetMsg(433));
        m_pContext->ConnLog(L"");
    }
    m_bConnected = 1;
    return 1;
}

void CKMCSocket::ReportConnected()
{
    if (!m_bReport || !m_pContext)
        return;
    char peer[INET_ADDRSTRLEN] = "";
    in_addr address{};
    int port;
    {
        CSectionLock state(m_csState);
        address.s_addr = m_dwRemoteIP;
        port = m_nRemotePort;
    }
    inet_ntop(AF_INET, &address, peer, sizeof peer);
    CString line;
    line.Format(L"%S, port: %u", peer, static_cast<unsigned>(port));
    m_pContext->ConnLog(line);
    m_pContext->ConnLog(m_pContext->GetMsg(258));
    m_pContext->ConnLog(L"");
    m_pContext->IconsSocketConn();
}
