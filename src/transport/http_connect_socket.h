// The proxy exchange's view of a CKMCSocket and its CKMContext: the socket's
// first-error record and Winsock check, and the context's connection log and texts.
#pragma once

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
