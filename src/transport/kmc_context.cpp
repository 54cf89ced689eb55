#include "transport/kmc_context.h"

#include <openssl/ssl.h>

#include <chrono>
#include <cstdint>

#include "base/logger/logger.h"
#include "platform/kernel/thread_start.h"
#include "platform/time/monotonic_time.h"
#include "transport/kmc_socket.h"

CKMContext::CKMContext() = default;

CKMContext::~CKMContext()
{
    SetSslSession(nullptr);
    DropConnection(1);
    {
        std::lock_guard<std::mutex> hold(m_dropThreadLock);
        if (m_dropThread.joinable())
            m_dropThread.join();
    }
    delete m_pConnectDlg;
    m_pConnectDlg = nullptr;
    delete m_pLogger;
    m_pLogger = nullptr;
}

// ---- Hooks: the controller overrides them ----

void CKMContext::SetLocation(const wchar_t*, const wchar_t*, const wchar_t*) {}

void CKMContext::ConnLog(const wchar_t*) {}

void CKMContext::ConnErrorLog(const wchar_t* text)
{
    ConnLog(text);
}

void CKMContext::ConnSSL(const wchar_t*, int, const wchar_t*, int, const wchar_t*, const wchar_t*) {}

void CKMContext::CancelConnect() {}

void CKMContext::StartConnect() {}

// ---- Stage icons ----
// Icon 0 is the network connection, 1 encryption on, 2 encryption off, 3 identity
// checked, N-2 success and N-1 failure. A dialog with fewer than two icons has no
// success or failure icon, so those calls are left out.

void CKMContext::SetIcon(DWORD index, int shown, int lit)
{
    m_pConnectDlg->SetIconState(index, shown, lit);
}

void CKMContext::IconsReset()
{
    if (!m_pConnectDlg)
        return;
    const int count = m_pConnectDlg->GetIconNum();
    m_pConnectDlg->GrayAllIcons();
    SetIcon(0, 1, 0);
    SetIcon(1, m_bSSL ? 1 : 0, 0);
    SetIcon(2, m_bSSL ? 0 : 1, 0);
    SetIcon(3, 1, 0);
    if (count >= 2) {
        SetIcon(count - 2, 1, 0);
        SetIcon(count - 1, 0, 0);
    }
    m_pConnectDlg->UpdateIcons();
}

void CKMContext::IconsSocketConn()
{
    if (!m_pConnectDlg)
        return;
    SetIcon(0, 1, 1);
    if (!m_bSSL)
        SetIcon(2, 1, 1);
    m_pConnectDlg->UpdateIcons();
}

void CKMContext::IconsEncrypt()
{
    if (!m_pConnectDlg)
        return;
    SetIcon(1, 1, 1);
    m_pConnectDlg->UpdateIcons();
}

void CKMContext::IconsAuth()
{
    if (!m_pConnectDlg)
        return;
    SetIcon(3, 1, 1);
    m_pConnectDlg->UpdateIcons();
}

void CKMContext::IconsOK()
{
    if (!m_pConnectDlg)
        return;
    const int count = m_pConnectDlg->GetIconNum();
    if (count >= 2)
        SetIcon(count - 2, 1, 1);
    m_pConnectDlg->UpdateIcons();
}

void CKMContext::IconsError(int withTitle)
{
    if (!m_pConnectDlg)
        return;
    m_pConnectDlg->SetCaption(GetMsg(413));
    if (withTitle)
        m_pConnectDlg->SetTitle(GetMsg(8));
    m_pConnectDlg->GrayAllIcons();
    const int count = m_pConnectDlg->GetIconNum();
    if (count >= 2) {
        SetIcon(count - 2, 0, 0);
        SetIcon(count - 1, 1, 1);
    }
    m_pConnectDlg->UpdateIcons();
}

// ---- Sockets ----

int CKMContext::DropConnection(int sync)
{
    if (!m_bConnecting && !TakeoverThreadExists())
        return 0;
    if (sync) {
        DropConnectionWork(INFINITE);
        return 1;
    }
    std::lock_guard<std::mutex> hold(m_dropThreadLock);
    // A drop still running finishes first: its aborts are quick and final.
    if (m_dropThread.joinable())
        m_dropThread.join();
    m_dropThread = std::thread([this] {
        NameStartedThread("DropConnection");
        DropConnectionWork(INFINITE);
    });
    return 1;
}

void CKMContext::DropConnectionWork(DWORD takeoverWaitMs)
{
    {
        CSectionLock hold(m_csLock);
        if (m_pControlSocket) {
            m_bCancel = 1;
            m_pControlSocket->Abort();
        }
        if (m_pDirectSocket) {
            m_bCancel = 1;
            m_pDirectSocket->Abort();
        }
        // A direct socket lent to a switch is reached only through the main socket, which
        // may have adopted and deleted it already; the switch's main socket stands while
        // m_pSwitching names it (written under this lock too).
        if (m_pSwitching) {
            m_bCancel = 1;
            m_pSwitching->RefuseTakeovers();
        }
    }
    // Outside the lock, so that the takeover can take the lock to finish. INFINITE is
    // still bounded: every wait inside the takeover thread is, and the drop ends them.
    WaitForTakeoverThread(takeoverWaitMs);
    CSectionLock hold(m_csLock);
    if (m_pMainSocket) {
        m_bCancel = 1;
        m_pMainSocket->Abort();
    }
}

void CKMContext::MainSocketDestroyed(CKMCSocket* socket)
{
    const uint64_t deadline = MonotonicMilliseconds() + kSwitchEndWaitMs;
    const auto left = [deadline] {
        const uint64_t now = MonotonicMilliseconds();
        return static_cast<DWORD>(now < deadline ? deadline - now : 0);
    };
    {
        CSectionLock hold(m_csLock);
        if (m_pMainSocket == socket)
            m_pMainSocket = nullptr;
    }
    // Also a switch on a thread of its own, which a drop does not reach.
    socket->RefuseTakeovers();
    if (m_bConnecting || TakeoverThreadExists())
        DropConnectionWork(left());
    // The caller may be the browser's thread: a switch still busy here holds the socket,
    // whose destruction waits for it.
    std::unique_lock<std::mutex> switching(m_switchLock);
    m_switchDone.wait_for(switching, std::chrono::milliseconds(left()), [&] { return m_pSwitching != socket; });
}

void CKMContext::SetSslSession(ssl_session_st* session)
{
    CSectionLock hold(m_csLock);
    if (m_pSslSession)
        SSL_SESSION_free(m_pSslSession);
    m_pSslSession = session;
}

ssl_session_st* CKMContext::GetSslSession()
{
    CSectionLock hold(m_csLock);
    if (m_pSslSession && SSL_SESSION_up_ref(m_pSslSession) == 1)
        return m_pSslSession;
    return nullptr;
}
