// The negotiation, "SETCID" and the raw-SSL request over a real socket against the test
// host without TLS: the bytes the host sees and the client's reactions to its replies.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "negotiation_test_support.h"
#include "testhost_fixture.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"
#include "transport/negotiation.h"
#include "transport/raw_ssl.h"

using namespace negotiation_test;
using transport_test::TestHost;

namespace {

// The recorded actions, with the read bound applied to the control link.
class SocketActions : public RecordingActions {
public:
    explicit SocketActions(CKMCSocket& socket) : m_socket(socket) {}
    void SetReadTimeout(DWORD milliseconds) override
    {
        RecordingActions::SetReadTimeout(milliseconds);
        m_socket.SetSockOpt(SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&milliseconds), 4);
    }

private:
    CKMCSocket& m_socket;
};

class NegotiationTestHostTest : public ::testing::Test {
protected:
    void SetUp() override { CKMCException::ClearException(); }
    void TearDown() override { CKMCException::ClearException(); }

    // A plain connection to the host, adopted by a socket.
    bool Connect(TestHost& host, CKMCSocket& socket)
    {
        const int fd = host.Connect();
        return fd >= 0 && socket.Create(fd, 0, L"", L"", nullptr) == 1;
    }

    CKMContext context;
};

NatUdpRequest Request(const CKMCSocket& socket)
{
    NatUdpRequest request;
    request.sessionId = L"sid-1";
    request.connectionId = 77;
    request.localAddress = socket.GetLocalIP();
    return request;
}

TEST_F(NegotiationTestHostTest, CommandsAgainstTheHost)
{
    TestHost host({"--plain", "--session-id", "sid-1", "--step", "OPTIONS", "--step", "MSG on the way", "--step",
                   "METHOD XTCPv1", "--step", "OK welcome", "--step", "SSLSESSION junk:5", "--step", "MMTIMEO 25",
                   "--step", "NOPORTOPEN", "--step", "TRYLISTEN timeout=3 noconnect", "--step",
                   "TCPCONN 127.0.0.1:9 timeout=2", "--step", "PING", "--step", "GOMM", "--step", "CLOSE"});
    ASSERT_GT(host.port(), 0);
    CKMCSocket socket(&context, 0);
    ASSERT_TRUE(Connect(host, socket));
    SocketActions actions(socket);
    actions.listenResult = true;
    actions.listenAddress = 0x0100007F;
    actions.listenPort = 4660;

    CNatNegotiation negotiation(socket, socket, actions, 1, 5000);
    EXPECT_EQ(negotiation.Run(Request(socket)), NegotiationEnd::Error);  // the host closed at the end
    EXPECT_TRUE(negotiation.SyncWanted());

    EXPECT_EQ(host.Event("NATUDP"), "1 form=short cid=77 local=127.0.0.1 sid=match");
    EXPECT_EQ(host.Event("GOT"), "1 OPTIONS -METHODS:XTCPv1;,-SYNC,-DONE");
    EXPECT_EQ(host.Event("GOT"), "1 LISTEN OK 127.0.0.1:4660");
    EXPECT_EQ(host.Event("GOT"), "1 PONG");
    EXPECT_EQ(host.Event("GOT"), "1 SYNC");
    ASSERT_EQ(actions.calls.size(), 9u);
    EXPECT_EQ(actions.calls[0], "log on the way");
    EXPECT_EQ(actions.calls[1], "log welcome");
    EXPECT_EQ(actions.calls[2].substr(0, 8), "session ");
    EXPECT_EQ(actions.calls[3], "mmtimeo 25");
    EXPECT_EQ(actions.calls[4], "listen towards 127.0.0.1 within 3");
    EXPECT_EQ(actions.calls[5], "accept");
    EXPECT_EQ(actions.calls[6], "connect 127.0.0.1:9 within 2");
    EXPECT_EQ(actions.calls[7], "rendezvous 1");
    EXPECT_EQ(actions.calls[8].substr(0, 6), "error ");
}

