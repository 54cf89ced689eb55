// The raw-SSL request against the TLS test host: the request's bytes, the close-alert
// exchange and the second handshake on the same TCP stream, which must resume the
// session; a host that does not resume fails the request.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <openssl/ssl.h>

#include "testhost_fixture.h"
#include "tls_test_client.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"
#include "negotiation_test_support.h"
#include "transport/negotiation.h"
#include "transport/negotiation_wire.h"
#include "transport/raw_ssl.h"
#include "transport/ssl_handler.h"

using transport_test::TestHost;
using transport_test::TlsTestClient;

namespace {

TEST(RawSslTestHostTest, SecondHandshakeResumesTheSession)
{
    const struct {
        const char* name;
        std::vector<std::string> options;
        int result;
        const char* rawSslEvent;
    } cases[] = {
        {"TLS 1.3", {}, 1, "1 resumed=yes"},
        {"TLS 1.2", {"--tls-max", "1.2"}, 1, "1 resumed=yes"},
        {"host does not resume", {"--no-resume"}, 0, "1 resumed=no"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CKMCException::ClearException();
        std::vector<std::string> options = {"--session-id", "raw-sid", "--rawssl-reply", "OK|relay one|relay two"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        TestHost host(options);
        ASSERT_GT(host.port(), 0);
        TlsTestClient client(host.Connect());
        ASSERT_TRUE(client.Handshake(nullptr));
        EXPECT_EQ(host.Event("TLS"), c.options.empty() || c.options[0] != "--tls-max" ? "1 version=TLSv1.3 resumed=no"
                                                                                       : "1 version=TLSv1.2 resumed=no");

        CKMContext context;
        context.m_bRawSSL = 1;
        context.m_strSessionID = L"raw-sid";
        EXPECT_EQ(RunRawSslRequest(context, client, client, client), c.result);
        EXPECT_EQ(client.handshakes(), 2);
        EXPECT_EQ(host.Event("RAWSSLREQ"), "1 sid=match");
        EXPECT_EQ(host.Event("RAWSSL"), c.rawSslEvent);
        EXPECT_TRUE(context.m_strRawSslReply2 == L"relay two");
        // The first connection's session is the context's cached one.
        SSL_SESSION* cached = context.GetSslSession();
        EXPECT_NE(cached, nullptr);
        if (cached)
            SSL_SESSION_free(cached);
        EXPECT_EQ(CKMCException::GetException(), nullptr);

        // A connection that resumed is used as it is: no second request.
        if (c.result) {
            EXPECT_EQ(RunRawSslRequest(context, client, client, client), 1);
            EXPECT_EQ(client.handshakes(), 2);
        }
    }
}

// The product's socket and SSL side end to end: the host's certificate pinned, the
// request, the second handshake on the same stream, and the connection in use after it.
class RawSslSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CKMCException::ClearException();
        CSSLHandler::SSL_Init();
        context.m_bSSL = 1;
        context.m_bRawSSL = 1;
        context.m_strSessionID = L"raw-sid";
    }
    void TearDown() override
    {
        CSSLHandler::SSL_Cleanup();
        CKMCException::ClearException();
    }
    std::unique_ptr<CKMCSocket> Connect(TestHost& host, ssl_session_st* session = nullptr)
    {
        auto socket = std::make_unique<CKMCSocket>(&context, 0);
        const std::wstring cert(host.cert().begin(), host.cert().end());
        if (socket->Create(host.Connect(), 1, cert.c_str(), L"", session) != 1)
            socket.reset();
        return socket;
    }

    CKMContext context;
};

TEST_F(RawSslSocketTest, RequestResumesOnTheSameStream)
{
    TestHost host({"--session-id", "raw-sid", "--rawssl-reply", "OK|relay one|relay two"});
    auto socket = Connect(host);
    ASSERT_TRUE(socket);
    EXPECT_EQ(host.Event("TLS"), "1 version=TLSv1.3 resumed=no");
    EXPECT_EQ(context.DoRawSsl(socket.get()), 1);
    EXPECT_EQ(host.Event("RAWSSLREQ"), "1 sid=match");
    EXPECT_EQ(host.Event("RAWSSL"), "1 resumed=yes");
    EXPECT_TRUE(context.m_strRawSslReply1 == L"relay one");
    // The resumed connection carries the next line.
    socket->WriteOS(BuildSetCidLine(31));
    EXPECT_EQ(host.Event("SETCID"), "1 31");
    EXPECT_EQ(CKMCException::GetException(), nullptr);

    // A second connection offered the cached session resumes at once: no request.
    ssl_session_st* cached = context.GetSslSession();
    ASSERT_NE(cached, nullptr);
    auto second = Connect(host, cached);
    SSL_SESSION_free(cached);
    ASSERT_TRUE(second);
    EXPECT_EQ(host.Event("TLS"), "2 version=TLSv1.3 resumed=yes");
    EXPECT_EQ(context.DoRawSsl(second.get()), 1);
    second->WriteOS(BuildSetCidLine(32));
    EXPECT_EQ(host.Event("SETCID"), "2 32");
    EXPECT_EQ(CKMCException::GetException(), nullptr);
}

TEST_F(RawSslSocketTest, HostThatDoesNotResumeFailsTheRequest)
{
    TestHost host({"--no-resume", "--tls-max", "1.2"});
    auto socket = Connect(host);
    ASSERT_TRUE(socket);
    EXPECT_EQ(context.DoRawSsl(socket.get()), 0);
    EXPECT_EQ(host.Event("RAWSSL"), "1 resumed=no");
    EXPECT_EQ(context.DoRawSsl(nullptr), 0);
}

TEST_F(RawSslSocketTest, NoRequestWithoutRawSsl)
{
    TestHost host({});
    context.m_bRawSSL = 0;
    auto socket = Connect(host);
    ASSERT_TRUE(socket);
    EXPECT_EQ(context.DoRawSsl(socket.get()), 1);
    socket->WriteOS(BuildSetCidLine(7));
    // The first line the host sees is SETCID.
    EXPECT_EQ(host.Event("SETCID"), "1 7");
    ssl_session_st* cached = context.GetSslSession();
    EXPECT_NE(cached, nullptr);
    if (cached)
        SSL_SESSION_free(cached);
}

// A control link as the direct path opens it: SSL, the raw-SSL request, then the long
// form of "NATUDP" carrying the request's reply lines, over the resumed connection.
TEST_F(RawSslSocketTest, NegotiationOnTheSecuredControlLink)
{
    TestHost host({"--session-id", "raw-sid", "--rawssl-reply", "OK|relay one|relay two", "--step", "OPTIONS",
                   "--step", "METHOD XTCPv1", "--step", "OK", "--step", "PING", "--step", "CLOSE"});
    auto socket = Connect(host);
    ASSERT_TRUE(socket);
    ASSERT_EQ(context.DoRawSsl(socket.get()), 1);

    NatUdpRequest request;
    request.sessionId = context.m_strSessionID;
    request.longForm = true;
    request.rawSslReply1 = context.m_strRawSslReply1;
    request.rawSslReply2 = context.m_strRawSslReply2;
    request.connectionId = 5;
    request.localAddress = socket->GetLocalIP();
    negotiation_test::RecordingActions actions;
    CNatNegotiation negotiation(*socket, *socket, actions, 0);
    EXPECT_EQ(negotiation.Run(request), NegotiationEnd::Error);  // the host closes after PING
    EXPECT_EQ(host.Event("NATUDP"), "1 form=long cid=5 local=127.0.0.1 sid=match reply1=relay one reply2=relay two");
    EXPECT_EQ(host.Event("GOT"), "1 OPTIONS -METHODS:XTCPv1;,-SYNC,-DONE");
    EXPECT_EQ(host.Event("GOT"), "1 PONG");
    EXPECT_TRUE(actions.calls.empty());  // nothing logged without report
    EXPECT_EQ(CKMCException::GetException(), nullptr);
}

}  // namespace
