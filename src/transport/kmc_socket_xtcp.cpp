// CKMCSocket over xtcp: the creation over a punched UDP path (the xtcp handshake, then
// SSL against the pinned certificate), the raw reads and writes on the connection, its
// end, and the duplicate that lets Abort end a wait inside another party's descriptor.
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>

#include "transport/host_address.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"
#include "transport/ssl_handler.h"
#include "transport/xtcp_refcount.h"
#include "xtcp/stack/api/xtcp.h"

namespace {

// The handshake's own bound (the stack waits at least its minimum without any event).
constexpr int kXtcpConnectTimeoutMs = 5000;

int XtcpWait(DWORD timeoutMs)
{
    return timeoutMs >= static_cast<DWORD>(INT_MAX) ? INT_MAX : static_cast<int>(timeoutMs);
}

}  // namespace

bool CKMCSocket::AttachAbortTarget(SOCKET socket)
{
    CSectionLock transport(m_csTransport);
    if (m_bAborted)
        return false;
    if (m_abortTarget >= 0)
        ::close(m_abortTarget);
    // Without a duplicate the wait still ends by its own bound.
    m_abortTarget = socket == INVALID_SOCKET ? -1 : fcntl(socket, F_DUPFD_CLOEXEC, 0);
    return true;
}

void CKMCSocket::DetachAbortTarget()
{
    CSectionLock transport(m_csTransport);
    if (m_abortTarget >= 0)
        ::close(m_abortTarget);
    m_abortTarget = -1;
}

int CKMCSocket::CreateXTCP(SOCKET udp, sockaddr_in* local, sockaddr_in* remote, int ssl, const wchar_t* kmcert,
                           const wchar_t* cacert, ssl_session_st* session, const char* requestedHost)
{
    const auto refuse = [udp] {
        if (udp != INVALID_SOCKET)
            ::close(udp);
        return 0;
    };
    if (m_bConnected || m_bAborted || udp == INVALID_SOCKET || !local || !remote)
        return refuse();
    CSectionLock recv(m_csRecv);
    CSectionLock send(m_csSend);
    if (m_bConnected || m_bAborted)
        return refuse();
    ReplaceSslSideLocked(nullptr);
    CloseTransportLocked(false);
    ReleaseXtcpLocked();
    ResetAddresses();
    SetRequestedHostName(requestedHost ? requestedHost : DottedAddress(remote->sin_addr.s_addr));

    m_bUseSSL = ssl;
    if (ssl) {
        ReplaceSslSideLocked(new CSSLHandler(m_pContext));
        if (!m_pSSL->InitCertificates(kmcert, cacert, this))
            return refuse();
    }
    if (!XTCPInit()) {
        SetErrorText(L"The xtcp stack did not start.", L"XTCPInit");
        return refuse();
    }
    if (!AttachAbortTarget(udp)) {
        XTCPCleanup();
        return refuse();
    }
    // The stack owns the descriptor from here on, also when the open fails.
    const int handle = xtcpConnect(static_cast<unsigned>(udp), local, remote, kXtcpConnectTimeoutMs);
    DetachAbortTarget();
    if (handle <= 0) {
        CheckXTCP(-2, L"xtcpConnect");
        XTCPCleanup();
        return 0;
    }
    m_bXtcpEnding = 0;
    m_bSendingEnded = false;
    m_nConnectionError = 0;
    {
        // A new handle: its end is no one's yet.
        std::lock_guard<std::mutex> end(m_xtcpEndLock);
        m_xtcpEndHandle = 0;
        m_bXtcpEndDone = false;
    }
    m_xtcp = handle;
    // An Abort that came after the handshake but before the handle was stored has not
    // seen it: the connection ends here.
    if (m_bAborted) {
        EndXtcpUnlocked(0);
        ReleaseXtcpLocked();
        return 0;
    }
    {
        CSectionLock state(m_csState);
        m_dwLocalIP = local->sin_addr.s_addr;
        m_nLocalPort = ntohs(local->sin_port);
        m_dwRemoteIP = remote->sin_addr.s_addr;
        m_nRemotePort = ntohs(remote->sin_port);
        FormatAddress(true);
    }
    Log(L"Connected.");
    if (m_bReport && m_pContext) {
        CString line;
        line.Format(L"%S, port: %d", DottedAddress(remote->sin_addr.s_addr).c_str(), ntohs(remote->sin_port));
        m_pContext->ConnLog(line);
        m_pContext->ConnLog(m_pContext->GetMsg(kMsgConnected));
        m_pContext->ConnLog(L"");
        m_pContext->IconsSocketConn();
    }
    if (ssl) {
        if (m_bReport && m_pContext)
            m_pContext->ConnLog(m_pContext->GetMsg(kMsgNegotiatingSsl));
        const int ok = m_pSSL->Create(this, session);
        PostSSLConnect(ok);
        if (!ok) {
            EndXtcpUnlocked(0);
            ReleaseXtcpLocked();
            ResetAddresses();
            return 0;
        }
    } else if (m_bReport && m_pContext) {
        m_pContext->ConnLog(m_pContext->GetMsg(kMsgUnencrypted));
        m_pContext->ConnLog(L"");
    }
    m_bConnected = 1;
    return 1;
}

