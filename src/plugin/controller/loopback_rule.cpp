/*
 * Decides whether the browser runs on the host. The page's three dotted addresses are parsed, and
 * the host text becomes an IPv4 address by literal parse or name resolution. A connected UDP
 * socket then shows which local address routes to that host, and decideLoopback compares the
 * results; any failure yields false. The loopback page's address is also built here, with the view
 * value percent-encoded.
 */
#include "plugin/controller/loopback_rule.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>


#include "base/utf8_text.h"
#include "transport/host_address.h"

namespace {

// Any port: a UDP connect only picks the route.
constexpr uint16_t kProbePort = 1;

}  // namespace

std::optional<in_addr_t> ParseDottedIPv4(const std::string& text)
{
    in_addr address{};
    // inet_pton with AF_INET takes only four decimal parts; the result stays in network order, so
    // the comparisons need no byte swap.
    if (inet_pton(AF_INET, text.c_str(), &address) != 1)
        return std::nullopt;
    return address.s_addr;
}

bool decideLoopback(const LoopbackPageAddresses& page, std::optional<in_addr_t> localAddress)
{
    const std::optional<in_addr_t> hostPublic = ParseDottedIPv4(page.hostPublic);
    const std::optional<in_addr_t> hostPrivate = ParseDottedIPv4(page.hostPrivate);
    const std::optional<in_addr_t> clientPublic = ParseDottedIPv4(page.clientPublic);
    if (!hostPublic || !hostPrivate || !clientPublic || !localAddress)
        return false;
    // With host public P, host private Q and client public P, a route address of Q gives true; any
    // other route address, or a client public address other than P, gives false.
    return *localAddress == *hostPrivate && *clientPublic == *hostPublic;
}

in_addr_t LoopbackHostAddress(const std::string& host, in_addr_t fallback)
{
    if (const std::optional<in_addr> literal = ParseHostAddressLiteral(host.c_str()))
        return literal->s_addr;
    if (host.empty())
        return fallback;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return fallback;
    // The first IPv4 entry wins; if none qualifies the fallback stays, and the list is freed
    // either way.
    in_addr_t address = fallback;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in)) {
            address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
            break;
        }
    }
    freeaddrinfo(found);
    return address;
}

std::optional<in_addr_t> RouteLocalAddress(in_addr_t host)
{
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (probe < 0)
        return std::nullopt;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(kProbePort);
    remote.sin_addr.s_addr = host;
    std::optional<in_addr_t> local;
    sockaddr_in self{};
    socklen_t length = sizeof self;
    // connect on a UDP socket only fixes the destination, and getsockname then reports the local
    // address the kernel chose for that route; any failure leaves the result empty.
    if (connect(probe, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&self), &length) == 0 && self.sin_family == AF_INET)
        local = self.sin_addr.s_addr;
    close(probe);
    return local;
}

bool BrowserRunsOnHost(const std::string& host, const LoopbackPageAddresses& page)
{
    const std::optional<in_addr_t> hostPublic = ParseDottedIPv4(page.hostPublic);
    // The page addresses are checked before any resolution, so no name look-up or socket is made
    // when the rule cannot apply.
    if (!hostPublic || !ParseDottedIPv4(page.hostPrivate) || !ParseDottedIPv4(page.clientPublic))
        return false;
    return decideLoopback(page, RouteLocalAddress(LoopbackHostAddress(host, *hostPublic)));
}

std::string PercentEncodeQueryValue(const std::string& utf8)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const unsigned char byte : utf8) {
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~';
        if (unreserved) {
            encoded += static_cast<char>(byte);
        } else {
            encoded += '%';
            // Example: "é" arrives as the bytes C3 A9 and becomes "%C3%A9"; a space becomes "%20".
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 15];
        }
    }
    return encoded;
}

CString LoopbackPageAddress(const CString& viewOnly)
{
    const std::string view = PercentEncodeQueryValue(km::EncodeUtf8(viewOnly.GetString()));
    const std::string address = "/doraviv.html?app=1&type=activex&view=" + view + "&loopback=1";
    // After percent-encoding the text is pure ASCII, so decoding it back to wide text leaves it
    // unchanged.
    return CString(km::DecodeUtf8(address).c_str());
}
