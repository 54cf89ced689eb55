#include "plugin/browser_interface.h"

#include <cstring>
#include <string>

#include "plugin/browser_interface_private.h"
#include "plugin/npapi/npn.h"
#include "plugin/text_converters.h"

BrowserInterface::BrowserInterface() : m_pImpl(new BrowserInterfacePrivate(this))
{
}

BrowserInterface::~BrowserInterface()
{
    delete m_pImpl;
}

std::wstring BrowserInterface::GetDocumentURL(NPP instance)
{
    return m_pImpl->GetDocumentURL(instance);
}

std::wstring BrowserInterfacePrivate::GetDocumentURL(NPP instance)
{
    NPObject* window = nullptr;
    if (NPN_GetValue(instance, NPNVWindowNPObject, &window) != NPERR_NO_ERROR || !window)
        return std::wstring();
    static const char kScript[] = "document.URL;";
    NPString script = {kScript, static_cast<uint32>(std::strlen(kScript))};
    NPVariant result;
    result.type = NPVariantType_Void;
    std::wstring address;
    if (NPN_Evaluate(instance, window, &script, &result) && result.type == NPVariantType_String) {
        const NPString& text = result.value.stringValue;
        // The string is not NUL-terminated: its length is all there is.
        const std::string bytes = text.UTF8Characters ? std::string(text.UTF8Characters, text.UTF8Length) : "";
        address = utf8char2wstring(bytes.c_str());
    }
    NPN_ReleaseVariantValue(&result);
    NPN_ReleaseObject(window);
    return address;
}