int CKMCSocket::RecvRawXtcp(int handle, void* buffer, int length, DWORD timeoutMs)
{
    const int n = xtcpRecv(handle, static_cast<char*>(buffer), length, XtcpWait(timeoutMs), 0);
    if (n > 0)
        return n;
    // The stack ends a dropped connection as it ends one at the host's FIN: only its
    // error tells them apart (a reset or a time-out fails the read, as on TCP).
    if (n == 0)
        return NoteXtcpDrop(handle, L"xtcpRecv") ? -1 : 0;
    if (m_bAborted)
        return -1;
    if (m_bReadsInterrupted)
        return kSslRawInterrupted;
    // Closed under the reader by Close: the end of the stream, as on TCP.
    if (m_bXtcpEnding)
        return 0;
    return CheckXTCP(n, L"xtcpRecv");
}

int CKMCSocket::SendRawXtcp(int handle, const void* data, DWORD length, DWORD timeoutMs)
{
    if (length > static_cast<DWORD>(INT_MAX))
        return -1;
    const int n = xtcpSend(handle, static_cast<char*>(const_cast<void*>(data)), static_cast<int>(length),
                           XtcpWait(timeoutMs));
    if (n == 0) {
        m_ullRawSent += length;
        return static_cast<int>(length);
    }
    if (m_bAborted || m_bXtcpEnding)
        return -1;
    // A dropped connection: its own reason rather than a generic one.
    if (n == -1 && NoteXtcpDrop(handle, L"xtcpSend"))
        return -1;
    return CheckXTCP(n < 0 ? n : -1, L"xtcpSend");
}

int CKMCSocket::NoteXtcpDrop(int handle, const wchar_t* place)
{
    const int code = xtcpGetError(handle);
    // Our own abort (ECONNABORTED) is no end of the host's.
    if (code <= 0 || m_bAborted || m_bXtcpEnding || code == WSAECONNABORTED)
        return 0;
    NoteConnectionError(code);
    FailXTCP(code, place);
    return code;
}

bool CKMCSocket::EndXtcpUnlocked(int lingerMs)
{
    int handle;
    {
        std::lock_guard<std::mutex> end(m_xtcpEndLock);
        handle = m_xtcp;
        if (handle <= 0 || handle == m_xtcpEndHandle) {
            handle = 0;
        } else {
            m_xtcpEndHandle = handle;
            m_bXtcpEndDone = false;
        }
    }
    if (!handle) {
        AwaitXtcpEndOfOthers(lingerMs <= 0);
        return false;
    }
    m_bXtcpEnding = 1;
    // Wakes a receive or send blocked on the handle.
    xtcpClose(handle, lingerMs > 0 ? std::min(lingerMs, kXtcpCloseLingerMs) : 0);
    // The close has left the stack: the stack may stop now, and only now.
    XTCPCleanup();
    {
        std::lock_guard<std::mutex> end(m_xtcpEndLock);
        if (m_xtcpEndHandle == handle)
            m_bXtcpEndDone = true;
    }
    m_xtcpEndChanged.notify_all();
    return true;
}

void CKMCSocket::AwaitXtcpEndOfOthers(bool cut)
{
    std::unique_lock<std::mutex> end(m_xtcpEndLock);
    const int handle = m_xtcpEndHandle;
    if (handle <= 0 || m_bXtcpEndDone)
        return;
    if (cut) {
        // Also when the owner has not begun its close yet: the mark waits for it.
        end.unlock();
        xtcpCutLinger(handle);
        end.lock();
    }
    const bool done = m_xtcpEndChanged.wait_for(end, std::chrono::milliseconds(kXtcpEndWaitMs), [&] {
        return m_bXtcpEndDone || m_xtcpEndHandle != handle;
    });
    if (!done) {
        end.unlock();
        Log(L"XTCP close under way on another thread did not end within %u ms.", static_cast<unsigned>(kXtcpEndWaitMs));
    }
}

void CKMCSocket::ReleaseXtcpLocked()
{
    if (m_xtcp <= 0)
        return;
    // A reset when no thread has ended it (a connection given up before its close), else
    // the wait for the thread that does.
    EndXtcpUnlocked(0);
    m_xtcp = 0;
}
