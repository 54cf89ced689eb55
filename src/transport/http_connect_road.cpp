/*
 * Picks the TCP route to a host and connects the link along it. ConnectTcpRoad asks the browser's
 * proxy settings through ProxyFor. With a proxy it calls TakeHttpProxyRoad, which checks the
 * target, resolves and connects to the proxy and runs the CONNECT exchange; on a refusal it falls
 * back to ConnectDirect. The outcome is copied into TcpRoadResult. The SOCKET overloads wrap a
 * bare descriptor field in an HttpConnectTcpLink, so the same logic writes the new descriptor back
 * to the caller.
 */
#include "transport/http_connect_road.h"

#include <arpa/inet.h>

#include <cstring>
#include <optional>
#include <string>

#include "base/utf8_text.h"
#include "platform/errors/last_error.h"
#include "transport/browser_services.h"
#include "transport/host_address.h"
#include "transport/http_connect_request.h"
#include "transport/proxy_choice.h"

namespace {

// The IPv4 address of a dotted address or a name; false when the lookup fails (its
// Winsock code is left for GetLastError).
bool Resolve(const char* host, unsigned port, sockaddr_in* address, bool* numeric)
{
    *address = {};
    // htons stores the port in network byte order; ConnectChecked, not this function, rejects a
    // port outside 1..65535.
    address->sin_family = AF_INET;
    address->sin_port = htons(static_cast<uint16_t>(port));
    // A dotted address needs no lookup; numeric tells the caller to log it without a name.
    if (const std::optional<in_addr> literal = ParseHostAddressLiteral(host)) {
        address->sin_addr = *literal;
        *numeric = true;
        return true;
    }
    *numeric = false;
    const hostent* entry = win_gethostbyname(host);
    // Only an IPv4 entry with a 4-byte first address is used; any other answer counts as a failed
    // lookup.
    if (!entry || entry->h_addrtype != AF_INET || entry->h_length != 4 || !entry->h_addr_list[0])
        return false;
    std::memcpy(&address->sin_addr, entry->h_addr_list[0], 4);
    return true;
}

// Connects the link's descriptor, refusing a port outside 1..65535 as unreachable.
bool ConnectChecked(IHttpProxyLink& link, const sockaddr_in& address, int port)
{
    if (port >= 1 && port <= 65535)
        return link.Connect(address);
    SetLastError(WSAEADDRNOTAVAIL);
    // CheckWSA turns the code set just before into the link's error text, as a failed connect
    // would.
    link.CheckWSA(-1, L"connect");
    link.CloseDescriptor();
    return false;
}

// Whether the browser's settings send this connection through a proxy, and which.
bool ProxyFor(const char* host, const TcpRoadRequest& request, ProxyChoice* choice)
{
    IBrowserProxySettings* settings = GetBrowserProxySettings();
    if (!settings)
        return false;
    std::wstring proxyList;
    std::wstring bypass;
    std::wstring password;
    // The credentials come from the token source, not from here.
    if (!settings->GetProxy(host, request.port, proxyList, bypass, std::wstring(), password, request.context))
        return false;
    // A bypass match returns false, so the caller connects directly just as when no proxy is set.
    if (!bypass.empty() && ProxyBypassMatches(host, request.port, bypass.c_str()))
        return false;
    *choice = ChooseProxy(proxyList.c_str(), request.ssl);
    return true;
}

bool ConnectDirect(IHttpProxyLink& link, const char* host, const TcpRoadRequest& request, IHttpConnectReporter& reporter)
{
    sockaddr_in address{};
    bool numeric = false;
    CString line;
    if (!Resolve(host, request.port, &address, &numeric)) {
        link.CheckWSA(-1, L"gethostbyname");
        if (request.report) {
            line.Format(L"DNS lookup failed for %S", host);
            reporter.ConnLog(line);
        }
        link.CloseDescriptor();
        return false;
    }
    // The log line shows the dotted address, and the name too when one was looked up.
    if (numeric)
        line.Format(L"%S, port: %u", DottedAddress(address.sin_addr.s_addr).c_str(), request.port);
    else
        line.Format(L"%S (%S), port: %u", host, DottedAddress(address.sin_addr.s_addr).c_str(), request.port);
    if (request.report)
        reporter.ConnLog(line);
    return ConnectChecked(link, address, static_cast<int>(request.port));
}

}  // namespace

