/*
 * Checks the host, port and token that go into a CONNECT request and builds its text, so only
 * bytes from the allowed sets reach the proxy. MakeBasicProxyToken encodes the credentials whose
 * result BuildHttpConnectRequest places in its Proxy-Authorization line.
 */
#include "transport/http_connect_request.h"

#include <string.h>

#include <cstdlib>

#include "base/base64.h"

namespace {

constexpr size_t kMaxHostNameLength = 253;
// Bounds a token to what a user name and password of sane length encode to.
constexpr size_t kMaxTokenLength = 4096;

bool IsAsciiAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsHostNameChar(char c)
{
    return IsAsciiAlnum(c) || c == '-' || c == '.' || c == '_';
}

bool IsIpv6LiteralChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

bool IsBracketedIpv6(std::string_view host)
{
    // The shortest accepted literal is "[::]": four characters with a colon inside the brackets.
    if (host.size() < 4 || host.front() != '[' || host.back() != ']')
        return false;
    const std::string_view inner = host.substr(1, host.size() - 2);
    if (inner.find(':') == std::string_view::npos)
        return false;
    for (char c : inner) {
        if (!IsIpv6LiteralChar(c))
            return false;
    }
    return true;
}

}  // namespace

bool IsValidConnectHost(std::string_view host)
{
    if (host.empty() || host.size() > kMaxHostNameLength)
        return false;
    // A leading bracket commits the host to the IPv6 form; a bracket anywhere else fails the name
    // check below.
    if (host.front() == '[')
        return IsBracketedIpv6(host);
    for (char c : host) {
        if (!IsHostNameChar(c))
            return false;
    }
    return true;
}

bool IsValidConnectPort(unsigned port)
{
    return port >= 1 && port <= 65535;
}

bool IsValidProxyAuthToken(std::string_view token)
{
    if (token.size() > kMaxTokenLength)
        return false;
    size_t padding = 0;
    for (char c : token) {
        if (c == '=') {
            ++padding;
            continue;
        }
        // Padding only at the end.
        if (padding != 0 || !(IsAsciiAlnum(c) || c == '+' || c == '/'))
            return false;
    }
    // Example: "YWI=" passes with one '='. "YQ==x" fails at the 'x', and "YQ===" fails here with
    // three.
    return padding <= 2;
}

std::optional<std::string> BuildHttpConnectRequest(std::string_view host, unsigned port,
                                                   std::optional<std::string_view> token)
{
    if (!IsValidConnectHost(host) || !IsValidConnectPort(port))
        return std::nullopt;
    if (token && !IsValidProxyAuthToken(*token))
        return std::nullopt;
    // Example: host "example.com" and port 443 give "CONNECT example.com:443 HTTP/1.0" and "Host:
    // example.com:443".
    const std::string authority = std::string(host) + ":" + std::to_string(port);
    std::string request = "CONNECT " + authority + " HTTP/1.0\r\n";
    request += "Host: " + authority + "\r\n";
    request += "Proxy-Connection: Keep-Alive\r\n";
    if (token) {
        request += "Proxy-Authorization: Basic ";
        request += *token;
        request += "\r\n";
    }
    request += "\r\n";
    return request;
}

std::string MakeBasicProxyToken(std::string_view user, std::string_view password)
{
    if (user.empty())
        return std::string();
    std::string credentials = std::string(user) + ":" + std::string(password);
    char* encoded = UUEncode(credentials.data(), credentials.size(), false);
    // The password does not linger in freed memory.
    explicit_bzero(credentials.data(), credentials.size());
    if (!encoded)
        return std::string();
    std::string token(encoded);
    // The encoded buffer is wiped before it is freed, so afterwards only the returned string holds
    // the token.
    explicit_bzero(encoded, token.size());
    std::free(encoded);
    return token;
}
