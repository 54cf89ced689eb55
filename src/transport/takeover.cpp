// The takeover of a running session's connection: the "Takeover" thread negotiates a
// direct path in the background (ConnectDirectSocket without reporting), and every
// direct connection that comes up is offered to the host ("NATUDPTAKEOVER"); on "OK"
// the main socket takes it over (CKMCSocket::Takeover) without the session noticing.
//
// Waiting for the thread: the thread releases its own handle when it ends, so a waiter
// never waits on the handle. It takes a reference to the thread's state (TakeoverRun)
// and waits for that state's end, which the thread signals as its very last use of
// the context.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "base/kmc_exception.h"
#include "platform/kernel/handle_table.h"
#include "platform/kernel/thread_start.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"
#include "transport/negotiation_wire.h"

struct CKMContext::TakeoverRun {
    std::mutex lock;
    std::condition_variable changed;
    bool ended = false;

    void End()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            ended = true;
        }
        changed.notify_all();
    }
    bool Wait(DWORD timeoutMs)
    {
        std::unique_lock<std::mutex> hold(lock);
        if (timeoutMs == INFINITE) {
            changed.wait(hold, [this] { return ended; });
            return true;
        }
        return changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return ended; });
    }
};

HANDLE CKMContext::TryP2P()
{
    if (!m_bNatUdp || !m_nTakeoverLevel)
        return nullptr;
    std::lock_guard<std::mutex> hold(m_takeoverLock);
    if (m_pTakeoverRun)
        return m_hTakeoverThread;
    auto run = std::make_shared<TakeoverRun>();
    m_pTakeoverRun = run;
    // The thread takes its state under m_takeoverLock, so it finds the handle stored.
    m_hTakeoverThread = StartThread(TakeoverEntry, this, "Takeover");
    if (!m_hTakeoverThread)
        m_pTakeoverRun.reset();
    return m_hTakeoverThread;
}

DWORD CKMContext::TakeoverEntry(LPVOID argument)
{
    CKMContext* context = static_cast<CKMContext*>(argument);
    const std::shared_ptr<TakeoverRun> run = context->CurrentTakeover();
    context->Takeover();
    {
        std::lock_guard<std::mutex> hold(context->m_takeoverLock);
        if (context->m_hTakeoverThread)
            CloseHandle(context->m_hTakeoverThread);
        context->m_hTakeoverThread = nullptr;
        context->m_pTakeoverRun.reset();
    }
    // The last use of the context: a waiter may destroy it as soon as this is signalled.
    if (run)
        run->End();
    return 0;
}

void CKMContext::Takeover()
{
    // The session stays on the relay whatever the outcome; errors are not the session's.
    ConnectDirectSocket(0);
    CKMCException::ClearException();
}

std::shared_ptr<CKMContext::TakeoverRun> CKMContext::CurrentTakeover()
{
    std::lock_guard<std::mutex> hold(m_takeoverLock);
    return m_pTakeoverRun;
}

bool CKMContext::WaitForTakeoverThread(DWORD timeoutMs)
{
    const std::shared_ptr<TakeoverRun> run = CurrentTakeover();
    return !run || run->Wait(timeoutMs);
}

int CKMContext::TryTakeover()
{
    // Only the negotiation's thread replaces the direct socket; a drop may Abort it.
    CKMCSocket* direct;
    {
        CSectionLock hold(m_csLock);
        direct = m_pDirectSocket;
    }
    if (!direct)
        return 0;
    bool switched = false;
    direct->WriteOS(BuildTakeoverRequest(m_strSessionID, m_nMMCid));
    if (!CKMCException::GetException()) {
        // The reply's second and third lines carry nothing the client uses.
        const CString first = direct->ReadIS();
        direct->ReadIS();
        direct->ReadIS();
        if (!CKMCException::GetException() && first == L"OK") {
            CKMCSocket* main = nullptr;
            // Taken while the context names the socket, let go once the switch is done with
            // it: a hand-over that stops waiting for the switch hands the socket on to a
            // closing thread, whose deletion of it waits for the hold.
            std::optional<CKMCSocket::SwitchHold> holdingMain;
            {
                CSectionLock hold(m_csLock);
                if (m_pMainSocket && !m_pMainSocket->IsClosing() && m_pDirectSocket == direct) {
                    main = m_pMainSocket;
                    holdingMain.emplace(*main);
                    // Lent to the switch: once the main socket has adopted it, the
                    // session's read of the relay's end deletes it, at any time. A drop
                    // reaches it through the main socket meanwhile (RefuseTakeovers).
                    m_pDirectSocket = nullptr;
                    std::lock_guard<std::mutex> switching(m_switchLock);
                    m_pSwitching = main;
                }
            }
            // The "SYNC" exchange (or the pause) runs without the context lock, so that
            // a drop can end it meanwhile; MainSocketDestroyed waits a bounded moment for
            // m_pSwitching to let go of the socket, the hold covers the rest.
            if (main) {
                switched = main->Takeover(direct) == 1;
                if (const std::function<void()>* step = m_afterMainSocketTakeover.load())
                    (*step)();
                CSectionLock hold(m_csLock);
                // Refused, it is the negotiation's again, which replaces it; nothing else
                // fills m_pDirectSocket while the negotiation's thread is here. A drop that
                // came while it was lent ended only the switch: the socket is aborted now,
                // as the drop aborts the direct socket, so its close waits for no host.
                if (!switched) {
                    m_pDirectSocket = direct;
                    if (m_bCancel)
                        direct->Abort();
                }
                std::lock_guard<std::mutex> switching(m_switchLock);
                m_pSwitching = nullptr;
            }
            m_switchDone.notify_all();
            holdingMain.reset();
        }
    }
    CKMCException::ClearException();
    return switched ? 1 : 0;
}
