// The loopback rule of the session start: whether the browser runs on the host computer
// itself. The page names three IPv4 addresses: the host's public and private ones and the
// client's public one as the web service saw it. When the client's public address is the
// host's, and this computer reaches the host from the host's private address, the page
// goes to the loopback page instead of starting a session.
//
// Any address that cannot be read, or a route that cannot be found, skips the rule: the
// session starts as usual.
#pragma once

#include <netinet/in.h>

#include <optional>
#include <string>

#include "base/cstring.h"

// The three addresses as the page gives them (dotted IPv4 text, or empty when missing).
struct LoopbackPageAddresses {
    std::string hostPublic;
    std::string hostPrivate;
    std::string clientPublic;
};

// A dotted-quad IPv4 text ("a.b.c.d", each part 0-255) as an address in network order;
// nothing for any other text.
std::optional<in_addr_t> ParseDottedIPv4(const std::string& text);

// The rule itself, without any look-up: true when all three page addresses are
// addresses, the local address of the route to the host is known and equals the host's
// private address, and the client's public address equals the host's public address.
bool decideLoopback(const LoopbackPageAddresses& page, std::optional<in_addr_t> localAddress);

// The host's address for the test: the host text when it is an address, else its first
// IPv4 address by name resolution, else `fallback` (the host's public address).
in_addr_t LoopbackHostAddress(const std::string& host, in_addr_t fallback);

// The local address from which this computer reaches `host`: the kernel's choice for a
// UDP socket connected to it (a connect of UDP sends nothing); nothing when there is no
// route.
std::optional<in_addr_t> RouteLocalAddress(in_addr_t host);

// The whole rule with its look-ups: the page's addresses first (nothing is resolved when
// one is unusable), then the host's address and the route to it.
bool BrowserRunsOnHost(const std::string& host, const LoopbackPageAddresses& page);

// Percent-encoding of UTF-8 text for a query value: ASCII letters, digits and "-", ".",
// "_", "~" stay, every other byte becomes "%XX".
std::string PercentEncodeQueryValue(const std::string& utf8);

// The loopback page's address with the view value (the page's RCViewOnly text):
// "/doraviv.html?app=1&type=activex&view=<value>&loopback=1".
CString LoopbackPageAddress(const CString& viewOnly);
