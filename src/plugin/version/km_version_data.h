// KMVersionData: the logic behind the version object's properties. "updateNeeded"
// reads "1" when the page's required version is above the plug-in's own, else the
// empty text; "reqVersion" reads back the text last given; "browserRestartRequired"
// always reads the empty text. It keeps its state in its instance.
#pragma once

#include <string>

class KMVersionMoz;

class KMVersionData {
public:
    explicit KMVersionData(KMVersionMoz* owner) : m_pOwner(owner) {}

    // Names without regard to case. "UpdateNeeded": true for a non-empty value;
    // "ReqVersion": SetReqVersion. Any other name (BrowserRestartRequired included)
    // answers false and changes nothing.
    bool set(const std::wstring& name, std::wstring& value);
    // "UpdateNeeded" ("1" or empty), "ReqVersion", "BrowserRestartRequired" (empty);
    // any other name answers false.
    bool get(const std::wstring& name, std::wstring& value);

    // Stores the text, writes it to the debug output and compares it with the plug-in's
    // own version: the flag becomes whether the required one is higher. A text that is
    // no version number (version_number.h) leaves the flag as it was. True.
    bool SetReqVersion(const std::wstring& text);
    bool GetUpdateNeeded(bool* value);
    bool SetUpdateNeeded(bool value);
    // Always false.
    bool GetBrowserRestartRequired(bool* value);
    bool GetReqVersion(std::wstring* value);

private:
    KMVersionMoz* m_pOwner;
};

// A page's text as one debug line: control characters dropped, cut at 64 characters.
std::wstring DebugLineText(const std::wstring& text);
