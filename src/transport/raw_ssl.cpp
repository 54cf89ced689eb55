#include "transport/raw_ssl.h"

#include <openssl/ssl.h>

#include "base/kmc_exception.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"
#include "transport/negotiation_wire.h"

namespace {

// Keeps the connection's session as the context's cached one, unless it is that one.
void CacheSession(CKMContext& context, IRawSslAccess& ssl)
{
    SSL_SESSION* session = ssl.SslGetSession();
    if (!session)
        return;
    SSL_SESSION* cached = context.GetSslSession();
    if (session != cached)
        context.SetSslSession(session);  // takes the reference
    else
        SSL_SESSION_free(session);
    if (cached)
        SSL_SESSION_free(cached);
}

}  // namespace

int RunRawSslRequest(CKMContext& context, CKMCInputStream& in, CKMCOutputStream& out, IRawSslAccess& ssl)
{
    CacheSession(context, ssl);
    if (!context.m_bRawSSL || ssl.SslSessionReused())
        return 1;
    out.WriteOS(BuildRawSslRequest(context.m_strSessionID));
    // After a failed send the reads give empty lines, so the reply is not "OK".
    const CString status = in.ReadIS();
    const CString reply1 = in.ReadIS();
    const CString reply2 = in.ReadIS();
    if (CKMCException::GetException() || status != L"OK")
        return 0;
    // With TLS 1.3 the resumable form of the session (its ticket) arrives after the
    // handshake and is taken in by the first read: cache that one for later connections.
    CacheSession(context, ssl);
    context.m_strRawSslReply1 = reply1;
    context.m_strRawSslReply2 = reply2;
    return ssl.SslReconnect() ? 1 : 0;
}

namespace {

// The socket's SSL side as the request sees it.
class SocketRawSslAccess : public IRawSslAccess {
public:
    explicit SocketRawSslAccess(CKMCSocket& socket) : m_socket(socket) {}
    ssl_session_st* SslGetSession() override { return m_socket.SslGetSession(); }
    int SslSessionReused() override { return m_socket.SslSessionReused(); }
    int SslReconnect() override { return m_socket.SslReconnect(); }

private:
    CKMCSocket& m_socket;
};

}  // namespace

int CKMContext::DoRawSsl(CKMCSocket* socket)
{
    if (!socket)
        return 0;
    SocketRawSslAccess access(*socket);
    return RunRawSslRequest(*this, *socket, *socket, access);
}
