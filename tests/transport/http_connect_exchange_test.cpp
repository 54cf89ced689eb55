// The CONNECT exchange over real loopback connections to a scripted fake proxy.
#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "http_connect_test_support.h"
#include "http_connect_peers.h"
#include "platform/errors/last_error.h"
#include "transport/http_connect_dll_lock.h"

namespace {

// Token the test source hands out; tests expect it verbatim after "Basic " in the authenticated
// request, and never in a reporter line.
const char kToken[] = "dXNlcjpzZWNyZXQ=";
// A first reply that offers Basic, so the road asks for a token and retries on a new connection
// with a Proxy-Authorization header.
const char kBasic407[] =
    "HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"test\"\r\n\r\n";
// Every refusal reports this text followed by the status, which is 0 when no status line was read.
const char kRefusalPrefix[] = "Connection through proxy failed, trying direct connection. Proxy response code: ";

// A successful try means no other holder at that moment, and the lock is left at once so the probe
// never keeps it; the tests call this from the proxy's thread inside onRequest, while the road is
// mid-exchange.
bool DllLockHeldElsewhere()
{
    if (TryEnterCriticalSection(&g_DllLock)) {
        LeaveCriticalSection(&g_DllLock);
        return false;
    }
    return true;
}

class HttpConnectExchange : public ::testing::Test {
protected:
    // Each test starts and ends with no pending error, so the GetException() checks see only what
    // this test left.
    void SetUp() override { ResetPendingError(); }
    void TearDown() override { ResetPendingError(); }
};

}  // namespace

// One 200 reply gives a tunnel with no authentication, exactly one request with this exact CONNECT
// text, and one reporter line.
TEST_F(HttpConnectExchange, TunnelWithoutAuthentication)
{
    ScriptedProxy proxy({{"HTTP/1.0 200 Connection established\r\n\r\n"}});
    ProxyRoadRun run;
    RunProxyRoad(run, proxy.Port(), "host.example", 443);

    EXPECT_EQ(run.result.outcome, HttpConnectOutcome::Tunnel);
    EXPECT_EQ(run.result.status, 200);
    EXPECT_EQ(run.result.authAttempts, 0);
    EXPECT_NE(run.socket, INVALID_SOCKET);
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests()[0],
              "CONNECT host.example:443 HTTP/1.0\r\nHost: host.example:443\r\nProxy-Connection: Keep-Alive\r\n\r\n");
    EXPECT_EQ(run.reporter.lines,
              std::vector<std::string>{"host.example port: 443 via proxy 127.0.0.1, port: " + std::to_string(proxy.Port())});
}

TEST_F(HttpConnectExchange, BasicAuthenticationOnANewConnectionUnderTheDllLock)
{
    TestTokenSource token({kToken});
    // Both start at the failing value, so a callback that never runs cannot let the test pass.
    bool heldForFirst = true;
    bool heldForAuthenticated = false;
    // Positional ProxyStep fields: reply, hold false, readRequest true, no trickle, then the
    // callback; connection 0 gets the challenge and connection 1 the 200.
    ScriptedProxy proxy({{kBasic407, false, true, 0, [&] { heldForFirst = DllLockHeldElsewhere(); }},
                         {"HTTP/1.0 200 OK\r\n\r\n", false, true, 0, [&] { heldForAuthenticated = DllLockHeldElsewhere(); }}});
    ProxyRoadRun run;
    RunProxyRoad(run, proxy.Port(), "10.0.0.7", 8443, TestRoadSettings(), CString(L"localhost"));

    EXPECT_EQ(run.result.outcome, HttpConnectOutcome::Tunnel);
    EXPECT_EQ(run.result.authAttempts, 1);
    // The authenticated request goes out on a fresh connection, not on the one that carried the
    // 407.
    EXPECT_EQ(proxy.Connections(), 2);
    ASSERT_EQ(proxy.Requests().size(), 2u);
    EXPECT_EQ(proxy.Requests()[0].find("Proxy-Authorization"), std::string::npos);
    EXPECT_EQ(proxy.Requests()[1], "CONNECT 10.0.0.7:8443 HTTP/1.0\r\nHost: 10.0.0.7:8443\r\nProxy-Connection: Keep-Alive\r\n"
                                   "Proxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\n\r\n");
    // The first request is sent without g_DllLock held, the authenticated one with it held, and it
    // is free again once the road returns.
    EXPECT_FALSE(heldForFirst);
    EXPECT_TRUE(heldForAuthenticated);
    EXPECT_FALSE(DllLockHeldElsewhere());
    ASSERT_EQ(run.reporter.lines.size(), 1u);
    EXPECT_EQ(run.reporter.lines[0],
              "10.0.0.7, port 8443 via proxy localhost (127.0.0.1), port: " + std::to_string(proxy.Port()));
    EXPECT_FALSE(run.reporter.Contains(kToken));
    EXPECT_FALSE(run.reporter.Contains("Proxy-Authorization"));
}

