// The page's connection parameters and their conversions.
#include <cwchar>

#include "base/utf8_text.h"
#include "platform/text/number_text.h"
#include "platform/text/string_compare.h"
#include "transport/kmc_context.h"
#include "transport/page_param_checks.h"

namespace {

bool NameIs(const wchar_t* name, const wchar_t* expected)
{
    return _wcsicmp(name, expected) == 0;
}

int Flag(const wchar_t* value)
{
    return _wtoi(value) != 0 ? 1 : 0;
}

// An unsigned decimal number up to max; false for anything else.
bool ParseUnsigned(const wchar_t* value, unsigned long long max, unsigned long long& result)
{
    while (*value == L' ' || *value == L'\t')
        ++value;
    if (*value < L'0' || *value > L'9')
        return false;
    unsigned long long number = 0;
    for (; *value >= L'0' && *value <= L'9'; ++value) {
        number = number * 10 + static_cast<unsigned long long>(*value - L'0');
        if (number > max)
            return false;
    }
    if (*value != 0)
        return false;
    result = number;
    return true;
}

}  // namespace

CKMContext::ParamResult CKMContext::SetParameter(const wchar_t* name, const wchar_t* value)
{
    if (!name)
        return ParamResult::Unknown;
    if (!value)
        value = L"";

    if (NameIs(name, L"SessionID")) {
        if (HasControlCharacters(value))
            return ParamResult::Refused;
        m_strSessionID = value;
    } else if (NameIs(name, L"sslok")) {
        m_bSSL = Flag(value);
    } else if (NameIs(name, L"kmcert")) {
        SetKMCert(value);
    } else if (NameIs(name, L"cacert")) {
        m_strCACert = value;
    } else if (NameIs(name, L"RAWSSL")) {
        m_bRawSSL = Flag(value);
    } else if (NameIs(name, L"NATUDP")) {
        m_bNatUdp = Flag(value);
    } else if (NameIs(name, L"NATUDPTAKEOVER")) {
        m_nTakeoverLevel = _wtoi(value);
    } else if (NameIs(name, L"MMHost")) {
        if (!IsAcceptableHostName(value))
            return ParamResult::Refused;
        m_szMMHost = km::EncodeUtf8(value);
    } else if (NameIs(name, L"MMPort")) {
        m_nMMPort = _wtoi(value);
    } else if (NameIs(name, L"MMTimeo")) {
        m_nMMTimeout = _wtoi(value);
    } else if (NameIs(name, L"MMSid")) {
        if (HasControlCharacters(value))
            return ParamResult::Refused;
        m_strMMSid = value;
    } else if (NameIs(name, L"MMCid")) {
        // A number (at most 32 bits) is all that can reach the protocol lines.
        unsigned long long cid = 0;
        if (!ParseUnsigned(value, 0xFFFFFFFFull, cid))
            return ParamResult::Refused;
        m_nMMCid = static_cast<DWORD>(cid);
    } else if (NameIs(name, L"MMPortMin")) {
        m_nMMPortMin = _wtoi(value);
    } else if (NameIs(name, L"MMPortMax")) {
        m_nMMPortMax = _wtoi(value);
    } else if (NameIs(name, L"Lang")) {
        m_strLang = std::wcscmp(value, L"en") == 0 ? L"" : value;
    } else if (NameIs(name, L"Brand")) {
        m_bBrandZVR = std::wcscmp(value, L"ZVR") == 0 ? 1 : 0;
        m_strBrand = std::wcscmp(value, L"KM") == 0 ? L"" : value;
    } else if (NameIs(name, L"BrandSubType")) {
        m_nBrandSubType = _wtoi(value);
    } else if (NameIs(name, L"PRODUCTNAME") || NameIs(name, L"bugPRODUCTNAME")) {
        m_strProductName = value;
    } else if (NameIs(name, L"http.host") || NameIs(name, L"bughost")) {
        if (!IsAcceptableHostName(value))
            return ParamResult::Refused;
        m_szHost = km::EncodeUtf8(value);
    } else if (NameIs(name, L"http.port") || NameIs(name, L"bugport")) {
        // 0 (or empty) asks for the page's own port; anything past 65535 is no port.
        unsigned long long port = 0;
        if (*value && !ParseUnsigned(value, 65535, port))
            return ParamResult::Refused;
        m_nPort = static_cast<DWORD>(port);
    } else if (NameIs(name, L"SoundAutoStart")) {
        m_bSoundAutoStart = Flag(value);
    } else {
        return ParamResult::Unknown;
    }
    return ParamResult::Applied;
}
