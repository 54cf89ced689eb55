// Bounded connects and proxy exchanges over a bare TCP descriptor. Every connect and
// every exchange with the proxy is bounded, because g_DllLock is held across the
// authentication and one hung proxy must not stall every connection of the browser.
#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "platform/net/win_socket.h"
#include "platform/system/win_types.h"
#include "base/cstring.h"
#include "transport/http_connect_channel.h"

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

// The link over a bare TCP descriptor. `socket` is the owner's descriptor field
// (INVALID_SOCKET = none); the link replaces and closes it as the road goes.
class HttpConnectTcpLink : public IHttpProxyLink {
public:
    HttpConnectTcpLink(SOCKET& socket, const HttpConnectTimeouts& timeouts, IHttpConnectErrors& errors);

    void BeginExchange() override;
    bool SendProxy(std::string_view bytes) override;
    int RecvProxy(void* buffer, int length) override;
    bool ReconnectProxy() override;
    void SetErrorText(const CString& text, const wchar_t* place) override { m_errors.SetErrorText(text, place); }
    CString GetErrorText() const override { return m_errors.GetErrorText(); }

    bool NewDescriptor() override;
    bool Connect(const sockaddr_in& address) override;
    void CloseDescriptor() override;
    int CheckWSA(int result, const wchar_t* place) override { return m_errors.CheckWSA(result, place); }

private:
    // Waits until the descriptor is ready for `events` before the exchange's limit:
    // true when ready, false with the Winsock code set on time-out, abort or a bad
    // descriptor.
    bool WaitReady(short events);

    SOCKET& m_socket;
    HttpConnectTimeouts m_timeouts;
    IHttpConnectErrors& m_errors;
    sockaddr_in m_address{};
    uint64_t m_deadline = 0;
};
