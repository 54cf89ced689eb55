// CKMCSocket::Create by host: straight to `openssl s_server -rev`, through tinyproxy's
// CONNECT tunnel, past the proxy for a bypassed host, and the direct fall-back after a
// refused authentication; the pinned certificate is checked end to end each time.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/kmc_exception.h"
#include "http_connect_peers.h"
#include "http_connect_test_support.h"
#include "recording_context.h"
#include "ssl_test_support.h"
#include "tinyproxy_fixture.h"
#include "transport/browser_services.h"
#include "transport/http_connect_request.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"
#include "transport/ssl_handler.h"

namespace {

using CreateLogContext = transport_test::RecordingContext;

class SocketCreateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CKMCException::ClearException();
        ASSERT_TRUE(ssl_test::Certificates::Get().ok);
        CSSLHandler::SSL_Init();
        context.LoadMsgs();
        context.m_bSSL = 1;
        socket = std::make_unique<CKMCSocket>(&context, 1);
    }
    void TearDown() override
    {
        socket.reset();
        CSSLHandler::SSL_Cleanup();
        CKMCException::ClearException();
    }
    int Create(const char* host, int port, const std::wstring& kmcert)
    {
        return socket->Create(host, static_cast<unsigned>(port), 1, kmcert.c_str(), L"", nullptr);
    }
    // A line through s_server's reversing echo.
    void ExpectEcho()
    {
        EXPECT_EQ(socket->WriteOS(L"hello world\n"), 12);
        EXPECT_EQ(std::wstring(socket->ReadIS().GetString()), L"dlrow olleh");
        EXPECT_EQ(CKMCException::GetException(), nullptr);
        EXPECT_TRUE(socket->IsConnected());
    }
    void ExpectPinnedHandshakeReported()
    {
        EXPECT_TRUE(context.Logged(L"Connected."));
        EXPECT_TRUE(context.Logged(L"Negotiating SSL..."));
        EXPECT_TRUE(context.Logged(L"Host SSL certificate verified."));
        EXPECT_TRUE(context.Logged(L"Certificate issued to computer: localhost"));
        EXPECT_FALSE(context.Logged(L"WARNING! Using unencrypted connection! WARNING!"));
    }

    CreateLogContext context;
    ssl_test::OpenSslServer server;
    std::unique_ptr<CKMCSocket> socket;
};

std::wstring ProxyList(int port)
{
    return L"http=127.0.0.1:" + std::to_wstring(port) + L";https=127.0.0.1:" + std::to_wstring(port);
}

}  // namespace

TEST_F(SocketCreateTest, WithoutProxySettingsConnectsDirectlyByAddressAndName)
{
    ASSERT_TRUE(server.Start({}));
    const std::wstring& pin = ssl_test::Certificates::Get().hostHex;
    ASSERT_EQ(Create("127.0.0.1", server.Port(), pin), 1) << ssl_test::Utf8(socket->GetErrorText());
    EXPECT_TRUE(context.Logged(L"127.0.0.1, port: " + std::to_wstring(server.Port())));
    ExpectPinnedHandshakeReported();
    ExpectEcho();
    // A second Create on the standing connection is refused and leaves it as it was.
    EXPECT_EQ(Create("127.0.0.1", server.Port(), pin), 0);
    ExpectEcho();
    socket->Close();

    // A name, with the two leading backslashes of a UNC-style host.
    context.lines.clear();
    ASSERT_EQ(Create("\\\\localhost", server.Port(), pin), 1) << ssl_test::Utf8(socket->GetErrorText());
    EXPECT_TRUE(context.Logged(L"localhost (127.0.0.1), port: " + std::to_wstring(server.Port())));
    ExpectEcho();
}

