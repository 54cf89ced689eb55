// CRCTask: the session's connection, its handshake and its end.
#include "session/task/rc_task.h"

#include <chrono>
#include <thread>

#include "base/kmc_exception.h"
#include "session/task/rc_packet.h"
#include "session/session_controller.h"
#include "session/handshake/session_handshake.h"
#include "toolkit/messages/messages.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"

namespace {

constexpr wchar_t kUnsupportedVersion[] =
    L"The host computer is running an unsupported version of Kestrelmoorworks. Please make sure you are running "
    L"the latest version of ZORoriruz.";

// TCP_NODELAY: IPPROTO_TCP (6), option 1; the receive and send time-outs: SOL_SOCKET (1),
// SO_RCVTIMEO (20) and SO_SNDTIMEO (21).
constexpr int kLevelTcp = 6;
constexpr int kTcpNoDelay = 1;
constexpr int kLevelSocket = 1;
constexpr int kReceiveTimeout = 20;
constexpr int kSendTimeout = 21;

// How long the closing special event has to leave before the stream closes here (a
// connection handed on needs none: its closer writes out what was queued, then closes).
constexpr std::chrono::milliseconds kClosingGrace{500};

}  // namespace

// The handshake's way to the stream, the context and the controller.
class CRCTask::HandshakeActions : public IHandshakeActions {
public:
    HandshakeActions(CRCTask& task, CKMCSocket& socket) : m_task(task), m_socket(socket) {}

    bool IsCancelled() override { return m_task.m_bCancel || m_task.m_bKilled; }
    void ConnLog(const wchar_t* text) override { m_task.Context()->ConnLog(text); }
    void ConnErrorLog(const wchar_t* text) override { m_task.Context()->ConnErrorLog(text); }
    CString GetMsg(int id) override { return m_task.Context()->GetMsg(id); }
    void LimitReads(ULONGLONG deadlineMs) override { m_socket.SetRecvDeadline(deadlineMs); }
    void TryP2P() override { m_task.Context()->TryP2P(); }
    void SetReceiveTimeout(DWORD milliseconds) override
    {
        const DWORD value = milliseconds;
        m_socket.SetSockOpt(kLevelSocket, kReceiveTimeout, reinterpret_cast<const char*>(&value), sizeof value);
    }
    void IconsAuth() override { m_task.Context()->IconsAuth(); }
    void SetConnectTitle(const CString& title) override
    {
        Toolkit::MessageConnectingDialogSetTitle message(title);
        m_task.SendToController(message);
    }
    void OpenRedirect(const CString& address) override { m_task.Context()->SetLocation(address, L"_top", L""); }

private:
    CRCTask& m_task;
    CKMCSocket& m_socket;
};

int CRCTask::Connect()
{
    CSectionLock connect(m_csConnect);
    m_Options.Reset();
    const SessionParameters& parameters = Parameters();
    m_nVersion = parameters.m_nCommV;
    if (m_nVersion < 1 || m_nVersion > 4) {
        WriteConsoleText(kUnsupportedVersion);
        return 0;
    }
    // Versions 1 and 2 have nothing to connect.
    if (!IsV5())
        return 1;
    m_strMsgVersion = parameters.m_strMsgVersion;
    m_Options.supportsoptions = parameters.m_nSupportsOptions;

    // The context has logged why when there is no stream.
    CKMCSocket* socket = Context()->ConnectSocket();
    if (!socket)
        return 0;
    {
        // A Kill that came meanwhile found no stream to close: close it here.
        CSectionLock hold(m_csSocket);
        m_pSocket = socket;
        if (m_bKilled) {
            m_pSocket->Close();
            return 0;
        }
    }
    const int one = 1;
    if (m_pSocket->SetSockOpt(kLevelTcp, kTcpNoDelay, reinterpret_cast<const char*>(&one), sizeof one) == -1)
        return 0;
    return RunHandshake();
}

int CRCTask::RunHandshake()
{
    // Only the session thread sets m_pSocket, and it is deleted only after this thread
    // has ended: it may be used here without m_csSocket.
    CKMCException::ClearException();
    HandshakeActions actions(*this, *m_pSocket);
    CSessionHandshake handshake(*m_pSocket, *m_pSocket, actions, m_Options, m_handshakeLimits);
    HandshakeRequest request;
    request.sessionId = Context()->m_strSessionID;
    request.msgVersion = m_strMsgVersion;
    request.qualityMode = m_nQualityMode;
    request.reqWidth = m_nReqWidth;
    request.reqHeight = m_nReqHeight;
    request.reqBits = m_nReqBits;
    const int accepted = handshake.Run(request);
    // Said here, not through the context: the page that ended the session has let go of
    // its log, and the debug log still hears it.
    if (!accepted && (m_bKilled || m_bCancel))
        ConnLog(kClosedByTheClient);
    // The session's reads have the receive time-out alone.
    m_pSocket->SetRecvDeadline(0);
    if (accepted) {
        const DWORD sendMs = m_handshakeLimits.sessionSendTimeoutMs;
        m_pSocket->SetSockOpt(kLevelSocket, kSendTimeout, reinterpret_cast<const char*>(&sendMs), sizeof sendMs);
    }
    return accepted;
}

void CRCTask::Disconnect(CString text, bool waitForHost)
{
    CSectionLock connect(m_csConnect, false);
    if (waitForHost) {
        connect.Lock();
    } else if (!connect.TryLock()) {
        // The session thread is ending the session (it holds the lock through its
        // goodbye and its close): its close stops waiting for the host.
        CloseSocketWithoutWaiting();
        return;
    }
    Context()->IconsError(m_Options.CONNECTMSGS ? 0 : 1);
    if (m_nState == kStateEnded)
        return;
    if (!text.IsEmpty() && !(text == L"\n"))
        WriteConsoleText(text);
    m_nState = kStateEnded;
    m_bCancel = 1;
    ReleaseInput();
    // m_pSocket changes only in Connect, which holds m_csConnect too.
    if (!m_pSocket)
        return;
    bool closingQueued = false;
    if (IsV4()) {
        m_pSocket->WriteOS(L"GOODBYE\n\n");
        CKMCException::ClearException();
    } else if (IsV5() && m_pChannel.load()) {
        // Nothing to wait for when the multiplexer has already stopped.
        closingQueued = SendSpecialEvent(kSpecialEventClosing) != 0;
    }
    // The browser's thread does not wait: the closing event goes out on the closing
    // thread, ahead of the connection's orderly end.
    if (!waitForHost && BeginHandOver())
        return;
    if (closingQueued)
        std::this_thread::sleep_for(kClosingGrace);
    if (waitForHost)
        m_pSocket->Close();
    else
        CloseSocketWithoutWaiting();
}

void CRCTask::CloseSocketWithoutWaiting()
{
    CSectionLock hold(m_csSocket);
    if (m_pSocket)
        m_pSocket->CloseWithoutWaiting();
}

void CRCTask::OnCancel()
{
    m_bCancel = 1;
    CSectionLock hold(m_csSocket);
    if (m_pSocket)
        m_pSocket->Close();
}