TEST_F(NegotiationTestHostTest, MalformedHostsTable)
{
    const struct {
        const char* name;
        std::vector<std::string> options;
        NegotiationEnd end;
        std::string lastCall;  // "" for none
    } cases[] = {
        {"FAIL", {"--step", "FAIL no path today"}, NegotiationEnd::Failure, "log no path today"},
        {"unknown keyword", {"--step", "GROUP HELLO|a|b"}, NegotiationEnd::Failure,
         "log Undecipherable data received."},
        {"lines with CR LF", {"--malformed", "crlf", "--step", "METHOD XTCPv1", "--step", "OK"},
         NegotiationEnd::Failure, "log Undecipherable data received."},
        {"line over the limit", {"--malformed", "longline", "--step", "METHOD XTCPv1"}, NegotiationEnd::Error,
         "error Error occurred: Line too long."},
        {"first line without its end", {"--malformed", "nonl", "--step", "METHOD XTCPv1"}, NegotiationEnd::Error,
         "error Error occurred: Connection closed."},
        {"no method", {"--step", "OK"}, NegotiationEnd::Failure, ""},
        {"unknown command", {"--step", "METHOD XTCPv1", "--step", "OK", "--step", "RAW JUMP\\n"},
         NegotiationEnd::Failure, ""},
        {"session length over 64 KiB",
         {"--step", "METHOD XTCPv1", "--step", "OK", "--step", "SSLSESSION junk:4 len=70000"},
         NegotiationEnd::Failure, ""},
        {"session bytes cut short",
         {"--step", "METHOD XTCPv1", "--step", "OK", "--step", "SSLSESSION junk:4 len=40", "--step", "CLOSE"},
         NegotiationEnd::Error, "error Error occurred: Connection closed."},
        {"payload cut short", {"--step", "METHOD XTCPv1", "--step", "OK", "--step", "RAW TCPCONN\\n\\x7f\\x00",
                               "--step", "CLOSE"},
         NegotiationEnd::Error, "error Error occurred: Connection closed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CKMCException::ClearException();
        std::vector<std::string> options = {"--plain"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        TestHost host(options);
        ASSERT_GT(host.port(), 0);
        CKMCSocket socket(&context, 0);
        ASSERT_TRUE(Connect(host, socket));
        SocketActions actions(socket);
        CNatNegotiation negotiation(socket, socket, actions, 1, 5000);
        EXPECT_EQ(negotiation.Run(Request(socket)), c.end);
        EXPECT_EQ(actions.calls.empty() ? std::string() : actions.calls.back().substr(0, c.lastCall.size()),
                  c.lastCall);
        EXPECT_EQ(CKMCException::GetException(), nullptr);
    }
}

// A host that goes quiet fails the read within the negotiation's bound.
TEST_F(NegotiationTestHostTest, SilentHostFailsTheRead)
{
    TestHost host({"--plain", "--silent-after", "1", "--step", "METHOD XTCPv1", "--step", "OK"});
    CKMCSocket socket(&context, 0);
    ASSERT_TRUE(Connect(host, socket));
    SocketActions actions(socket);
    CNatNegotiation negotiation(socket, socket, actions, 1, 300);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(negotiation.Run(Request(socket)), NegotiationEnd::Error);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_EQ(actions.calls.size(), 1u);
    EXPECT_EQ(actions.calls[0].substr(0, 6), "error ");
}

class CountingSsl : public IRawSslAccess {
public:
    int reconnects = 0;
    ssl_session_st* SslGetSession() override { return nullptr; }
    int SslSessionReused() override { return 0; }
    int SslReconnect() override { return ++reconnects; }
};

TEST_F(NegotiationTestHostTest, SetCidAndRawSslRequestBytes)
{
    const struct {
        const char* reply;
        int result;
        int reconnects;
    } cases[] = {{"OK|relay one|relay two", 1, 1}, {"BUSY|x|y", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        TestHost host({"--plain", "--session-id", "sid-\xC3\xA9", "--rawssl-reply", c.reply});
        CKMCSocket socket(&context, 0);
        ASSERT_TRUE(Connect(host, socket));
        context.m_bRawSSL = 1;
        context.m_strSessionID = L"sid-\u00e9";
        context.m_strRawSslReply1 = L"";
        socket.WriteOS(BuildSetCidLine(4000000001u));
        CountingSsl ssl;
        EXPECT_EQ(RunRawSslRequest(context, socket, socket, ssl), c.result);
        EXPECT_EQ(ssl.reconnects, c.reconnects);
        EXPECT_EQ(host.Event("SETCID"), "1 4000000001");
        EXPECT_EQ(host.Event("RAWSSLREQ"), "1 sid=match");
        EXPECT_EQ(Narrow(context.m_strRawSslReply1), c.result ? "relay one" : "");
        EXPECT_EQ(CKMCException::GetException(), nullptr);
    }
}

}  // namespace
