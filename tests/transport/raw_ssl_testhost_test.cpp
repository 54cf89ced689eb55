// The raw-SSL request against the TLS test host: the request's bytes, the close-alert
// exchange and the second handshake on the same TCP stream, which must resume the
// session; a host that does not resume fails the request.
#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include "testhost_fixture.h"
#include "tls_test_client.h"
#include "transport/kmc_context.h"
#include "transport/raw_ssl.h"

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

}  // namespace
