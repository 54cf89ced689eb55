// The browser's proxy settings, read from its preferences.
#include <string>

#include "plugin/browser_interface_private.h"
#include "plugin/gen_moz_plugin.h"
#include "toolkit/log.h"

namespace {

// One proxy preference pair; ReadEntry ignores the preference calls' results, so an unreadable
// host or port keeps whatever those calls left, starting from an empty host and port 0.
struct ProxyEntry {
    const wchar_t* kind;  // "http" or "https"
    std::wstring host;
    int port = 0;         // an unreadable port stays 0
};

ProxyEntry ReadEntry(const wchar_t* kind, const char* hostPreference, const char* portPreference)
{
    ProxyEntry entry{kind, std::wstring(), 0};
    GenMozPlugin::GetBrowserPropertyS(hostPreference, entry.host);
    GenMozPlugin::GetBrowserPropertyI(portPreference, &entry.port);
    return entry;
}

// Appends "kind=host:port" (";" first when the list has an entry); a port outside
// 1..65535 reaches no proxy, so its entry is skipped.
void AppendEntry(std::wstring& proxies, const ProxyEntry& entry)
{
    if (entry.host.empty())
        return;
    // Example: port 0 from an unset preference, or 70000, is logged and skipped; 8080 passes.
    if (entry.port < 1 || entry.port > 65535) {
        TK_LOG_STATIC("Proxy %ls port %d is out of range, entry skipped\n", entry.kind, entry.port);
        return;
    }
    // With host "proxy" on 8080 for both kinds, the first call gives "http=proxy:8080" and the
    // second appends ";https=proxy:8080".
    if (!proxies.empty())
        proxies += L";";
    proxies += entry.kind;
    proxies += L"=" + entry.host + L":" + std::to_wstring(entry.port);
}

}  // namespace

bool BrowserInterfacePrivate::GetProxy(const char*, unsigned, std::wstring& proxies, std::wstring& bypass,
                                       std::wstring&, std::wstring&, CKMContext*)
{
    int type = 0;
    // A non-zero result from the preference read means the browser could not be asked.
    if (GenMozPlugin::GetBrowserPropertyI("network.proxy.type", &type) != 0) {
        TK_LOG_STATIC("Cannot query browser preferences\n");
        return false;
    }
    // Types 0 and 3 both mean a direct connection here; only type 1 reads entries, and any other
    // type is logged and refused.
    if (type == 0 || type == 3) {
        TK_LOG_STATIC("No proxy set, using direct connection\n");
        return false;
    }
    if (type != 1) {
        TK_LOG_STATIC("Proxy type %d not supported, trying direct connection\n", type);
        return false;
    }
    AppendEntry(proxies, ReadEntry(L"http", "network.proxy.http", "network.proxy.http_port"));
    AppendEntry(proxies, ReadEntry(L"https", "network.proxy.ssl", "network.proxy.ssl_port"));
    std::wstring noProxies;
    GenMozPlugin::GetBrowserPropertyS("network.proxy.no_proxies_on", noProxies);
    // The no-proxy text is appended, not assigned, and is read only for type 1.
    bypass += noProxies;
    // The result also counts text the caller's list already held, not only the entries added here.
    return !proxies.empty();
}
