// Runs the proxy road of a fresh descriptor against a loopback proxy and keeps what
// the tests look at: the outcome, the descriptor, the log lines and the error text.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "base/kmc_exception.h"
#include "base/utf8_text.h"
#include "platform/net/win_socket.h"
#include "support/waits.h"
#include "transport/browser_services.h"
#include "transport/http_connect_road.h"

class RecordingReporter : public IHttpConnectReporter {
public:
    void ConnLog(const CString& line) override { lines.push_back(km::EncodeUtf8(line.GetString())); }
    CString GetMsg(int) override { return CString(); }

    bool Contains(const std::string& text) const
    {
        for (const std::string& line : lines) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    std::vector<std::string> lines;
};

// The browser's proxy settings for one test: a proxy list ("http=host:port;...") and a
// bypass list, installed while the object lives.
class FixedProxySettings : public FixedBrowserProxySettings {
public:
    explicit FixedProxySettings(std::wstring list, std::wstring bypass = std::wstring())
        : FixedBrowserProxySettings(std::move(list), std::move(bypass))
    {
        SetBrowserProxySettings(this);
    }
    ~FixedProxySettings() override { SetBrowserProxySettings(nullptr); }
    FixedProxySettings(const FixedProxySettings&) = delete;
    FixedProxySettings& operator=(const FixedProxySettings&) = delete;
};

// A proxy token source installed for one test: call n gives tokens[n] (the last one
// again once they run out); the retry argument of every call is kept.
class TestTokenSource : public IProxyAuthToken {
public:
    explicit TestTokenSource(std::vector<std::string> tokens) : m_tokens(std::move(tokens)) { SetProxyAuthToken(this); }
    ~TestTokenSource() override { SetProxyAuthToken(nullptr); }
    TestTokenSource(const TestTokenSource&) = delete;
    TestTokenSource& operator=(const TestTokenSource&) = delete;

    CString GetAuthToken(CKMContext*, int retry) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        const size_t index = std::min(m_retries.size(), m_tokens.size() - 1);
        m_retries.push_back(retry);
        return CString(m_tokens[index].c_str());
    }
    std::vector<int> Retries() const
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_retries;
    }

private:
    const std::vector<std::string> m_tokens;
    mutable std::mutex m_mutex;
    std::vector<int> m_retries;
};

struct ProxyRoadRun {
    HttpConnectResult result;
    SOCKET socket = INVALID_SOCKET;
    std::string error;
    RecordingReporter reporter;

    ProxyRoadRun() = default;
    ProxyRoadRun(const ProxyRoadRun&) = delete;
    ProxyRoadRun& operator=(const ProxyRoadRun&) = delete;
    ~ProxyRoadRun()
    {
        if (socket != INVALID_SOCKET)
            win_closesocket(socket);
    }
};

// The road's connect and exchange time-outs: by default one that only a fault reaches on a
// busy machine.
inline HttpProxyRoadSettings TestRoadSettings(DWORD timeoutMs = km_test::kProcessWaitMs)
{
    HttpProxyRoadSettings settings;
    settings.exchange.report = true;
    settings.timeouts.connectMs = timeoutMs;
    settings.timeouts.ioMs = timeoutMs;
    return settings;
}

// Takes the proxy road through the proxy on 127.0.0.1:proxyPort to host:port.
inline void RunProxyRoad(ProxyRoadRun& run, int proxyPort, const std::string& host, unsigned port,
                         const HttpProxyRoadSettings& settings = TestRoadSettings(),
                         const CString& proxyHost = CString(L"127.0.0.1"))
{
    run.socket = win_socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    HttpConnectErrorRecord errors;
    HttpProxyRoute route;
    route.proxyHost = proxyHost;
    route.proxyPort = proxyPort;
    route.target = {host, port};
    run.result = TakeHttpProxyRoad(run.socket, route, settings, errors, run.reporter);
    run.error = km::EncodeUtf8(errors.GetErrorText().GetString());
}

// Clears the calling thread's pending error slot for the next case.
inline void ResetPendingError()
{
    CKMCException::ClearException();
}
