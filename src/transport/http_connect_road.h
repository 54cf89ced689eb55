// The TCP road of a connection to the host: straight to it, or through the HTTP proxy
// that the browser's settings name (unless the host is in the bypass list), falling
// back to a direct connection when the proxy refuses. TLS is not part of it: the
// caller adopts the connected descriptor and starts TLS on it.
#pragma once

#include "transport/http_connect_tcp.h"

struct TcpRoadRequest {
    const char* host = "";  // UTF-8; two leading backslashes are skipped
    unsigned port = 0;
    bool ssl = false;  // the connection will carry TLS (chooses the https= proxy)
    bool report = false;
    CKMContext* context = nullptr;
    HttpConnectTimeouts timeouts;
};

struct TcpRoadResult {
    bool viaProxy = false;       // the descriptor carries a proxy tunnel
    bool proxyTried = false;     // the browser's settings sent the connection to a proxy
    HttpConnectResult proxy;     // the exchange's outcome when a proxy was tried
};

// Connects `socket` (a fresh descriptor, or INVALID_SOCKET to have one made) to the
// host. true: `socket` carries the stream. false: `socket` is closed and
// INVALID_SOCKET, the failure recorded in `errors`.
bool ConnectTcpRoad(SOCKET& socket, const TcpRoadRequest& request, IHttpConnectErrors& errors,
                    IHttpConnectReporter& reporter, TcpRoadResult* result = nullptr);
