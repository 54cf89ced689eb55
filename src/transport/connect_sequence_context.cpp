// CKMContext::ConnectSocket: the connect sequence's steps on the context's sockets, under
// the context lock wherever a socket pointer is exchanged, deleted, closed or read.
#include "transport/connect_sequence.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"
#include "transport/negotiation_wire.h"

class CContextConnectSteps : public IConnectSequenceSteps {
public:
    explicit CContextConnectSteps(CKMContext& context) : m_context(context) {}

    void ConnLog(const wchar_t* text) override { m_context.ConnLog(text); }
    void ConnErrorLog(const wchar_t* text) override { m_context.ConnErrorLog(text); }
    CString GetMsg(int id) override { return m_context.GetMsg(id); }
    bool IsCancelled() override { return m_context.m_bCancel != 0; }
    void ClearCancel() override { m_context.m_bCancel = 0; }
    void SetConnecting(bool connecting) override { m_context.m_bConnecting = connecting ? 1 : 0; }

    void PrepareAttempt() override
    {
        m_context.m_bRawSSL = m_context.m_bRawSSL && m_context.m_bSSL ? 1 : 0;
        {
            // Ends a negotiation still blocked on them.
            CSectionLock hold(m_context.m_csLock);
            if (m_context.m_pControlSocket)
                m_context.m_pControlSocket->Close();
            if (m_context.m_pDirectSocket)
                m_context.m_pDirectSocket->Close();
        }
        // Without the lock, so that the takeover thread can take it to finish.
        m_context.WaitForTakeoverThread(INFINITE);
        CSectionLock hold(m_context.m_csLock);
        delete m_context.m_pControlSocket;
        m_context.m_pControlSocket = nullptr;
        if (m_context.m_pDirectSocket != m_context.m_pMainSocket)
            delete m_context.m_pDirectSocket;
        m_context.m_pDirectSocket = nullptr;
        // The main connection never offers a session for resumption.
        m_context.SetSslSession(nullptr);
        // A previous main socket belongs to the session that received it.
        m_context.m_pMainSocket = new CKMCSocket(&m_context, 1);
    }
    // A direct path is never plain text: without SSL the relay carries the session.
    bool DirectPathFirst() override
    {
        return m_context.m_bNatUdp && m_context.m_nTakeoverLevel == 0 && m_context.m_bSSL;
    }
    bool TryDirectPath() override
    {
        if (m_context.ConnectDirectSocket(1) != 1)
            return false;
        CSectionLock hold(m_context.m_csLock);
        if (!m_context.m_pDirectSocket)
            return false;
        delete m_context.m_pMainSocket;
        m_context.m_pMainSocket = m_context.m_pDirectSocket;
        m_context.m_pDirectSocket = nullptr;
        return true;
    }
    bool MainSocketConnected() override
    {
        CKMCSocket* socket = MainSocket();
        return socket && socket->IsConnected();
    }
    bool ConnectRelay() override
    {
        // The sequence runs on one thread and only it replaces the main socket.
        CKMCSocket* socket = MainSocket();
        if (!socket)
            return false;
        // A drop may Abort the socket meanwhile; then Create or the request fails.
        return socket->Create(m_context.GetHost(), m_context.m_nPort, m_context.m_bSSL,
                              m_context.m_strKMCert.GetString(), m_context.m_strCACert.GetString(), nullptr) &&
               m_context.DoRawSsl(socket);
    }
    CString MainSocketErrorText() override
    {
        CKMCSocket* socket = MainSocket();
        return socket ? socket->GetErrorText() : CString();
    }
    bool AnnouncesConnectionId() override { return m_context.m_nTakeoverLevel != 0; }
    void SendSetCid() override
    {
        if (CKMCSocket* socket = MainSocket())
            socket->WriteOS(BuildSetCidLine(m_context.m_nMMCid));
    }
    CKMCSocket* FinishAttempt(bool keep) override
    {
        CSectionLock hold(m_context.m_csLock);
        if (!keep) {
            delete m_context.m_pMainSocket;
            m_context.m_pMainSocket = nullptr;
            return nullptr;
        }
        return m_context.m_pMainSocket ? m_context.m_pMainSocket->MarkAsMainConnection() : nullptr;
    }

private:
    // Only this sequence replaces or deletes the main socket while it runs, so the
    // pointer stays valid after the lock is left.
    CKMCSocket* MainSocket()
    {
        CSectionLock hold(m_context.m_csLock);
        return m_context.m_pMainSocket;
    }

    CKMContext& m_context;
};

CKMCSocket* CKMContext::ConnectSocket()
{
    CContextConnectSteps steps(*this);
    return RunConnectSequence(steps);
}
