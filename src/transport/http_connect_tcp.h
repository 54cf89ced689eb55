// The proxy road of a TCP socket: reach the proxy that the proxy choice named, ask it
// for a tunnel with the CONNECT exchange, and leave the descriptor either carrying the
// tunnel, fresh for a direct connection, or closed. Every connect and every exchange
// with the proxy is bounded, because g_DllLock is held across the authentication and
// one hung proxy must not stall every connection of the browser.
#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "platform/win_socket.h"
#include "platform/win_types.h"
#include "transport/http_connect_exchange.h"

constexpr DWORD kHttpConnectDefaultTimeoutMs = 20000;

struct HttpConnectTimeouts {
    DWORD connectMs = kHttpConnectDefaultTimeoutMs;  // each TCP connect to the proxy
    DWORD ioMs = kHttpConnectDefaultTimeoutMs;       // each request with its whole reply
    // A descriptor that becomes readable when the owner aborts (the socket's wake
    // event), so an abort from another thread ends every wait at once; -1 for none.
    int abortFd = -1;
};

// The socket's error record: CKMCSocket's CheckWSA, SetErrorText and GetErrorText.
class IHttpConnectErrors {
public:
    virtual ~IHttpConnectErrors() = default;
    // Passes any result but -1 through; for -1 records the pending Winsock error.
    virtual int CheckWSA(int result, const wchar_t* place) = 0;
    virtual void SetErrorText(const CString& text, const wchar_t* place) = 0;
    virtual CString GetErrorText() const = 0;
};

// The same rules for a caller without a socket object: the first text stays.
class HttpConnectErrorRecord : public IHttpConnectErrors {
public:
    int CheckWSA(int result, const wchar_t* place) override;
    void SetErrorText(const CString& text, const wchar_t* place) override;
    CString GetErrorText() const override { return m_strError; }

private:
    CString m_strError;
};

// Connects the blocking descriptor within `milliseconds`: 0, or -1 with the Winsock
// code for GetLastError (WSAETIMEDOUT when the time ran out, WSAECONNABORTED when
// abortFd became readable). The descriptor is blocking again on return.
int ConnectWithTimeout(SOCKET s, const sockaddr_in& address, DWORD milliseconds, int abortFd = -1);

// The channel over a TCP descriptor. `socket` is the owner's descriptor field
// (INVALID_SOCKET = none): a reconnect replaces it, a fatal failure leaves it none.
class HttpConnectTcpChannel : public IHttpConnectChannel {
public:
    HttpConnectTcpChannel(SOCKET& socket, const sockaddr_in& proxy, const HttpConnectTimeouts& timeouts,
                          IHttpConnectErrors& errors);

    void BeginExchange() override;
    bool SendProxy(std::string_view bytes) override;
    int RecvProxy(void* buffer, int length) override;
    bool ReconnectProxy() override;
    void SetErrorText(const CString& text, const wchar_t* place) override { m_errors.SetErrorText(text, place); }
    CString GetErrorText() const override { return m_errors.GetErrorText(); }

private:
    // Waits until the descriptor is ready for `events` before the exchange's limit:
    // true when ready, false with the Winsock code set on time-out, abort or a bad
    // descriptor.
    bool WaitReady(short events);

    SOCKET& m_socket;
    sockaddr_in m_proxy;
    HttpConnectTimeouts m_timeouts;
    IHttpConnectErrors& m_errors;
    uint64_t m_deadline = 0;
};

struct HttpProxyRoute {
    CString proxyHost;  // name or dotted address, as the proxy choice gave it
    int proxyPort = 0;
    HttpConnectTarget target;
};

struct HttpProxyRoadSettings {
    HttpConnectSettings exchange;
    HttpConnectTimeouts timeouts;
};

// Takes the proxy road on `socket`, a fresh descriptor. Tunnel: the descriptor
// carries the stream to the host. Refused: the refusal is logged and `socket` is a
// new, unconnected descriptor for the direct connection. Fatal: `socket` is closed
// and INVALID_SOCKET, and no direct attempt may follow.
HttpConnectResult TakeHttpProxyRoad(SOCKET& socket, const HttpProxyRoute& route, const HttpProxyRoadSettings& settings,
                                    IHttpConnectErrors& errors, IHttpConnectReporter& reporter);
