#include "transport/proxy_choice.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Narrow(const CString& text)
{
    std::string out;
    for (int i = 0; i < text.GetLength(); ++i)
        out += static_cast<char>(text[i]);
    return out;
}

}  // namespace

TEST(ProxyChoice, PicksTheEntryForTheConnectionKind)
{
    struct Case {
        const wchar_t* list;
        bool ssl;
        const char* host;
        int port;
    };
    const Case cases[] = {
        // typed entries: https= for TLS, http= for plain
        {L"http=proxya:3128;https=proxyb:8443", true, "proxyb", 8443},
        {L"http=proxya:3128;https=proxyb:8443", false, "proxya", 3128},
        {L"http=proxya:3128 https=proxyb:8443", true, "proxyb", 8443},
        // the HTTP proxy also serves TLS connections
        {L"http=proxya:3128", true, "proxya", 3128},
        // only a TLS proxy and a plain connection: the whole list is the entry
        {L"https=proxyb:8443", false, "https=proxyb", 8443},
        // type prefixes are case-sensitive: an upper-case one is not a type
        {L"HTTP=proxya:3128;proxyc:80", false, "proxyc", 80},
        {L"HTTPS=proxyb:8443", true, "HTTPS=proxyb", 8443},
        // untyped entries, schemes, missing ports
        {L"proxyc:8080", true, "proxyc", 8080},
        {L"http=http://proxya:3128", false, "proxya", 3128},
        {L"http=proxya", false, "proxya", 0},
        {L"http=proxya:port", false, "proxya", 0},
        {L"proxyc", false, "proxyc", 0},
        {L"", false, "", 0},
        {L"8080", false, "8080", 0},
        {L"https=proxyb", false, "", 0},
    };
    for (const Case& c : cases) {
        const ProxyChoice choice = ChooseProxy(c.list, c.ssl);
        EXPECT_EQ(Narrow(choice.host), c.host) << Narrow(c.list) << " ssl=" << c.ssl;
        EXPECT_EQ(choice.port, c.port) << Narrow(c.list) << " ssl=" << c.ssl;
    }
}

TEST(ProxyChoice, BypassListDecidesDirectConnections)
{
    struct Case {
        const wchar_t* bypass;
        const char* host;
        unsigned int port;
        bool direct;
    };
    const Case cases[] = {
        // <local>: names without a dot only
        {L"<local>", "intranet", 443, true},
        {L"<LOCAL>", "intranet", 443, true},
        {L"<local>", "host.example.com", 443, false},
        {L"<local>", "192.168.1.20", 443, false},
        // plain names, lists with mixed separators, case
        {L"a.example;host.example.com", "host.example.com", 443, true},
        {L"a.example, b.example host.example.com", "HOST.Example.COM", 443, true},
        {L"HOST.EXAMPLE.COM", "host.example.com", 443, true},
        {L"example.com", "host.example.com", 443, false},
        // star patterns: suffix, prefix, everything, middle segments
        {L"*.example.com", "host.example.com", 443, true},
        {L"*.example.com", "example.com", 443, false},
        {L"*.example.com", "host.example.org", 443, false},
        {L"10.1.*", "10.1.2.3", 443, true},
        {L"10.1.*", "10.2.1.3", 443, false},
        {L"*", "anything.at.all", 443, true},
        {L"a*b*c", "axxbyyc", 443, true},
        {L"a*b*c", "axxcyyb", 443, false},
        {L"a**c", "abc", 443, true},
        // ports: only with a star, only the named port
        {L"*.example.com:443", "host.example.com", 443, true},
        {L"*.example.com:443", "host.example.com", 80, false},
        {L"*:8443", "host.example.com", 8443, true},
        {L"host.example.com:443", "host.example.com", 443, false},
        // schemes: http and https are dropped, others match nothing
        {L"http://host.example.com", "host.example.com", 443, true},
        {L"https://*.example.com", "host.example.com", 443, true},
        {L"ftp://host.example.com", "host.example.com", 443, false},
        // empty list, empty host
        {L"", "host.example.com", 443, false},
        {L"<local>", "", 443, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProxyBypassMatches(c.host, c.port, c.bypass), c.direct)
            << Narrow(c.bypass) << " / " << c.host << ":" << c.port;
}
