// The browser calls behind BrowserInterface. It holds no state of its own.
#pragma once

#include <string>

#include "plugin/npapi/npapi_types.h"

class BrowserInterface;

class BrowserInterfacePrivate {
public:
    explicit BrowserInterfacePrivate(BrowserInterface* owner) : m_pOwner(owner) {}

    // Asks for the page's window object, evaluates "document.URL;" in it and decodes a
    // string answer from UTF-8 by its length; the answer and the window object are
    // released again.
    std::wstring GetDocumentURL(NPP instance);

private:
    BrowserInterface* m_pOwner;
};
