// The TCP road of a connection to the host: straight to it, or through the HTTP proxy
// that the browser's settings name (unless the host is in the bypass list), falling
// back to a direct connection when the proxy refuses. TLS is not part of it: the
// caller starts TLS on the connected descriptor.
#pragma once

#include <string>

#include "transport/http_connect_exchange.h"
#include "transport/http_connect_tcp.h"

struct HttpProxyRoute {
    CString proxyHost;  // name or dotted address, as the proxy choice gave it
    int proxyPort = 0;
    HttpConnectTarget target;
};

// Reaches the proxy on a new descriptor of the link and asks it for the tunnel.
// Tunnel: the link's descriptor carries the stream to the host. Refused: the refusal
// is logged and the link holds a new, unconnected descriptor for the direct
// connection. Fatal: the link holds none, and no direct attempt may follow.
HttpConnectResult TakeHttpProxyRoad(IHttpProxyLink& link, const HttpProxyRoute& route,
                                    const HttpConnectSettings& settings, IHttpConnectReporter& reporter);

struct TcpRoadRequest {
    const char* host = "";  // UTF-8; two leading backslashes are skipped
    unsigned port = 0;
    bool ssl = false;  // the connection will carry TLS (chooses the https= proxy)
    bool report = false;
    CKMContext* context = nullptr;
};

struct TcpRoadResult {
    std::string host;         // the host as the road took it (two leading backslashes skipped)
    bool viaProxy = false;    // the descriptor carries a proxy tunnel
    bool proxyTried = false;  // the browser's settings sent the connection to a proxy
    HttpConnectResult proxy;  // the exchange's outcome when a proxy was tried
};

// Connects the link to the host on a new descriptor. true: the link's descriptor
// carries the stream. false: the link holds none and the failure is recorded.
bool ConnectTcpRoad(IHttpProxyLink& link, const TcpRoadRequest& request, IHttpConnectReporter& reporter,
                    TcpRoadResult* result = nullptr);

// The same over a bare descriptor field (INVALID_SOCKET = none).
struct HttpProxyRoadSettings {
    HttpConnectSettings exchange;
    HttpConnectTimeouts timeouts;
};
HttpConnectResult TakeHttpProxyRoad(SOCKET& socket, const HttpProxyRoute& route, const HttpProxyRoadSettings& settings,
                                    IHttpConnectErrors& errors, IHttpConnectReporter& reporter);
bool ConnectTcpRoad(SOCKET& socket, const TcpRoadRequest& request, const HttpConnectTimeouts& timeouts,
                    IHttpConnectErrors& errors, IHttpConnectReporter& reporter, TcpRoadResult* result = nullptr);
