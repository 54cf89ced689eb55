/*
 * Reads and writes the KMVersionMoz owner's flag and required-version text directly as its friend.
 * set and get pick the action by property name. SetReqVersion both stores the text and recomputes
 * the flag by comparing parsed four-part version numbers.
 */
#include "plugin/version/km_version_data.h"

#include "platform/system/debug_output.h"
#include "plugin/module_identity.h"
#include "plugin/parameter_name.h"
#include "plugin/version/km_version_moz.h"
#include "plugin/version/version_number.h"

namespace {

constexpr size_t kDebugLineCharacters = 64;

bool IsControlOrLineSeparator(wchar_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

}  // namespace

std::wstring DebugLineText(const std::wstring& text)
{
    std::wstring line;
    for (wchar_t c : text) {
        // The limit counts kept characters only, so dropped control characters do not shorten the
        // line: "1.0\n2" becomes "1.02".
        if (line.size() == kDebugLineCharacters)
            break;
        if (!IsControlOrLineSeparator(c))
            line += c;
    }
    return line;
}

bool KMVersionData::set(const std::wstring& name, std::wstring& value)
{
    if (ParameterNameIs(name, L"UpdateNeeded"))
        return SetUpdateNeeded(!value.empty());
    if (ParameterNameIs(name, L"ReqVersion"))
        return SetReqVersion(value);
    return false;
}

bool KMVersionData::get(const std::wstring& name, std::wstring& value)
{
    bool flag = false;
    if (ParameterNameIs(name, L"UpdateNeeded")) {
        GetUpdateNeeded(&flag);
    } else if (ParameterNameIs(name, L"ReqVersion")) {
        return GetReqVersion(&value);
    } else if (ParameterNameIs(name, L"BrowserRestartRequired")) {
        GetBrowserRestartRequired(&flag);
    } else {
        return false;
    }
    // Both flag properties end here as "1" or the empty text.
    value = flag ? L"1" : L"";
    return true;
}

bool KMVersionData::SetReqVersion(const std::wstring& text)
{
    // Stored before parsing, so a text that is no version number is still read back.
    m_pOwner->m_strReqVersion = text.c_str();
    OutputDebugStringW(L"Required Version");
    OutputDebugStringW(DebugLineText(text).c_str());
    OutputDebugStringW(L"Current Version");
    OutputDebugStringW(kPluginVersion);
    const std::optional<VersionNumber> required = ParseVersionNumber(text);
    if (!required)
        return true;
    const std::optional<VersionNumber> current = ParseVersionNumber(kPluginVersion);
    m_pOwner->m_bUpdateNeeded = current && *current < *required;
    return true;
}

bool KMVersionData::GetUpdateNeeded(bool* value)
{
    *value = m_pOwner->m_bUpdateNeeded;
    return true;
}

bool KMVersionData::SetUpdateNeeded(bool value)
{
    m_pOwner->m_bUpdateNeeded = value;
    return true;
}

bool KMVersionData::GetBrowserRestartRequired(bool* value)
{
    *value = false;
    return true;
}

bool KMVersionData::GetReqVersion(std::wstring* value)
{
    const CString& text = m_pOwner->m_strReqVersion;
    value->assign(text.GetString(), static_cast<size_t>(text.GetLength()));
    return true;
}
