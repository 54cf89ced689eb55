// CRCTask: the session's connection and its end.
#include "session/rc_task.h"
#include "session/session_controller.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"

namespace {

constexpr wchar_t kUnsupportedVersion[] =
    L"The host computer is running an unsupported version of Kestrelmoorworks. Please make sure you are running "
    L"the latest version of ZORoriruz.";

// TCP_NODELAY: IPPROTO_TCP (6), option 1.
constexpr int kLevelTcp = 6;
constexpr int kTcpNoDelay = 1;

}  // namespace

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
    return 1;
}

void CRCTask::Disconnect(CString text)
{
    CSectionLock connect(m_csConnect);
    Context()->IconsError(m_Options.CONNECTMSGS ? 0 : 1);
    if (m_nState == kStateEnded)
        return;
    if (!text.IsEmpty() && !(text == L"\n"))
        WriteConsoleText(text);
    m_nState = kStateEnded;
    m_bCancel = 1;
    ReleaseInput();
    CSectionLock hold(m_csSocket);
    if (m_pSocket)
        m_pSocket->Close();
}

void CRCTask::OnCancel()
{
    m_bCancel = 1;
    CSectionLock hold(m_csSocket);
    if (m_pSocket)
        m_pSocket->Close();
}
