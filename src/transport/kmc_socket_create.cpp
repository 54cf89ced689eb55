// CKMCSocket::Create by host name or address: the TCP road (straight to the host, or
// through the CONNECT tunnel of the browser's proxy with a direct fall-back), keep-alive,
// then SSL against the pinned certificate. Runs on the connecting thread under the
// receive and send locks; the road's connects and proxy exchanges, and the SSL
// handshake, are each bounded by the set-up time-out, and Abort ends them at once.
#include "base/kmc_exception.h"
#include "transport/http_connect_road.h"
#include "transport/http_connect_socket.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"
#include "transport/ssl_handler.h"

void CKMCSocket::ClearErrorText()
{
    CSectionLock state(m_csState);
    m_strError.Empty();
}

int CKMCSocket::Create(const char* host, unsigned int port, int ssl, const wchar_t* kmcert, const wchar_t* cacert,
                       ssl_session_st* session)
{
    if (m_bConnected || m_bAborted)
        return 0;
    CSectionLock recv(m_csRecv);
    CSectionLock send(m_csSend);
    // An Abort that came in meanwhile has had the locks first: it stays final.
    if (m_bConnected || m_bAborted)
        return 0;
    ReplaceSslSideLocked(nullptr);
    CloseTransportLocked(false);
    ResetAddresses();
    SetRequestedHostName(std::string());

    m_bUseSSL = ssl;
    if (ssl) {
        // Unusable expected certificates fail before any descriptor exists.
        ReplaceSslSideLocked(new CSSLHandler(m_pContext));
        if (!m_pSSL->InitCertificates(kmcert, cacert, this))
            return 0;
    }

    TcpRoadRequest request;
    request.host = host ? host : "";
    request.port = port;
    request.ssl = ssl != 0;
    request.report = m_bReport != 0;
    request.context = m_pContext;
    HttpConnectTimeouts timeouts;
    timeouts.connectMs = kSetupTimeoutMs;
    timeouts.ioMs = kSetupTimeoutMs;
    CKMCSocketProxyLink link(*this, timeouts);
    // The proxy's refusal line is written whatever m_bReport says; the road writes the
    // other lines only when asked to report.
    CKMContextProxyReporter reporter(m_pContext);
    TcpRoadResult road;
    if (!ConnectTcpRoad(link, request, reporter, &road)) {
        CloseTransportLocked(false);
        ResetAddresses();
        return 0;
    }
    if (road.proxyTried && !road.viaProxy) {
        // The direct fall-back stands: what the refused proxy attempt left behind (its
        // pending error, its recorded text) is not this connection's failure.
        CKMCException::ClearException();
        ClearErrorText();
    }

    // The host's certificate is checked for the host asked for, also through a tunnel
    // (the descriptor's peer is then the proxy).
    SetRequestedHostName(road.host);
    const int keepAlive = 1;
    SetSockOpt(SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&keepAlive), sizeof keepAlive);
    NewTCPAddress();
    if (m_bReport && m_pContext) {
        m_pContext->ConnLog(m_pContext->GetMsg(kMsgConnected));
        m_pContext->ConnLog(L"");
        m_pContext->IconsSocketConn();
    }

    if (!ssl) {
        if (m_bReport && m_pContext) {
            m_pContext->ConnLog(m_pContext->GetMsg(kMsgUnencrypted));
            m_pContext->ConnLog(L"");
        }
    } else {
        if (m_bReport && m_pContext)
            m_pContext->ConnLog(m_pContext->GetMsg(kMsgNegotiatingSsl));
        const int ok = m_pSSL->Create(this, session);
        PostSSLConnect(ok);
        if (!ok) {
            CloseTransportLocked(false);
            ResetAddresses();
            return 0;
        }
    }

    m_bConnected = 1;
    Log(L"Connected.");
    return 1;
}
