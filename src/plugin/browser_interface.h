// BrowserInterface: what an instance asks of the browser besides the interface's own
// calls: the page's address (and, with the browser services, opening addresses and the
// proxy settings). The browser calls are made by its companion BrowserInterfacePrivate.
// Browser's main thread.
#pragma once

#include <string>

#include "plugin/npapi/npapi_types.h"

class BrowserInterfacePrivate;

class BrowserInterface {
public:
    BrowserInterface();
    ~BrowserInterface();
    BrowserInterface(const BrowserInterface&) = delete;
    BrowserInterface& operator=(const BrowserInterface&) = delete;

    // The page's address, as the page's window evaluates "document.URL;"; empty when the
    // browser has no window object, the evaluation fails or gives no string.
    std::wstring GetDocumentURL(NPP instance);

private:
    BrowserInterfacePrivate* m_pImpl;
};
