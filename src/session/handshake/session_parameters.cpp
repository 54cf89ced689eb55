/*
 * Fills SessionParameters from named page parameters: Apply matches the name without regard to
 * case through NameIs and converts the text by the field's rule, while SetNetSpeed keeps
 * NETSPEED's text and derives the link mode.
 */
#include "session/handshake/session_parameters.h"

#include "platform/text/number_text.h"
#include "platform/text/string_compare.h"

namespace {

bool NameIs(const wchar_t* name, const wchar_t* expected)
{
    return _wcsicmp(name, expected) == 0;
}

// Only text reading as exactly 1 gives 1: "2" and "-1" give 0, unlike the plain _wtoi fields,
// which keep any number.
int ExactFlag(const wchar_t* value)
{
    return _wtoi(value) == 1 ? 1 : 0;
}

}  // namespace

void SessionParameters::SetNetSpeed(const CString& text)
{
    m_strNetSpeed = text;
    m_nLinkMode = 0;
    if (text.IsEmpty())
        return;
    // _wtoi reads a leading number, so "2x" counts as 2 and non-empty text with no number as 0:
    // "abc" selects the slow link (2).
    const int speed = _wtoi(text);
    if (speed >= 0 && speed <= 2)
        m_nLinkMode = 2;
    else if (speed == 3)
        m_nLinkMode = 1;
}

SessionParameters::Result SessionParameters::Apply(const wchar_t* name, const wchar_t* value)
{
    if (!name)
        return Result::Unknown;
    // A missing value is treated as empty text, so every branch can read *value.
    if (!value)
        value = L"";
    if (NameIs(name, L"commv")) {
        m_nCommV = _wtoi(value);
    } else if (NameIs(name, L"msgversion")) {
        m_strMsgVersion = value;
    } else if (NameIs(name, L"supportsoptions")) {
        m_nSupportsOptions = _wtoi(value);
    } else if (NameIs(name, L"COPYRIGHT")) {
        m_strCopyright = value;
    } else if (NameIs(name, L"NETSPEED")) {
        SetNetSpeed(value);
    } else if (NameIs(name, L"QUALITYCTRL")) {
        m_strQualityCtrl = value;
        m_nQualityMode = 0;
        const int quality = _wtoi(value);
        // Empty text keeps mode 0; "3" gives 3, while "4" or "-1" fall back to 0, so dial-up (4)
        // never comes from here.
        if (*value && quality >= 0 && quality <= 3)
            m_nQualityMode = quality;
    } else if (NameIs(name, L"SCREENRES")) {
        m_strScreenRes = value;
    } else if (NameIs(name, L"SCREENBITS")) {
        m_strScreenBits = value;
    } else if (NameIs(name, L"DORAVIVCONNDLGAUTOCLOSE")) {
        m_nConnDlgAutoClose = _wtoi(value);
    } else if (NameIs(name, L"FULLSCREENPOPUP")) {
        // Only non-empty text reading as 0, such as "0" or "abc", gives 0; empty text or any other
        // number gives 1.
        m_bFullScreenPopup = *value && _wtoi(value) == 0 ? 0 : 1;
    } else if (NameIs(name, L"printing")) {
        m_nPrinting = _wtoi(value);
    } else if (NameIs(name, L"machine")) {
        m_strMachine = value;
    } else if (NameIs(name, L"is9x")) {
        m_nIs9x = _wtoi(value);
    } else if (NameIs(name, L"autopan")) {
        m_nAutoPan = _wtoi(value);
    } else if (NameIs(name, L"FxferEnabled")) {
        m_bFxferEnabled = ExactFlag(value);
    } else if (NameIs(name, L"TrackClientFocus")) {
        m_bInactiveGrey = ExactFlag(value);
    } else {
        return Result::Unknown;
    }
    return Result::Applied;
}
