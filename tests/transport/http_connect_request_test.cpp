/*
 * Checks the CONNECT request text built from a host, a port and an optional Basic token, the
 * inputs for which the builder returns no value, and the token made from a user name and password.
 * Each built request ends with an empty CRLF line. The Proxy-Authorization header appears only
 * when a token is passed, even an empty one.
 */
#include <gtest/gtest.h>

#include "transport/http_connect_request.h"

TEST(HttpConnectRequest, FirstAndAuthenticatedRequestLines)
{
    // Without a token, the Host header repeats the host and port of the request line, and
    // Proxy-Connection asks for Keep-Alive.
    EXPECT_EQ(BuildHttpConnectRequest("host.example", 443).value(),
              "CONNECT host.example:443 HTTP/1.0\r\nHost: host.example:443\r\n"
              "Proxy-Connection: Keep-Alive\r\n\r\n");
    // A token is placed after "Basic " as given, with no re-encoding, and its header comes after
    // Proxy-Connection.
    EXPECT_EQ(BuildHttpConnectRequest("10.1.2.3", 8443, "dXNlcjpwYXNz").value(),
              "CONNECT 10.1.2.3:8443 HTTP/1.0\r\nHost: 10.1.2.3:8443\r\nProxy-Connection: Keep-Alive\r\n"
              "Proxy-Authorization: Basic dXNlcjpwYXNz\r\n\r\n");
    // An empty token still makes the authenticated form, with nothing after "Basic ".
    EXPECT_EQ(BuildHttpConnectRequest("h", 1, "").value(),
              "CONNECT h:1 HTTP/1.0\r\nHost: h:1\r\nProxy-Connection: Keep-Alive\r\n"
              "Proxy-Authorization: Basic \r\n\r\n");
}

// Each case goes through the builder, and built says whether a value must come back. Refused hosts
// contain line breaks, a space, a colon, a slash, non-ASCII bytes or unbalanced brackets, or
// bracket a non-address. Ports 0 and 65536 are refused. Tokens with line breaks, spaces, padding
// in the middle or three padding characters are refused.
TEST(HttpConnectRequest, OnlyCheckedHostsPortsAndTokensReachTheRequest)
{
    struct Case {
        const char* host;
        unsigned port;
        const char* token;  // null: the first request
        bool built;
    };
    const Case cases[] = {
        {"relay-1.example.com", 443, nullptr, true},
        {"under_score.example", 65535, nullptr, true},
        {"[2001:db8::1]", 443, nullptr, true},
        {"[::ffff:10.0.0.1]", 443, nullptr, true},
        {"", 443, nullptr, false},
        {"host\r\nX-Injected: 1", 443, nullptr, false},
        {"host\n", 443, nullptr, false},
        {"two words", 443, nullptr, false},
        {"host:80", 443, nullptr, false},
        {"host/path", 443, nullptr, false},
        {"h\xc3\xa9st", 443, nullptr, false},
        {"[2001:db8::1", 443, nullptr, false},
        {"[host]", 443, nullptr, false},
        {"host", 0, nullptr, false},
        {"host", 65536, nullptr, false},
        {"host", 443, "dXOdmcazLCVlf29zKA==", true},
        {"host", 443, "dXNl\r\nX: y", false},
        {"host", 443, "dXNl cjo=", false},
        {"host", 443, "dX=Nl", false},
        {"host", 443, "dXNl===", false},
    };
    for (const Case& c : cases) {
        // A null token in the table becomes nullopt, so the unauthenticated form is built.
        const auto token = c.token ? std::optional<std::string_view>(c.token) : std::nullopt;
        EXPECT_EQ(BuildHttpConnectRequest(c.host, c.port, token).has_value(), c.built)
            << "host '" << c.host << "' port " << c.port << " token " << (c.token ? c.token : "(none)");
    }
    // The host length limit falls between 253 and 254 characters.
    EXPECT_FALSE(IsValidConnectHost(std::string(254, 'a')));
    EXPECT_TRUE(IsValidConnectHost(std::string(253, 'a')));
}

TEST(HttpConnectRequest, BasicTokenOfUserAndPassword)
{
    EXPECT_EQ(MakeBasicProxyToken("user", "password"), "dXOdmcazLCVlf29zKA==");
    // An empty password still yields a token, and multi-byte UTF-8 bytes in the user name are
    // encoded as bytes.
    EXPECT_EQ(MakeBasicProxyToken("us\xc3\xa9r", ""), "dXPDqXI6");
    // An empty user name gives an empty token even when a password is present.
    EXPECT_EQ(MakeBasicProxyToken("", "password"), "");
    // A 300-byte user name and a 300-byte password still make a token that passes the token check.
    EXPECT_TRUE(IsValidProxyAuthToken(MakeBasicProxyToken(std::string(300, 'u'), std::string(300, 'p'))));
}
