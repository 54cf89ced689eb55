// The raw-SSL request: on a connection just secured with SSL the client asks the remote
// end for a raw SSL channel ("RAWSSLREQ" and the session id); after the reply "OK" it
// closes SSL on the connection and handshakes again on the same TCP stream, resuming the
// session it just had. Before that the connection's session becomes the context's
// cached session, which later connections offer for resumption (taken again once the
// reply has been read, when TLS 1.3 has delivered its resumable form).
#pragma once

#include "transport/kmc_streams.h"

class CKMContext;
struct ssl_session_st;

// The SSL side of the connection, as the request needs it.
class IRawSslAccess {
public:
    virtual ~IRawSslAccess() = default;
    // The connection's current session with a reference for the caller, or null.
    virtual ssl_session_st* SslGetSession() = 0;
    // 1 when the connection's handshake resumed a session.
    virtual int SslSessionReused() = 0;
    // Closes SSL (close alert exchanged) and handshakes again on the same transport;
    // 1 only when that handshake resumed the session.
    virtual int SslReconnect() = 0;
};

// 1 when the connection may be used: raw SSL is not asked for, the session was resumed,
// or the remote end said "OK" and the second handshake resumed the session. 0 otherwise;
// a failed send or read leaves its error pending in the calling thread's slot. The
// reply lines are read with the connection's receive time-out. The session id goes out
// on the connection only; it is never logged.
int RunRawSslRequest(CKMContext& context, CKMCInputStream& in, CKMCOutputStream& out, IRawSslAccess& ssl);
