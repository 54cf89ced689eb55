// The CONNECT exchange against a real HTTP proxy (tinyproxy) with Basic
// authentication, tunnelling to a loopback echo server.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <memory>
#include <string>

#include "http_connect_test_support.h"
#include "http_connect_peers.h"
#include "tinyproxy_fixture.h"
#include "transport/browser_services.h"
#include "transport/http_connect_request.h"
#include "transport/http_connect_road.h"

namespace {

// Starts an echo server and a tinyproxy that requires user/password and is given the echo server's
// port, once for each test. Missing tinyproxy skips the test.
class HttpConnectTinyproxy : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TinyproxyProcess::Available())
            GTEST_SKIP() << "tinyproxy is not installed (scripts/install-deps installs it)";
        ASSERT_TRUE(m_proxy.Start("user", "password", m_target.Port())) << m_proxy.Log();
        // Clearing the pending error here and again in TearDown keeps one case's recorded failure
        // out of the next.
        ResetPendingError();
    }
    void TearDown() override { ResetPendingError(); }

    // Sends twelve bytes and expects the same twelve back within 5000 ms, which shows the socket
    // really reaches the echo server.
    void ExpectEcho(SOCKET socket)
    {
        ASSERT_TRUE(SendAll(socket, "ping through"));
        EXPECT_EQ(ReceiveSome(socket, 12, 5000), "ping through");
    }

    std::wstring ProxyList() const { return L"http=127.0.0.1:" + std::to_wstring(m_proxy.Port()); }

    // The whole TCP road to the echo server, as the socket's creation takes it.
    bool Connect(const char* host, TcpRoadResult* result, RecordingReporter& reporter, SOCKET& socket)
    {
        TcpRoadRequest request;
        request.host = host;
        request.port = static_cast<unsigned>(m_target.Port());
        request.ssl = true;
        request.report = true;
        HttpConnectErrorRecord errors;
        // Takes the whole road with SSL and reporting on, so whether a proxy is used depends only
        // on the browser settings installed at the time of the call.
        return ConnectTcpRoad(socket, request, {5000, 5000}, errors, reporter, result);
    }

    EchoServer m_target;
    TinyproxyProcess m_proxy;
};

}  // namespace

TEST_F(HttpConnectTinyproxy, RightPasswordOpensTheTunnel)
{
    const std::string token = MakeBasicProxyToken("user", "password");
    TestTokenSource source({token});
    ProxyRoadRun run;
    // The road runs on a fresh descriptor with the default test settings; the token source returns
    // the right token on every call.
    RunProxyRoad(run, m_proxy.Port(), "127.0.0.1", static_cast<unsigned>(m_target.Port()));

    ASSERT_EQ(run.result.outcome, HttpConnectOutcome::Tunnel) << m_proxy.Log();
    EXPECT_EQ(run.result.status, 200);
    EXPECT_EQ(run.result.authAttempts, 1);  // 407 first, then 200
    ExpectEcho(run.socket);
    // Neither the token nor the password may appear in any logged line.
    EXPECT_FALSE(run.reporter.Contains(token));
    EXPECT_FALSE(run.reporter.Contains("password"));
}

TEST_F(HttpConnectTinyproxy, WrongPasswordIsRefusedAfterOneRetryAndTheDirectRoadWorks)
{
    // Every call returns a token for the wrong password, so the proxy never accepts it.
    TestTokenSource source({MakeBasicProxyToken("user", "wrong")});
    ProxyRoadRun run;
    RunProxyRoad(run, m_proxy.Port(), "127.0.0.1", static_cast<unsigned>(m_target.Port()));

    ASSERT_EQ(run.result.outcome, HttpConnectOutcome::Refused) << m_proxy.Log();
    EXPECT_EQ(run.result.authAttempts, 1);
    // The token is fetched twice, with retry 0 and then retry 1, yet only one authentication
    // attempt is counted before the road reports Refused.
    EXPECT_EQ(source.Retries(), (std::vector<int>{0, 1}));
    // tinyproxy answers wrong credentials with 401.
    EXPECT_EQ(run.reporter.lines.back(),
              "Connection through proxy failed, trying direct connection. Proxy response code: " +
                  std::to_string(run.result.status));
    EXPECT_NE(run.result.status, 200);
    // A refused proxy leaves no pending error, so the direct road can follow cleanly.
    EXPECT_EQ(CKMCException::GetException(), nullptr);

    // The fresh descriptor left for the direct road connects to the host.
    ASSERT_NE(run.socket, INVALID_SOCKET);
    // Connects the same descriptor straight to the echo server on loopback, showing the road
    // handed back a usable descriptor.
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(m_target.Port()));
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(ConnectWithTimeout(run.socket, target, 5000), 0);
    ExpectEcho(run.socket);
}

// The road through the browser's settings: proxy choice, bypass and fall-back.
TEST_F(HttpConnectTinyproxy, RoadFollowsTheBrowserSettings)
{
    const std::string rightToken = MakeBasicProxyToken("user", "password");
    const std::string wrongToken = MakeBasicProxyToken("user", "wrong");
    struct Case {
        const char* name;
        bool settings;
        std::wstring bypass;
        const std::string* token;
        const char* host;
        bool viaProxy;
        bool proxyTried;
        int proxyRequests;
    };
    const Case cases[] = {
        {"right password", true, L"", &rightToken, "127.0.0.1", true, true, 2},
        {"wrong password falls back", true, L"", &wrongToken, "127.0.0.1", false, true, 2},
        {"no proxy settings", false, L"", &rightToken, "127.0.0.1", false, false, 0},
        {"bypassed host", true, L"localhost;127.0.0.1", &rightToken, "127.0.0.1", false, false, 0},
        {"backslashes skipped", true, L"<local>", &rightToken, "\\\\127.0.0.1", true, true, 2},
    };
    for (const Case& c : cases) {
        ResetPendingError();
        // Requests are counted from this case's own starting point, because tinyproxy keeps
        // running across cases.
        const int before = m_proxy.Requests();
        std::unique_ptr<FixedProxySettings> settings;
        // Without settings no proxy list is installed, so the road can only go directly.
        if (c.settings)
            settings = std::make_unique<FixedProxySettings>(ProxyList(), c.bypass);
        TestTokenSource source({*c.token});
        RecordingReporter reporter;
        TcpRoadResult result;
        SOCKET socket = INVALID_SOCKET;
        // Every case must reach the echo server, either through the proxy or by falling back to
        // the direct road.
        ASSERT_TRUE(Connect(c.host, &result, reporter, socket)) << c.name;
        EXPECT_EQ(result.viaProxy, c.viaProxy) << c.name;
        EXPECT_EQ(result.proxyTried, c.proxyTried) << c.name;
        EXPECT_EQ(CKMCException::GetException(), nullptr) << c.name;
        ExpectEcho(socket);
        win_closesocket(socket);
        EXPECT_EQ(m_proxy.Requests() - before, c.proxyRequests) << c.name << "\n" << m_proxy.Log();
        // Only a fall-back after a tried proxy logs the failure notice and then, as the last line,
        // the direct target's host and port.
        if (c.proxyTried && !c.viaProxy) {
            EXPECT_TRUE(reporter.Contains("Connection through proxy failed, trying direct connection.")) << c.name;
            EXPECT_EQ(reporter.lines.back(), "127.0.0.1, port: " + std::to_string(m_target.Port())) << c.name;
        }
    }
}
