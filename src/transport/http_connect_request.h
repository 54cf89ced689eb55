// The HTTP/1.0 CONNECT request that asks a proxy for a tunnel to the host. The host
// comes from the page, so only a checked name and port reach the request: no carriage
// return, line feed, space or other byte can add a header or a second request.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// A host name (letters, digits, '-', '.', '_'; 1..253 characters) or an IPv6 literal
// in brackets.
bool IsValidConnectHost(std::string_view host);
// 1..65535.
bool IsValidConnectPort(unsigned port);
// Base64 text (alphabet and '=' padding) without line breaks; empty is valid.
bool IsValidProxyAuthToken(std::string_view token);

// The Basic token for a user name and password (UTF-8): the Base64 text, without line
// breaks, of "user:password". Empty for an empty user name. A secret: never logged.
std::string MakeBasicProxyToken(std::string_view user, std::string_view password);

// The request bytes: "CONNECT host:port HTTP/1.0", "Host: host:port",
// "Proxy-Connection: Keep-Alive" and the blank line, each ending in CR LF; with a
// token, "Proxy-Authorization: Basic <token>" precedes the blank line. Nothing when
// the host, the port or the token fails its check.
std::optional<std::string> BuildHttpConnectRequest(std::string_view host, unsigned port,
                                                   std::optional<std::string_view> token = std::nullopt);