TEST_F(HttpConnectExchange, AuthenticationAttemptsAreBounded)
{
    struct Case {
        const char* name;
        std::vector<std::string> tokens;
        int attempts;
        std::vector<int> retries;
        const char* lastRequestEnd;
    };
    // Each case scripts the challenge and then only denials, so the road must stop by itself;
    // Retries() is the sequence of values the source recorded for its token requests.
    const Case cases[] = {
        // The retry gives back the refused token: one authenticated attempt.
        {"same token", {kToken}, 1, {0, 1}, "Proxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\n\r\n"},
        // No token: one attempt with an empty Basic header, and no retry call.
        {"empty token", {""}, 1, {0}, "Proxy-Authorization: Basic \r\n\r\n"},
        // The retry has nothing: the sequence ends.
        {"empty retry", {kToken, ""}, 1, {0, 1}, "Proxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\n\r\n"},
        // A source with a new token each time is cut off after three attempts.
        {"new tokens", {"dG9rZW4w", "dG9rZW4x", "dG9rZW4y", "dG9rZW4z"}, 3, {0, 1, 1}, "Proxy-Authorization: Basic dG9rZW4y\r\n\r\n"},
        // A token that would break the request is never sent.
        {"unsafe token", {"dXNl\r\nX-Injected: 1"}, 0, {0}, "Proxy-Connection: Keep-Alive\r\n\r\n"},
    };
    for (const Case& c : cases) {
        ResetPendingError();
        TestTokenSource source(c.tokens);
        // Four denials are one more than the three-attempt bound needs, so the cap, not the end of
        // the script, ends the sequence.
        std::vector<ProxyStep> steps{{kBasic407}};
        for (int i = 0; i < 4; ++i)
            steps.push_back({"HTTP/1.0 407 Denied\r\nContent-Length: 5\r\n\r\nnope!"});
        ScriptedProxy proxy(steps);
        ProxyRoadRun run;
        RunProxyRoad(run, proxy.Port(), "host.example", 443);

        EXPECT_EQ(run.result.outcome, HttpConnectOutcome::Refused) << c.name;
        EXPECT_EQ(run.result.status, 407) << c.name;
        EXPECT_EQ(run.result.authAttempts, c.attempts) << c.name;
        EXPECT_EQ(source.Retries(), c.retries) << c.name;
        // One unauthenticated connection plus one per attempt: "new tokens" makes 3 attempts and 4
        // connections, leaving the last denial unused.
        EXPECT_EQ(proxy.Connections(), c.attempts + 1) << c.name;
        const std::vector<std::string> requests = proxy.Requests();
        ASSERT_FALSE(requests.empty()) << c.name;
        const std::string& last = requests.back();
        const std::string end = c.lastRequestEnd;
        // The min keeps the start at 0 when the expected end is longer than the request, so the
        // comparison fails instead of substr throwing out_of_range.
        EXPECT_EQ(last.substr(last.size() - std::min(end.size(), last.size())), end) << c.name;
        EXPECT_TRUE(run.reporter.Contains(std::string(kRefusalPrefix) + "407")) << c.name;
        EXPECT_NE(run.socket, INVALID_SOCKET) << c.name;
    }
}

