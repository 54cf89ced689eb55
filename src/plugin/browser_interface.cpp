/*
 * BrowserInterface forwards each request to BrowserInterfacePrivate: the two static calls go
 * straight to its static counterparts, and GetDocumentURL goes through the instance it owns. The
 * private side talks to the browser through NPN calls. New-window addresses must pass the
 * navigation check first, and the page's UTF-8 address is converted to wide text.
 */
#include "plugin/browser_interface.h"

#include <cstring>
#include <string>

#include "plugin/browser_interface_private.h"
#include "plugin/navigation_check.h"
#include "plugin/npapi/npn.h"
#include "plugin/script_literal.h"
#include "plugin/text_converters.h"
#include "toolkit/log.h"

// The companion is created here and deleted with this object; copying is deleted, so the one
// pointer is never freed twice.
BrowserInterface::BrowserInterface() : m_pImpl(new BrowserInterfacePrivate(this))
{
}

BrowserInterface::~BrowserInterface()
{
    delete m_pImpl;
}

void BrowserInterface::OpenUrlInNewWindow(NPP instance, const wchar_t* url)
{
    BrowserInterfacePrivate::OpenUrlInNewWindow(instance, url);
}

std::wstring BrowserInterface::GetDocumentURL(NPP instance)
{
    return m_pImpl->GetDocumentURL(instance);
}

bool BrowserInterface::GetProxy(const char* url, unsigned urlLength, std::wstring& proxies, std::wstring& bypass,
                                std::wstring& user, std::wstring& password, CKMContext* context)
{
    return BrowserInterfacePrivate::GetProxy(url, urlLength, proxies, bypass, user, password, context);
}

void BrowserInterfacePrivate::OpenUrlInNewWindow(NPP instance, const wchar_t* url)
{
    const NavigationCheck check = CheckNavigationAddress(url);
    // A refused address is logged by its refusal reason only, and nothing reaches the browser.
    if (!check.accepted()) {
        TK_LOG_STATIC("new window refused: %s\n", check.refusal);
        return;
    }
    NPN_GetURL(instance, WindowOpenScript(check.address, L"new", L"").c_str(), nullptr);
}

std::wstring BrowserInterfacePrivate::GetDocumentURL(NPP instance)
{
    NPObject* window = nullptr;
    if (NPN_GetValue(instance, NPNVWindowNPObject, &window) != NPERR_NO_ERROR || !window)
        return std::wstring();
    static const char kScript[] = "document.URL;";
    NPString script = {kScript, static_cast<uint32>(std::strlen(kScript))};
    NPVariant result;
    // Set to Void first, so the release below frees a variant of known type even when NPN_Evaluate
    // fails.
    result.type = NPVariantType_Void;
    std::wstring address;
    if (NPN_Evaluate(instance, window, &script, &result) && result.type == NPVariantType_String) {
        const NPString& text = result.value.stringValue;
        // The string is not NUL-terminated: its length is all there is.
        const std::string bytes = text.UTF8Characters ? std::string(text.UTF8Characters, text.UTF8Length) : "";
        address = utf8char2wstring(bytes.c_str());
    }
    // Both the answer and the window object are released on every path past the window check,
    // including a non-string answer.
    NPN_ReleaseVariantValue(&result);
    NPN_ReleaseObject(window);
    return address;
}
