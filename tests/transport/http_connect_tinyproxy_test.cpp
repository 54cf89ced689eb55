// The CONNECT exchange against a real HTTP proxy (tinyproxy) with Basic
// authentication, tunnelling to a loopback echo server.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>

#include "http_connect_test_support.h"
#include "loopback_peers.h"
#include "tinyproxy_fixture.h"
#include "transport/http_connect_request.h"

namespace {

class HttpConnectTinyproxy : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TinyproxyProcess::Available())
            GTEST_SKIP() << "tinyproxy is not installed (scripts/install-deps installs it)";
        ASSERT_TRUE(m_proxy.Start("user", "password", m_target.Port())) << m_proxy.Log();
        ResetPendingError();
    }
    void TearDown() override { ResetPendingError(); }

    void ExpectEcho(SOCKET socket)
    {
        ASSERT_TRUE(SendAll(socket, "ping through"));
        EXPECT_EQ(ReceiveSome(socket, 12, 5000), "ping through");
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
    RunProxyRoad(run, m_proxy.Port(), "127.0.0.1", static_cast<unsigned>(m_target.Port()));

    ASSERT_EQ(run.result.outcome, HttpConnectOutcome::Tunnel) << m_proxy.Log();
    EXPECT_EQ(run.result.status, 200);
    EXPECT_EQ(run.result.authAttempts, 1);  // 407 first, then 200
    ExpectEcho(run.socket);
    EXPECT_FALSE(run.reporter.Contains(token));
    EXPECT_FALSE(run.reporter.Contains("password"));
}

TEST_F(HttpConnectTinyproxy, WrongPasswordIsRefusedAfterOneRetryAndTheDirectRoadWorks)
{
    TestTokenSource source({MakeBasicProxyToken("user", "wrong")});
    ProxyRoadRun run;
    RunProxyRoad(run, m_proxy.Port(), "127.0.0.1", static_cast<unsigned>(m_target.Port()));

    ASSERT_EQ(run.result.outcome, HttpConnectOutcome::Refused) << m_proxy.Log();
    EXPECT_EQ(run.result.authAttempts, 1);
    EXPECT_EQ(source.Retries(), (std::vector<int>{0, 1}));
    // tinyproxy answers wrong credentials with 401.
    EXPECT_EQ(run.reporter.lines.back(),
              "Connection through proxy failed, trying direct connection. Proxy response code: " +
                  std::to_string(run.result.status));
    EXPECT_NE(run.result.status, 200);
    EXPECT_EQ(CKMCException::GetException(), nullptr);

    // The fresh descriptor left for the direct road connects to the host.
    ASSERT_NE(run.socket, INVALID_SOCKET);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(m_target.Port()));
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(ConnectWithTimeout(run.socket, target, 5000), 0);
    ExpectEcho(run.socket);
}