// Every broken or refusing reply ends in a refusal (and so a direct attempt on a new
// descriptor) with no error left pending for the connection that follows.
TEST_F(HttpConnectExchange, MalformedRepliesAreRefusedCleanly)
{
    // About 900 filler lines of 112 bytes, far more than the 200 short lines the parser test
    // already finds TooLarge, so no status is reported.
    std::string hugeHeaders = "HTTP/1.0 200 OK\r\n";
    while (hugeHeaders.size() < 100 * 1024)
        hugeHeaders += "X-Filler: " + std::string(100, 'f') + "\r\n";
    hugeHeaders += "\r\n";
    struct Case {
        const char* name;
        std::vector<ProxyStep> steps;
        int status;
        int attempts;
    };
    // status is 0 where no full status line was read or the reply grew too large; attempts is 1
    // where the second, authenticated connection carries the broken reply.
    const Case cases[] = {
        {"closes without an answer", {{""}}, 0, 0},
        {"no status line", {{"garbage\r\nmore garbage\r\n\r\n"}}, 0, 0},
        {"cut short after the status", {{"HTTP/1.0 200 OK\r\nX: y\r\n"}}, 0, 0},
        {"huge headers", {{hugeHeaders}}, 0, 0},
        {"endless line", {{std::string(20000, 'a')}}, 0, 0},
        {"binary", {{std::string("\x00\xff\x16\x03\x01\n\n", 7)}}, 0, 0},
        {"other status", {{"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 3\r\n\r\nbad"}}, 502, 0},
        {"authenticated reply with a broken length", {{kBasic407}, {"HTTP/1.0 407 No\r\nContent-Length: abc\r\n\r\n"}}, 407, 1},
        {"authenticated reply with a huge length", {{kBasic407}, {"HTTP/1.0 407 No\r\nContent-Length: 99999999999999999999\r\n\r\nabc"}}, 407, 1},
        {"authenticated reply without status", {{kBasic407}, {"\r\n"}}, 0, 1},
        {"authenticated reply closed at once", {{kBasic407}, {""}}, 0, 1},
    };
    TestTokenSource token({kToken});
    for (const Case& c : cases) {
        ResetPendingError();
        ScriptedProxy proxy(c.steps);
        ProxyRoadRun run;
        const auto start = std::chrono::steady_clock::now();
        // Time-outs beyond the test's bound: a refusal ends the road at once.
        RunProxyRoad(run, proxy.Port(), "host.example", 443, TestRoadSettings(2 * km_test::kProcessWaitMs));

        // The road's time-out is twice kProcessWaitMs, so finishing under kProcessWaitMs shows the
        // reply itself ended the exchange.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(km_test::kProcessWaitMs))
            << c.name << ": refused, not timed out";
        EXPECT_EQ(run.result.outcome, HttpConnectOutcome::Refused) << c.name;
        EXPECT_EQ(run.result.status, c.status) << c.name;
        EXPECT_EQ(run.result.authAttempts, c.attempts) << c.name;
        EXPECT_TRUE(run.reporter.Contains(kRefusalPrefix + std::to_string(c.status))) << c.name;
        EXPECT_EQ(CKMCException::GetException(), nullptr) << c.name;
        EXPECT_NE(run.socket, INVALID_SOCKET) << c.name;
        EXPECT_FALSE(DllLockHeldElsewhere()) << c.name;
    }
}

TEST_F(HttpConnectExchange, UnsupportedSchemeIsReportedWithTheChallenge)
{
    // NTLM and Negotiate are offered but not Basic, so no token is asked for and no second
    // connection is made.
    ScriptedProxy proxy({{"HTTP/1.1 407 Auth\r\nProxy-Authenticate: NTLM\r\nProxy-Authenticate: Negotiate\r\n\r\n"}});
    ProxyRoadRun run;
    RunProxyRoad(run, proxy.Port(), "host.example", 443);

    EXPECT_EQ(run.result.outcome, HttpConnectOutcome::Refused);
    EXPECT_EQ(run.result.authAttempts, 0);
    EXPECT_EQ(proxy.Connections(), 1);
    ASSERT_EQ(run.reporter.lines.size(), 4u);
    EXPECT_EQ(run.reporter.lines[1],
              "The proxy server requires an unknown or unsupported authentication method.\n\n"
              "Supported authentication methods are: NTLM (Integrated) and Basic.");
    // The challenge headers are joined with no separator and their line endings dropped, the same
    // shape the parser's Challenge() returns.
    EXPECT_EQ(run.reporter.lines[2], "Proxy-Authenticate: NTLMProxy-Authenticate: Negotiate");
    EXPECT_EQ(run.reporter.lines[3], std::string(kRefusalPrefix) + "407");
}

// A proxy that accepts and never answers, or answers too slowly, is given up after
// the exchange's time-out instead of holding the connection (and g_DllLock).
TEST_F(HttpConnectExchange, SilentOrSlowProxyTimesOut)
{
    // 17 + 10 × 6 + 2 = 79 bytes sent 40 ms apart take about 3.2 s; each byte arrives well within
    // 400 ms, so only a time-out over the whole reply can end this case.
    std::string slowReply = "HTTP/1.0 200 OK\r\n";
    for (int i = 0; i < 10; ++i)
        slowReply += "X: y\r\n";
    slowReply += "\r\n";
    struct Case {
        const char* name;
        std::vector<ProxyStep> steps;
        int attempts;
    };
    // hold keeps each connection open, readRequest false has the proxy never read the request, and
    // the last case is silent only on the authenticated connection.
    const Case cases[] = {
        {"silent", {{"", true}}, 0},
        {"silent before the request is read", {{"", true, false}}, 0},
        {"trickling", {{slowReply, true, true, 40}}, 0},
        {"silent when authenticating", {{kBasic407}, {"", true}}, 1},
    };
    TestTokenSource token({kToken});
    for (const Case& c : cases) {
        ResetPendingError();
        ScriptedProxy proxy(c.steps);
        ProxyRoadRun run;
        const auto start = std::chrono::steady_clock::now();
        RunProxyRoad(run, proxy.Port(), "host.example", 443, TestRoadSettings(400));
        const auto elapsed = std::chrono::steady_clock::now() - start;

        // With a 400 ms time-out, at least 390 ms (10 ms slack) shows the road waited, and under
        // kProcessWaitMs that it gave up.
        EXPECT_GE(elapsed, std::chrono::milliseconds(390)) << c.name;
        EXPECT_LT(elapsed, std::chrono::milliseconds(km_test::kProcessWaitMs)) << c.name << ": given up";
        EXPECT_EQ(run.result.outcome, HttpConnectOutcome::Refused) << c.name;
        EXPECT_EQ(run.result.status, 0) << c.name;
        EXPECT_EQ(run.result.authAttempts, c.attempts) << c.name;
        EXPECT_NE(run.error.find("10060"), std::string::npos) << c.name << ": " << run.error;
        EXPECT_EQ(CKMCException::GetException(), nullptr) << c.name;
    }
}

