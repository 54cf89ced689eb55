// The proxy exchange's view of a CKMCSocket and its CKMContext: the socket's own
// descriptor as the link (its waits end at once when the socket is aborted), its
// first-error record, and the context's connection log and texts.
#pragma once

#include <cstdint>

#include "transport/http_connect_tcp.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"

class CKMCSocketProxyErrors : public IHttpConnectErrors {
public:
    explicit CKMCSocketProxyErrors(CKMCSocket& socket) : m_socket(socket) {}
    int CheckWSA(int result, const wchar_t* place) override { return m_socket.CheckWSA(result, place); }
    void SetErrorText(const CString& text, const wchar_t* place) override { m_socket.SetErrorText(text, place); }
    CString GetErrorText() const override { return m_socket.GetErrorText(); }

private:
    CKMCSocket& m_socket;
};

// The road on the socket's own descriptor: reads and writes through the socket's raw
// transport within the exchange's limit, connects with the socket's bounded connect,
// and closes with the socket's Close. The caller holds the socket's receive and send
// locks, as the socket's creation does.
class CKMCSocketProxyLink : public IHttpProxyLink {
public:
    CKMCSocketProxyLink(CKMCSocket& socket, const HttpConnectTimeouts& timeouts) : m_socket(socket), m_timeouts(timeouts) {}

    void BeginExchange() override;
    bool SendProxy(std::string_view bytes) override;
    int RecvProxy(void* buffer, int length) override;
    bool ReconnectProxy() override { return NewDescriptor() && Connect(m_address); }
    void SetErrorText(const CString& text, const wchar_t* place) override { m_socket.SetErrorText(text, place); }
    CString GetErrorText() const override { return m_socket.GetErrorText(); }

    bool NewDescriptor() override;
    bool Connect(const sockaddr_in& address) override;
    void CloseDescriptor() override;
    int CheckWSA(int result, const wchar_t* place) override { return m_socket.CheckWSA(result, place); }

private:
    // What is left of the exchange's limit (0: time is up).
    DWORD Remaining() const;

    CKMCSocket& m_socket;
    HttpConnectTimeouts m_timeouts;
    sockaddr_in m_address{};
    uint64_t m_deadline = 0;
};

// Without a context the lines go nowhere.
class CKMContextProxyReporter : public IHttpConnectReporter {
public:
    explicit CKMContextProxyReporter(CKMContext* context) : m_pContext(context) {}
    void ConnLog(const CString& line) override
    {
        if (m_pContext)
            m_pContext->ConnLog(line.GetString());
    }
    CString GetMsg(int id) override { return m_pContext ? m_pContext->GetMsg(id) : CString(); }

private:
    CKMContext* m_pContext;
};
