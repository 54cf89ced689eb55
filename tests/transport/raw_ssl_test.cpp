// The raw-SSL request over scripted streams and a fake SSL side: when it is sent, its
// exact bytes, the reply handling and the session cache.
#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include "negotiation_test_support.h"
#include "transport/kmc_context.h"
#include "transport/raw_ssl.h"

using namespace negotiation_test;

namespace {

// FakeSsl stands in for the SSL side that RunRawSslRequest asks for the connection's session,
// whether it was reused, and a reconnect; the fields set each answer and count the reconnects.
class FakeSsl : public IRawSslAccess {
public:
    SSL_SESSION* session = nullptr;  // one reference held by the fake
    int reused = 0;
    int reconnectResult = 1;
    int reconnects = 0;

    ~FakeSsl() override
    {
        if (session)
            SSL_SESSION_free(session);
    }
    // Each call raises the count before returning, so the caller owns a reference of its own and
    // the destructor's free still balances the fake's one; a null session is passed through.
    ssl_session_st* SslGetSession() override
    {
        if (session)
            SSL_SESSION_up_ref(session);
        return session;
    }
    int SslSessionReused() override { return reused; }
    // Its return becomes the request's result after an OK reply: in the table, "OK but not
    // resumed" sets 0 here and the request returns 0.
    int SslReconnect() override
    {
        ++reconnects;
        return reconnectResult;
    }
};

class RawSslTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CKMCException::ClearException();
        context.m_bRawSSL = 1;
        context.m_strSessionID = L"S\u00e9ssion";
    }
    void TearDown() override { CKMCException::ClearException(); }
    CKMContext context;
};

// Rows read as follows: without raw SSL, or with a session already reused, the request returns 1
// and sends nothing. An "OK" reply reconnects once and keeps its second line as reply1. A
// lower-case "ok" counts as a refusal, and a reply of two lines leaves an exception pending.
TEST_F(RawSslTest, ExchangeTable)
{
    const struct {
        const char* name;
        int rawSsl;
        int reused;
        int reconnectResult;
        std::string host;
        int result;
        bool sent;
        int reconnects;
        const char* reply1;
        bool errorPending;
    } cases[] = {
        {"raw SSL not asked for", 0, 0, 1, "", 1, false, 0, "", false},
        {"resumed session", 1, 1, 1, "", 1, false, 0, "", false},
        {"OK and resumed again", 1, 0, 1, "OK\nrelay-1\nrelay-2\n", 1, true, 1, "relay-1", false},
        {"OK but not resumed", 1, 0, 0, "OK\nrelay-1\nrelay-2\n", 0, true, 1, "relay-1", false},
        {"refused", 1, 0, 1, "NO\nrelay-1\nrelay-2\n", 0, true, 0, "", false},
        {"ok in lower case", 1, 0, 1, "ok\n\n\n", 0, true, 0, "", false},
        {"reply cut short", 1, 0, 1, "OK\nrelay-1\n", 0, true, 0, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CKMCException::ClearException();
        context.m_bRawSSL = c.rawSsl;
        // Cleared each round so a case that stores no reply is not judged by the previous case's
        // value.
        context.m_strRawSslReply1 = L"";
        HostBytes host(c.host);
        ClientBytes client;
        FakeSsl ssl;
        ssl.reused = c.reused;
        ssl.reconnectResult = c.reconnectResult;
        EXPECT_EQ(RunRawSslRequest(context, host, client, ssl), c.result);
        // The request is "RAWSSLREQ", a newline, the session id in UTF-8 (the é becomes C3 A9) and
        // a closing newline.
        EXPECT_EQ(client.sent, c.sent ? "RAWSSLREQ\nS\xC3\xA9ssion\n" : "");
        EXPECT_EQ(ssl.reconnects, c.reconnects);
        EXPECT_EQ(Narrow(context.m_strRawSslReply1), c.reply1);
        EXPECT_EQ(CKMCException::GetException() != nullptr, c.errorPending);
    }
}

TEST_F(RawSslTest, FailedSendReadsAsRefusal)
{
    HostBytes host("OK\na\nb\n");
    ClientBytes client;
    client.failAfter = 0;
    FakeSsl ssl;
    // A send that fails returns 0 like a refusal, never reconnects, and leaves a "Connection lost"
    // exception pending.
    EXPECT_EQ(RunRawSslRequest(context, host, client, ssl), 0);
    EXPECT_EQ(ssl.reconnects, 0);
    ASSERT_NE(CKMCException::GetException(), nullptr);
    EXPECT_EQ(Narrow(CKMCException::GetException()->GetMessageW()), "Error occurred: Connection lost.");
}

TEST_F(RawSslTest, ConnectionSessionBecomesTheCachedOne)
{
    // With raw SSL off nothing is sent, yet each run still offers the connection's session to the
    // context's cache.
    context.m_bRawSSL = 0;
    FakeSsl ssl;
    HostBytes host("");
    ClientBytes client;

    // No session on the connection: the cache stays empty.
    EXPECT_EQ(RunRawSslRequest(context, host, client, ssl), 1);
    EXPECT_EQ(context.GetSslSession(), nullptr);

    ssl.session = SSL_SESSION_new();
    ASSERT_NE(ssl.session, nullptr);
    EXPECT_EQ(RunRawSslRequest(context, host, client, ssl), 1);
    SSL_SESSION* cached = context.GetSslSession();
    EXPECT_EQ(cached, ssl.session);
    // GetSslSession hands back a reference of the caller's, so freeing it here leaves the cache's
    // own reference in place.
    SSL_SESSION_free(cached);

    // The same session again changes nothing; the references balance (ASan checks the
    // frees, the leak checker the rest).
    EXPECT_EQ(RunRawSslRequest(context, host, client, ssl), 1);
    cached = context.GetSslSession();
    EXPECT_EQ(cached, ssl.session);
    SSL_SESSION_free(cached);
}

}  // namespace
