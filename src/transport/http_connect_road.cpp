#include "transport/http_connect_road.h"

#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "platform/last_error.h"
#include "transport/browser_services.h"
#include "transport/http_connect_request.h"
#include "transport/proxy_choice.h"

namespace {

void CloseDescriptor(SOCKET& socket)
{
    if (socket != INVALID_SOCKET)
        win_closesocket(socket);
    socket = INVALID_SOCKET;
}

std::string Dotted(in_addr address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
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
    if (!bypass.empty() && ProxyBypassMatches(host, request.port, bypass.c_str()))
        return false;
    *choice = ChooseProxy(proxyList.c_str(), request.ssl);
    return true;
}

bool ConnectDirect(SOCKET& socket, const char* host, const TcpRoadRequest& request, IHttpConnectErrors& errors,
                   IHttpConnectReporter& reporter)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(request.port));
    address.sin_addr.s_addr = inet_addr(host);
    CString line;
    if (address.sin_addr.s_addr == INADDR_NONE) {
        const hostent* entry = win_gethostbyname(host);
        if (!entry || entry->h_addrtype != AF_INET || entry->h_length != 4 || !entry->h_addr_list[0]) {
            errors.CheckWSA(-1, L"gethostbyname");
            if (request.report) {
                line.Format(L"DNS lookup failed for %S", host);
                reporter.ConnLog(line);
            }
            CloseDescriptor(socket);
            return false;
        }
        std::memcpy(&address.sin_addr, entry->h_addr_list[0], 4);
        line.Format(L"%S (%S), port: %u", host, Dotted(address.sin_addr).c_str(), request.port);
    } else {
        line.Format(L"%S, port: %u", Dotted(address.sin_addr).c_str(), request.port);
    }
    if (request.report)
        reporter.ConnLog(line);
    int connected = -1;
    if (IsValidConnectPort(request.port))
        connected = ConnectWithTimeout(socket, address, request.timeouts.connectMs, request.timeouts.abortFd);
    else
        SetLastError(WSAEADDRNOTAVAIL);
    if (errors.CheckWSA(connected, L"connect") == -1) {
        CloseDescriptor(socket);
        return false;
    }
    return true;
}

}  // namespace

bool ConnectTcpRoad(SOCKET& socket, const TcpRoadRequest& request, IHttpConnectErrors& errors,
                    IHttpConnectReporter& reporter, TcpRoadResult* result)
{
    TcpRoadResult ignored;
    TcpRoadResult& outcome = result ? *result : ignored;
    outcome = TcpRoadResult();
    if (socket == INVALID_SOCKET) {
        socket = win_socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (socket == INVALID_SOCKET) {
            errors.CheckWSA(-1, L"socket");
            return false;
        }
    }
    const char* host = request.host ? request.host : "";
    if (host[0] == '\\' && host[1] == '\\')
        host += 2;

    ProxyChoice choice;
    if (ProxyFor(host, request, &choice)) {
        outcome.proxyTried = true;
        HttpProxyRoute route;
        route.proxyHost = choice.host;
        route.proxyPort = choice.port;
        route.target = {host, request.port};
        HttpProxyRoadSettings settings;
        settings.exchange.report = request.report;
        settings.exchange.context = request.context;
        settings.timeouts = request.timeouts;
        outcome.proxy = TakeHttpProxyRoad(socket, route, settings, errors, reporter);
        if (outcome.proxy.outcome == HttpConnectOutcome::Tunnel) {
            outcome.viaProxy = true;
            return true;
        }
        if (outcome.proxy.outcome == HttpConnectOutcome::Fatal)
            return false;
    }
    return ConnectDirect(socket, host, request, errors, reporter);
}
