// The session offered by "SSLSESSION": decoded from DER, its age carried across clocks.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include <openssl/ssl.h>

#include "transport/negotiation_ssl_session.h"

namespace {

// DER of a session created at `created` (seconds since 1970).
std::vector<unsigned char> SessionDer(long created)
{
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL_SESSION* session = SSL_SESSION_new();
    // A session encodes only with a suite.
    SSL_SESSION_set_cipher(session, sk_SSL_CIPHER_value(SSL_CTX_get_ciphers(context), 0));
    const unsigned char key[48] = {1, 2, 3};
    SSL_SESSION_set1_master_key(session, key, sizeof key);
    SSL_SESSION_set_protocol_version(session, TLS1_2_VERSION);
    SSL_SESSION_set_time(session, created);
    // The DER is produced in two passes: the first only measures the length, the second writes
    // into a buffer of that size.
    const int length = i2d_SSL_SESSION(session, nullptr);
    // An encoding failure yields an empty vector, which the tests assert against before decoding.
    std::vector<unsigned char> der(length > 0 ? static_cast<size_t>(length) : 0);
    unsigned char* cursor = der.data();
    if (length > 0)
        i2d_SSL_SESSION(session, &cursor);
    SSL_SESSION_free(session);
    SSL_CTX_free(context);
    return der;
}

TEST(NegotiationSslSessionTest, CreationTimeFollowsTheLocalClock)
{
    const std::vector<unsigned char> der = SessionDer(1000000);
    ASSERT_FALSE(der.empty());
    const struct {
        const char* name;
        bool hasSenderTime;
        long long senderTime;
        long long localNow;
        long expected;
    } cases[] = {
        {"local clock ahead", true, 2000000, 2000050, 1000050},
        {"local clock behind", true, 2000000, 1999900, 999900},
        {"no sender time", false, 0, 5000000, 1000000},
        {"shift below zero is not applied", true, 3000000, 1000000, 1000000},
        {"shift that overflows is not applied", true, LLONG_MIN / 4, LLONG_MAX / 2, 1000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SSL_SESSION* session = DecodeOfferedSslSession(der.data(), der.size(), c.hasSenderTime, c.senderTime, c.localNow);
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(SSL_SESSION_get_time(session), c.expected);
        SSL_SESSION_free(session);
    }
}

TEST(NegotiationSslSessionTest, BytesThatAreNoSessionGiveNull)
{
    const std::vector<unsigned char> der = SessionDer(1000);
    const std::string junk = "definitely not DER";
    // Junk bytes, half of a valid encoding, zero length and a null pointer each give null rather
    // than a session.
    EXPECT_EQ(DecodeOfferedSslSession(reinterpret_cast<const unsigned char*>(junk.data()), junk.size(), true, 1, 2),
              nullptr);
    EXPECT_EQ(DecodeOfferedSslSession(der.data(), der.size() / 2, true, 1, 2), nullptr);
    EXPECT_EQ(DecodeOfferedSslSession(der.data(), 0, true, 1, 2), nullptr);
    EXPECT_EQ(DecodeOfferedSslSession(nullptr, 10, true, 1, 2), nullptr);
}

}  // namespace
