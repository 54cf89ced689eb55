// The CONNECT exchange with an HTTP proxy that is already connected: the first
// request, and when the proxy demands Basic authentication the authenticated requests,
// each on a new connection, with the token of the installed proxy token source
// (browser_services.h). Runs on the connecting thread inside the socket's locks and
// takes g_DllLock across the authentication.
#pragma once

#include <string>

#include "transport/http_connect_channel.h"
#include "transport/http_connect_reply.h"

class CKMContext;

struct HttpConnectTarget {
    std::string host;  // 8-bit, as the socket holds it
    unsigned port = 0;
};

struct HttpConnectSettings {
    bool report = false;            // progress lines (the refusal line is written always)
    CKMContext* context = nullptr;  // handed to the token source
    // Authenticated requests at most (one is always made once Basic is offered); the
    // sequence also ends when the retry token is empty or the one just refused.
    int maxAuthAttempts = 3;
    HttpConnectReplyLimits limits;
    // Bytes of a refused reply's declared body that are read away at most; the
    // connection is closed after it in any case.
    uint64_t maxSkippedBody = 1024 * 1024;
};

enum class HttpConnectOutcome {
    Tunnel,   // the proxy answered 200: the connection carries the stream to the host
    Refused,  // the proxy answered without a tunnel: a direct connection may follow
    Fatal,    // the proxy could not be reached again, or the target cannot be asked for
};

struct HttpConnectResult {
    HttpConnectOutcome outcome = HttpConnectOutcome::Fatal;
    int status = 0;        // the last status the proxy gave
    int authAttempts = 0;  // authenticated requests sent
};

// The text logged when the proxy refused (always, whatever the report setting).
CString HttpConnectRefusalLine(int status);

HttpConnectResult RunHttpConnectExchange(IHttpConnectChannel& channel, IHttpConnectReporter& reporter,
                                         const HttpConnectTarget& target, const HttpConnectSettings& settings);