TEST_F(SocketCreateTest, FailuresLeaveNoDescriptorAndTheirReason)
{
    ASSERT_TRUE(server.Start({}));
    // Unusable expected certificates: nothing is connected.
    EXPECT_EQ(Create("127.0.0.1", server.Port(), L"zz"), 0);
    EXPECT_EQ(socket->GetSocket(), INVALID_SOCKET);
    EXPECT_FALSE(context.LoggedPart(L"port: "));

    // Another certificate pinned: the handshake fails, is reported, and the descriptor closed.
    socket = std::make_unique<CKMCSocket>(&context, 1);
    EXPECT_EQ(Create("127.0.0.1", server.Port(), ssl_test::Certificates::Get().otherHex), 0);
    EXPECT_TRUE(context.Logged(L"Error negotiating SSL connection."));
    EXPECT_EQ(socket->GetSocket(), INVALID_SOCKET);
    EXPECT_FALSE(socket->IsConnected());
    CKMCException::ClearException();

    // An empty host fails in the lookup.
    socket = std::make_unique<CKMCSocket>(&context, 1);
    EXPECT_EQ(socket->Create("", static_cast<unsigned>(server.Port()), 0, L"", L"", nullptr), 0);
    EXPECT_TRUE(context.Logged(L"DNS lookup failed for "));
    EXPECT_FALSE(socket->GetErrorText().IsEmpty());

    // Nothing listens: the connect's reason is kept, no further line.
    socket = std::make_unique<CKMCSocket>(&context, 0);
    context.lines.clear();
    EXPECT_EQ(socket->Create("127.0.0.1", static_cast<unsigned>(ssl_test::FreeLoopbackPort()), 0, L"", L"", nullptr),
              0);
    EXPECT_TRUE(context.lines.empty());  // a control connection reports nothing
    EXPECT_NE(ssl_test::Utf8(socket->GetErrorText()).find("10061"), std::string::npos) << ssl_test::Utf8(socket->GetErrorText());
    EXPECT_EQ(socket->GetSocket(), INVALID_SOCKET);
}

TEST_F(SocketCreateTest, ThroughTinyproxyTheTunnelCarriesThePinnedHandshake)
{
    if (!TinyproxyProcess::Available())
        GTEST_SKIP() << "tinyproxy is not installed";
    ASSERT_TRUE(server.Start({}));
    TinyproxyProcess tinyproxy;
    ASSERT_TRUE(tinyproxy.Start("user", "password", server.Port()));
    FixedProxySettings settings(ProxyList(tinyproxy.Port()), L"");
    TestTokenSource token({MakeBasicProxyToken("user", "password")});

    ASSERT_EQ(Create("127.0.0.1", server.Port(), ssl_test::Certificates::Get().hostHex), 1)
        << ssl_test::Utf8(socket->GetErrorText()) << tinyproxy.Log();
    EXPECT_GE(tinyproxy.Requests(), 2);  // the first request and the authenticated one
    EXPECT_TRUE(context.LoggedPart(L"via proxy 127.0.0.1"));
    EXPECT_FALSE(context.LoggedPart(L"Connection through proxy failed"));
    ExpectPinnedHandshakeReported();
    ExpectEcho();
    EXPECT_TRUE(socket->GetErrorText().IsEmpty());
}

TEST_F(SocketCreateTest, RefusedAuthenticationFallsBackToADirectConnectionThatWorks)
{
    if (!TinyproxyProcess::Available())
        GTEST_SKIP() << "tinyproxy is not installed";
    ASSERT_TRUE(server.Start({}));
    TinyproxyProcess tinyproxy;
    ASSERT_TRUE(tinyproxy.Start("user", "password", server.Port()));
    FixedProxySettings settings(ProxyList(tinyproxy.Port()), L"");
    TestTokenSource token({MakeBasicProxyToken("user", "wrong")});

    ASSERT_EQ(Create("127.0.0.1", server.Port(), ssl_test::Certificates::Get().hostHex), 1)
        << ssl_test::Utf8(socket->GetErrorText());
    // tinyproxy answers wrong credentials with 401.
    EXPECT_TRUE(context.LoggedPart(L"Connection through proxy failed, trying direct connection. Proxy response code: 401"));
    EXPECT_TRUE(context.Logged(L"127.0.0.1, port: " + std::to_wstring(server.Port())));
    // Nothing of the refused attempt is left to break the direct connection.
    EXPECT_EQ(CKMCException::GetException(), nullptr);
    EXPECT_TRUE(socket->GetErrorText().IsEmpty());
    ExpectPinnedHandshakeReported();
    ExpectEcho();
    // Neither the token nor its header is ever logged.
    for (const std::wstring& line : context.lines) {
        EXPECT_EQ(line.find(L"Proxy-Authorization"), std::wstring::npos);
        EXPECT_EQ(line.find(L"dXNlcjp3cm9uZw"), std::wstring::npos);
    }
}