HttpConnectResult TakeHttpProxyRoad(IHttpProxyLink& link, const HttpProxyRoute& route,
                                    const HttpConnectSettings& settings, IHttpConnectReporter& reporter)
{
    const HttpConnectTarget& target = route.target;
    const HttpConnectResult fatal{HttpConnectOutcome::Fatal, 0, 0};
    // The target is checked before any descriptor is opened, so a bad host or port never reaches
    // the proxy; the link's old descriptor is closed all the same.
    if (!IsValidConnectHost(target.host) || !IsValidConnectPort(target.port)) {
        link.SetErrorText(CString(L"Invalid host name or port for the proxy request."), L"CONNECT");
        link.CloseDescriptor();
        return fatal;
    }
    // NewDescriptor first closes whatever descriptor the link held.
    if (!link.NewDescriptor())
        return fatal;

    const std::string proxyHost = km::EncodeUtf8(route.proxyHost.GetString());
    sockaddr_in proxy{};
    bool numeric = false;
    CString line;
    if (!Resolve(proxyHost.c_str(), static_cast<unsigned>(route.proxyPort), &proxy, &numeric)) {
        link.CheckWSA(-1, L"gethostbyname");
        if (settings.report) {
            line.Format(L"Proxy DNS lookup failed for %s.", route.proxyHost.GetString());
            reporter.ConnLog(line);
        }
        link.CloseDescriptor();
        return fatal;
    }
    if (settings.report) {
        const std::string dotted = DottedAddress(proxy.sin_addr.s_addr);
        if (numeric)
            line.Format(L"%S port: %u via proxy %S, port: %u", target.host.c_str(), target.port, dotted.c_str(),
                        static_cast<unsigned>(route.proxyPort));
        else
            line.Format(L"%S, port %u via proxy %s (%S), port: %u", target.host.c_str(), target.port,
                        route.proxyHost.GetString(), dotted.c_str(), static_cast<unsigned>(route.proxyPort));
        reporter.ConnLog(line);
    }
    // A failed connection to the proxy is fatal: the function returns before any exchange, and the
    // caller makes no direct attempt.
    if (!ConnectChecked(link, proxy, route.proxyPort)) {
        if (settings.report)
            reporter.ConnLog(CString(L"Connection to proxy failed."));
        return fatal;
    }

    // Only a Fatal outcome closes the descriptor here; a refusal is given a fresh descriptor below
    // so the direct connection can follow.
    HttpConnectResult result = RunHttpConnectExchange(link, reporter, target, settings);
    if (result.outcome == HttpConnectOutcome::Fatal) {
        link.CloseDescriptor();
    } else if (result.outcome == HttpConnectOutcome::Refused && !link.NewDescriptor()) {
        // The direct connection needs a descriptor of its own.
        result.outcome = HttpConnectOutcome::Fatal;
    }
    return result;
}

bool ConnectTcpRoad(IHttpProxyLink& link, const TcpRoadRequest& request, IHttpConnectReporter& reporter,
                    TcpRoadResult* result)
{
    TcpRoadResult ignored;
    TcpRoadResult& outcome = result ? *result : ignored;
    // outcome is reset first, so a reused result never keeps an earlier host or proxy outcome.
    outcome = TcpRoadResult();
    const char* host = request.host ? request.host : "";
    // host[1] is read only when host[0] is a backslash, so the terminator keeps the read within
    // the string.
    if (host[0] == '\\' && host[1] == '\\')
        host += 2;
    outcome.host = host;

    ProxyChoice choice;
    if (ProxyFor(host, request, &choice)) {
        outcome.proxyTried = true;
        HttpProxyRoute route;
        route.proxyHost = choice.host;
        route.proxyPort = choice.port;
        route.target = {host, request.port};
        HttpConnectSettings settings;
        settings.report = request.report;
        settings.context = request.context;
        outcome.proxy = TakeHttpProxyRoad(link, route, settings, reporter);
        // Tunnel ends the road and Fatal gives up with no direct attempt. Any other outcome falls
        // through to ConnectDirect, using the descriptor that TakeHttpProxyRoad opened.
        if (outcome.proxy.outcome == HttpConnectOutcome::Tunnel) {
            outcome.viaProxy = true;
            return true;
        }
        if (outcome.proxy.outcome == HttpConnectOutcome::Fatal)
            return false;
    } else if (!link.NewDescriptor()) {
        return false;
    }
    return ConnectDirect(link, host, request, reporter);
}

HttpConnectResult TakeHttpProxyRoad(SOCKET& socket, const HttpProxyRoute& route, const HttpProxyRoadSettings& settings,
                                    IHttpConnectErrors& errors, IHttpConnectReporter& reporter)
{
    // The link holds a reference to socket, so every descriptor it opens or closes lands in the
    // caller's field.
    HttpConnectTcpLink link(socket, settings.timeouts, errors);
    return TakeHttpProxyRoad(link, route, settings.exchange, reporter);
}

bool ConnectTcpRoad(SOCKET& socket, const TcpRoadRequest& request, const HttpConnectTimeouts& timeouts,
                    IHttpConnectErrors& errors, IHttpConnectReporter& reporter, TcpRoadResult* result)
{
    HttpConnectTcpLink link(socket, timeouts, errors);
    return ConnectTcpRoad(link, request, reporter, result);
}
