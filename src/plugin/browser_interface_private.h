// The browser calls behind BrowserInterface. It holds no state of its own.
#pragma once

#include <string>

#include "plugin/npapi/npapi_types.h"

class BrowserInterface;
class CKMContext;

class BrowserInterfacePrivate {
public:
    explicit BrowserInterfacePrivate(BrowserInterface* owner) : m_pOwner(owner) {}

    // Checks the address and hands NPN_GetURL the window.open script with a null target.
    static void OpenUrlInNewWindow(NPP instance, const wchar_t* url);

    // Asks for the page's window object, evaluates "document.URL;" in it and decodes a
    // string answer from UTF-8 by its length; the answer and the window object are
    // released again.
    std::wstring GetDocumentURL(NPP instance);

    // Reads "network.proxy.type" and, for a manual configuration, the HTTP and SSL
    // proxies and the no-proxy text (browser_proxy.cpp).
    static bool GetProxy(const char* url, unsigned urlLength, std::wstring& proxies, std::wstring& bypass,
                         std::wstring& user, std::wstring& password, CKMContext* context);

private:
    BrowserInterface* m_pOwner;
};
