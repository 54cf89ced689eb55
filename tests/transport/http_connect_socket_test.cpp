// The proxy road reports through a real context and records in a real socket.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http_connect_test_support.h"
#include "http_connect_peers.h"
#include "transport/http_connect_road.h"
#include "tinyproxy_fixture.h"
#include "transport/http_connect_request.h"
#include "transport/http_connect_socket.h"

namespace {

// Stores each line the context logs, converted to UTF-8, so the test can compare exact texts.
class LoggingContext : public CKMContext {
public:
    void ConnLog(const wchar_t* text) override { lines.push_back(km::EncodeUtf8(text)); }
    std::vector<std::string> lines;
};

}  // namespace

// The proxy gives no answer, and nothing listens on the target port, so the proxy road and the
// direct road both fail. The test checks which error the socket keeps and which lines the context
// logs.
TEST(HttpConnectSocket, SilentProxyIsRecordedInTheSocketAndLoggedByTheContext)
{
    ResetPendingError();
    ScriptedProxy proxy({{"", true}});
    FixedProxySettings settings(L"http=127.0.0.1:" + std::to_wstring(proxy.Port()));
    LoggingContext context;
    CKMCSocket socket(&context, 1);
    CKMCSocketProxyErrors errors(socket);
    CKMContextProxyReporter reporter(&context);

    TcpRoadRequest request;
    request.host = "127.0.0.1";
    request.port = static_cast<unsigned>(FreeLoopbackPort());  // nothing listens: the direct road fails too
    request.report = true;
    request.context = &context;
    SOCKET descriptor = INVALID_SOCKET;
    TcpRoadResult result;
    // The socket-backed error sink and the context-backed reporter are passed together, so
    // failures land in the socket and log lines land in the context.
    EXPECT_FALSE(ConnectTcpRoad(descriptor, request, {2000, 300}, errors, reporter, &result));

    EXPECT_EQ(descriptor, INVALID_SOCKET);
    EXPECT_TRUE(result.proxyTried);
    EXPECT_EQ(result.proxy.outcome, HttpConnectOutcome::Refused);
    // The first failure stays: the proxy's time-out, not the direct refusal after it.
    EXPECT_NE(km::EncodeUtf8(socket.GetErrorText().GetString()).find("10060"), std::string::npos);
    ASSERT_EQ(context.lines.size(), 3u);
    EXPECT_EQ(context.lines[1], "Connection through proxy failed, trying direct connection. Proxy response code: 0");
    EXPECT_EQ(context.lines[2], "127.0.0.1, port: " + std::to_string(request.port));
    // The pending error is cleared again, so the next test doesn't start with this one's failure.
    ResetPendingError();
}

// The socket's own descriptor carries the road: through tinyproxy with Basic
// authentication to the echo server, and then the socket's raw transport runs in the
// tunnel.
TEST(HttpConnectSocket, SocketCarriesTheAuthenticatedTunnel)
{
    // The test is skipped, not failed, where tinyproxy is missing.
    if (!TinyproxyProcess::Available())
        GTEST_SKIP() << "tinyproxy is not installed";
    ResetPendingError();
    EchoServer target;
    TinyproxyProcess tinyproxy;
    ASSERT_TRUE(tinyproxy.Start("user", "password", target.Port()));
    FixedProxySettings settings(L"http=127.0.0.1:" + std::to_wstring(tinyproxy.Port()));
    // Every call to the token source returns the token for the credentials tinyproxy was started
    // with.
    TestTokenSource token({MakeBasicProxyToken("user", "password")});
    LoggingContext context;
    CKMCSocket socket(&context, 1);
    // The link makes the road run over the socket's own descriptor, which the raw send and receive
    // below then use.
    CKMCSocketProxyLink link(socket, {5000, 5000});
    CKMContextProxyReporter reporter(&context);

    TcpRoadRequest request;
    request.host = "127.0.0.1";
    request.port = static_cast<unsigned>(target.Port());
    request.ssl = true;
    TcpRoadResult result;
    ASSERT_TRUE(ConnectTcpRoad(link, request, reporter, &result)) << tinyproxy.Log();
    EXPECT_TRUE(result.viaProxy);
    // One authentication attempt is counted for this road.
    EXPECT_EQ(result.proxy.authAttempts, 1);
    ASSERT_NE(socket.GetSocket(), INVALID_SOCKET);
    EXPECT_EQ(socket.SendRaw("through", 7, 5000), 7);
    char echoed[7] = {};
    size_t got = 0;
    // Reads until all seven echoed bytes have arrived, because a single receive may return fewer.
    while (got < sizeof echoed) {
        const int n = socket.RecvRaw(echoed + got, static_cast<DWORD>(sizeof echoed - got), 5000);
        ASSERT_GT(n, 0);
        got += static_cast<size_t>(n);
    }
    EXPECT_EQ(std::string(echoed, sizeof echoed), "through");
    ResetPendingError();
}