TEST_F(SocketCreateTest, BypassedHostAndUnreachableProxy)
{
    if (!TinyproxyProcess::Available())
        GTEST_SKIP() << "tinyproxy is not installed";
    ASSERT_TRUE(server.Start({}));
    TinyproxyProcess tinyproxy;
    ASSERT_TRUE(tinyproxy.Start("user", "password", server.Port()));
    {
        FixedProxySettings settings(ProxyList(tinyproxy.Port()), L"localhost;127.0.0.1");
        ASSERT_EQ(Create("127.0.0.1", server.Port(), ssl_test::Certificates::Get().hostHex), 1)
            << ssl_test::Utf8(socket->GetErrorText());
        EXPECT_EQ(tinyproxy.Requests(), 0);
        EXPECT_FALSE(context.LoggedPart(L"via proxy"));
        ExpectEcho();
    }
    // A proxy that cannot be reached is fatal: no direct attempt follows.
    socket = std::make_unique<CKMCSocket>(&context, 1);
    context.lines.clear();
    FixedProxySettings settings(ProxyList(ssl_test::FreeLoopbackPort()), L"");
    EXPECT_EQ(Create("127.0.0.1", server.Port(), ssl_test::Certificates::Get().hostHex), 0);
    EXPECT_TRUE(context.Logged(L"Connection to proxy failed."));
    EXPECT_FALSE(context.Logged(L"127.0.0.1, port: " + std::to_wstring(server.Port())));
    EXPECT_EQ(socket->GetSocket(), INVALID_SOCKET);
}

// A proxy that never answers is given up after the socket's receive time-out; its
// recorded time-out must not mark the direct connection after it broken.
TEST_F(SocketCreateTest, SilentProxyFallsBackAndLeavesNoErrorBehind)
{
    ASSERT_TRUE(server.Start({}));
    ScriptedProxy proxy({{"", true}});
    FixedProxySettings settings(ProxyList(proxy.Port()), L"");
    const DWORD timeoutMs = 1000;
    socket->SetSockOpt(SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof timeoutMs);

    ASSERT_EQ(Create("127.0.0.1", server.Port(), ssl_test::Certificates::Get().hostHex), 1)
        << ssl_test::Utf8(socket->GetErrorText());
    EXPECT_EQ(proxy.Connections(), 1);
    EXPECT_TRUE(context.Logged(L"Connection through proxy failed, trying direct connection. Proxy response code: 0"));
    EXPECT_TRUE(socket->GetErrorText().IsEmpty()) << ssl_test::Utf8(socket->GetErrorText());
    ExpectPinnedHandshakeReported();
    ExpectEcho();
}

// An Abort from another thread (a drop) ends a Create that waits on a silent proxy at
// once; the direct attempt that follows the broken exchange fails on the aborted socket.
TEST_F(SocketCreateTest, AbortEndsACreateWaitingOnTheProxy)
{
    ASSERT_TRUE(server.Start({}));
    ScriptedProxy proxy({{"", true}});
    FixedProxySettings settings(ProxyList(proxy.Port()), L"");
    std::thread dropper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        socket->Abort();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Create("127.0.0.1", server.Port(), ssl_test::Certificates::Get().hostHex), 0);
    dropper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(context.Logged(L"Connected."));
    EXPECT_FALSE(socket->IsConnected());
    EXPECT_EQ(socket->GetSocket(), INVALID_SOCKET);
}
