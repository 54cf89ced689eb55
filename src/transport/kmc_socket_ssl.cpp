// CKMCSocket's SSL side: its replacement, the report after the handshake, and the
// access that the raw-SSL request needs.
#include "base/kmc_exception.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"
#include "transport/ssl_handler.h"

// Swaps the socket's SSL handler, reports the outcome of the handshake to the session context, and
// gives locked access to the handler for reconnects and session reuse. ReplaceSslSideLocked
// exchanges the handler pointer under m_csSslSide and deletes the old handler only after that lock
// is released. CheckSSL passes the result through unchanged, but on failure it clears the
// connected flag. The three Ssl accessors take the receive lock and then the send lock, so no read
// or write on this socket uses the handler while they run.
void CKMCSocket::ReplaceSslSideLocked(CSSLHandler* handler)
{
    CSSLHandler* old;
    {
        CSectionLock sslSide(m_csSslSide);
        old = m_pSSL;
        m_pSSL = handler;
    }
    delete old;
}

int CKMCSocket::CheckSSL(int result, const wchar_t* place)
{
    (void)place;  // the SSL side recorded its failure with the place of its call
    // A non-negative result still counts as a failure when the SSL side has left error text.
    if (result < 0 || !GetErrorText().IsEmpty())
        m_bConnected = 0;
    return result;
}

void CKMCSocket::PostSSLConnect(int ok)
{
    // Nothing is logged when reporting is off or there is no context to log to.
    if (!m_bReport || !m_pContext)
        return;
    CKMContext& context = *m_pContext;
    if (ok && m_pSSL) {
        const CString keyCipher = m_pSSL->GetKeyCipherName();
        const int keyBits = m_pSSL->GetKeyExchangeBits();
        const CString dataCipher = m_pSSL->GetDataCipherName();
        const int dataBits = m_pSSL->GetDataExchangeBits();
        const CString subject = m_pSSL->GetSubjectName();
        const CString issuer = m_pSSL->GetIssuerName();
        context.ConnSSL(keyCipher, keyBits, dataCipher, dataBits, subject, issuer);

        // A key-exchange size of 0 or less is shown as a context message instead of a number. A
        // size of 2048 prints as "2048".
        const CString keyBitsText = keyBits > 0 ? CString(std::to_wstring(keyBits).c_str()) : context.GetMsg(64);
        const CString dataBitsText = std::to_wstring(dataBits).c_str();
        context.ConnLog(context.GetMsg(200));
        context.ConnLog(context.GetMsg(481, 2, keyCipher.GetString(), keyBitsText.GetString()));
        context.ConnLog(context.GetMsg(389, 2, dataCipher.GetString(), dataBitsText.GetString()));
        context.ConnLog(L"");
        context.ConnLog(context.GetMsg(488));
        context.ConnLog(context.GetMsg(204, 1, subject.GetString()));
        context.ConnLog(context.GetMsg(331, 1, issuer.GetString()));
        context.IconsEncrypt();
        context.ConnLog(L"");
        return;
    }
    // This path is also taken when ok is set but no handler exists. The certificate lines follow
    // only when a handler reports its certificate as not OK.
    context.ConnLog(context.GetMsg(303));
    context.ConnLog(GetErrorText());
    if (m_pSSL && !m_pSSL->IsCertOK()) {
        context.ConnLog(context.GetMsg(479));
        context.ConnLog(context.GetMsg(218));
    }
    context.ConnLog(L"");
}

int CKMCSocket::SslReconnect()
{
    // Receive is locked before send, the same order the other accessors use.
    CSectionLock recv(m_csRecv);
    CSectionLock send(m_csSend);
    return m_pSSL && m_pSSL->Reconnect() ? 1 : 0;
}

ssl_session_st* CKMCSocket::SslGetSession()
{
    CSectionLock recv(m_csRecv);
    CSectionLock send(m_csSend);
    return m_pSSL ? m_pSSL->GetSession() : nullptr;
}

int CKMCSocket::SslSessionReused()
{
    CSectionLock recv(m_csRecv);
    CSectionLock send(m_csSend);
    return m_pSSL ? m_pSSL->SessionReused() : 0;
}