// The owner's abort (its wake event) ends a wait on a silent proxy at once, and the
// direct connection after it fails at once too.
TEST_F(HttpConnectExchange, AbortEndsTheWaitAtOnce)
{
    // Writing an 8-byte counter value makes the eventfd readable, and since nothing reads it back
    // it stays signalled for the rest of the test.
    const int abortFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ASSERT_GE(abortFd, 0);
    ScriptedProxy proxy({{"", true}});
    HttpProxyRoadSettings settings = TestRoadSettings(2 * km_test::kProcessWaitMs);  // beyond the test's bound
    settings.timeouts.abortFd = abortFd;
    // The abort is written only after the proxy recorded the request, so it lands during the wait
    // for the reply, not during the connect.
    std::thread aborter([abortFd, &proxy] {
        // Once the request is in, the road waits for the silent proxy's answer.
        km_test::WaitUntil([&] { return !proxy.Requests().empty(); });
        const uint64_t one = 1;
        EXPECT_EQ(write(abortFd, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    });
    ProxyRoadRun run;
    const auto start = std::chrono::steady_clock::now();
    RunProxyRoad(run, proxy.Port(), "host.example", 443, settings);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    aborter.join();

    EXPECT_LT(elapsed, std::chrono::milliseconds(km_test::kProcessWaitMs)) << "the abort, not the time-out";
    EXPECT_EQ(run.result.outcome, HttpConnectOutcome::Refused);
    EXPECT_NE(run.error.find("10053"), std::string::npos) << run.error;
    // A new connect to the still-listening proxy fails at once despite a 10 s time-out, because
    // the abort descriptor is still readable.
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(proxy.Port()));
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(ConnectWithTimeout(run.socket, target, 10000, abortFd), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAECONNABORTED));
    close(abortFd);
}

// Fatal, unlike Refused, leaves no socket for a direct attempt.
TEST_F(HttpConnectExchange, FatalWhenTheProxyCannotBeUsed)
{
    {
        // Nothing listens on the proxy's port.
        const int port = FreeLoopbackPort();
        // The port was free a moment ago and nothing listens there, so the connect is refused.
        ProxyRoadRun run;
        RunProxyRoad(run, port, "host.example", 443);
        EXPECT_EQ(run.result.outcome, HttpConnectOutcome::Fatal);
        EXPECT_EQ(run.socket, INVALID_SOCKET);
        EXPECT_NE(run.error.find("10061"), std::string::npos) << run.error;
        EXPECT_TRUE(run.reporter.Contains("Connection to proxy failed."));
    }
    {
        // The proxy's name does not resolve.
        ProxyRoadRun run;
        // An empty proxy name fails the lookup before port 8080 is tried; the reporter line ends
        // with that empty name.
        RunProxyRoad(run, 8080, "host.example", 443, TestRoadSettings(), CString(L""));
        EXPECT_EQ(run.result.outcome, HttpConnectOutcome::Fatal);
        EXPECT_EQ(run.socket, INVALID_SOCKET);
        EXPECT_EQ(run.reporter.lines, std::vector<std::string>{"Proxy DNS lookup failed for ."});
    }
    {
        // A target that would break the request never reaches the proxy.
        ScriptedProxy proxy({{"HTTP/1.0 200 OK\r\n\r\n"}});
        ProxyRoadRun run;
        // The target contains CRLF, so it is rejected before any connection is made.
        RunProxyRoad(run, proxy.Port(), "host\r\nX-Injected: 1", 443);
        EXPECT_EQ(run.result.outcome, HttpConnectOutcome::Fatal);
        EXPECT_EQ(run.socket, INVALID_SOCKET);
        EXPECT_EQ(proxy.Connections(), 0);
        EXPECT_FALSE(run.error.empty());
    }
}
