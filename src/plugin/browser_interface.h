// BrowserInterface: what an instance asks of the browser besides the interface's own
// calls: the page's address, opening an address in a new window and the browser's proxy
// settings. The browser calls are made by its companion BrowserInterfacePrivate.
// Browser's main thread.
#pragma once

#include <string>

#include "plugin/npapi/npapi_types.h"

class BrowserInterfacePrivate;
class CKMContext;

class BrowserInterface {
public:
    BrowserInterface();
    ~BrowserInterface();
    BrowserInterface(const BrowserInterface&) = delete;
    BrowserInterface& operator=(const BrowserInterface&) = delete;

    // Opens the address in a new window named "new" through a "javascript:window.open"
    // address; an address the navigation check refuses is logged (without the address)
    // and not opened. The browser's answer is not reported.
    static void OpenUrlInNewWindow(NPP instance, const wchar_t* url);

    // The page's address, as the page's window evaluates "document.URL;"; empty when the
    // browser has no window object, the evaluation fails or gives no string.
    std::wstring GetDocumentURL(NPP instance);

    // The browser's proxy preferences: appends the proxy list ("http=host:port",
    // "https=host:port" or both joined by ";") and the browser's no-proxy text; true when
    // the list got an entry. The address, its length and the context are not used, and
    // no credentials are filled (the preferences hold none). Reads the preferences
    // service: GUI thread only (connecting threads use the snapshot of
    // browser_proxy_settings.h).
    static bool GetProxy(const char* url, unsigned urlLength, std::wstring& proxies, std::wstring& bypass,
                         std::wstring& user, std::wstring& password, CKMContext* context);

private:
    BrowserInterfacePrivate* m_pImpl;
};
