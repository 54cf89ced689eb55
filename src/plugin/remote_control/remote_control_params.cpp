// The page's parameters: the connection context's table first, then the session's, then
// the controller's own fields.
#include "base/utf8_text.h"
#include "plugin/parameter_name.h"
#include "plugin/remote_control/km_remote_control_moz.h"
#include "plugin/text_converters.h"
#include "toolkit/log.h"
#include "transport/page_param_checks.h"

namespace {

bool IsHostParameter(const std::wstring& name)
{
    return ParameterNameIs(name, L"bughost") || ParameterNameIs(name, L"http.host");
}

bool IsPortParameter(const std::wstring& name)
{
    return ParameterNameIs(name, L"bugport") || ParameterNameIs(name, L"http.port");
}

// Only a value that reads as exactly 1 turns a flag on: "1" gives 1, while "2" or "0" gives 0.
int ExactFlag(const wchar_t* value)
{
    return SaturatedInt(value) == 1 ? 1 : 0;
}

}  // namespace

int KMRemoteControlMoz::set(const std::wstring& name, const std::wstring& value)
{
    const wchar_t* text = value.c_str();
    const ParamResult result = SetParameter(name.c_str(), text);
    if (result == ParamResult::Refused)
        TK_LOG("page parameter %ls refused\n", name.c_str());
    // Refused counts as handled too: the name belongs to the context's table, so set returns 1
    // without reaching the session's table or the fields below.
    if (result != ParamResult::Unknown) {
        // A host is checked only when it was applied, but a port is checked either way, so an
        // unset port still receives its default.
        if (IsHostParameter(name) && result == ParamResult::Applied) {
            ValidateHTTPHost();
            m_bHostGiven = 1;
        } else if (IsPortParameter(name)) {
            ValidateHTTPPort();  // a refused port leaves the port as it was: maybe unset
        }
        return 1;
    }
    // The session's table is only asked about names the context does not know.
    if (m_sessionParameters.Apply(name.c_str(), text) == SessionParameters::Result::Applied)
        return 1;

    if (ParameterNameIs(name, L"IPHostPublic")) {
        m_szIPHostPublic = km::EncodeUtf8(value);
    } else if (ParameterNameIs(name, L"IPHostPrivate")) {
        m_szIPHostPrivate = km::EncodeUtf8(value);
    } else if (ParameterNameIs(name, L"IPClientPublic")) {
        m_szIPClientPublic = km::EncodeUtf8(value);
    } else if (ParameterNameIs(name, L"RCViewOnly")) {
        m_strRCViewOnly = text;
    } else if (ParameterNameIs(name, L"MMCid2")) {
        unsigned long long cid = 0;
        // Values from 0 to 4294967295 fit the DWORD; anything else is logged and the previous
        // value is kept.
        if (ParseUnsignedUpTo(text, 0xFFFFFFFFull, cid))
            m_nMMCid2 = static_cast<DWORD>(cid);
        else
            TK_LOG("page parameter %ls refused\n", name.c_str());
    } else if (ParameterNameIs(name, L"NEWWINDOW")) {
        m_bNewWindow = ExactFlag(text);
    } else if (ParameterNameIs(name, L"EndFullScreenUnfocused")) {
        m_bEndFullScreenUnfocused = ExactFlag(text);
    } else if (ParameterNameIs(name, L"DontReactOnDifferentMon")) {
        m_bDontReactOnDifferentMon = ExactFlag(text);
    } else if (!ParameterNameIs(name, L"COMPRESSION")) {
        return 0;
    }
    return 1;
}

bool KMRemoteControlMoz::get(const std::wstring& name, std::wstring& value)
{
    if (!ParameterNameIs(name, L"sessionid"))
        return false;
    // Copied by the stored length, so the whole id reaches the caller.
    value.assign(m_strSessionID.GetString(), static_cast<size_t>(m_strSessionID.GetLength()));
    return true;
}
