// The page's connection parameters and their conversions.
#include <cwchar>

#include "base/utf8_text.h"
#include "platform/text/number_text.h"
#include "platform/text/string_compare.h"
#include "transport/kmc_context.h"
#include "transport/page_param_checks.h"

namespace {

// Parameter names match without regard to case, so "SSLOK" and "sslok" pick the same branch.
bool NameIs(const wchar_t* name, const wchar_t* expected)
{
    return _wcsicmp(name, expected) == 0;
}

// Any integer other than 0 counts as on: "2" gives 1, while "", "0" and text that `_wtoi` cannot
// read give 0.
int Flag(const wchar_t* value)
{
    return _wtoi(value) != 0 ? 1 : 0;
}

// MMPortMin and MMPortMax after one of them changed: a range that is empty (both set,
// the lowest above the highest) names no port at all, so both become unset.
bool KeepPortRange(int& lowest, int& highest)
{
    // A 0 at either end means that end is unset, so the range is kept. Example: MMPortMax 4000,
    // then MMPortMin 5000 makes 5000 > 4000, so both become 0 and the caller reports Refused.
    if (lowest == 0 || highest == 0 || lowest <= highest)
        return true;
    lowest = 0;
    highest = 0;
    return false;
}

}  // namespace

CKMContext::ParamResult CKMContext::SetParameter(const wchar_t* name, const wchar_t* value)
{
    // A null name matches nothing. A null value is read as empty, so later checks never see null.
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
        // `SetKMCert` also recomputes `m_strKMCertDigest` from the new text.
        SetKMCert(value);
    } else if (NameIs(name, L"cacert")) {
        m_strCACert = value;
    } else if (NameIs(name, L"RAWSSL")) {
        m_bRawSSL = Flag(value);
    } else if (NameIs(name, L"NATUDP")) {
        m_bNatUdp = Flag(value);
    } else if (NameIs(name, L"NATUDPTAKEOVER")) {
        m_nTakeoverLevel = SaturatedInt(value);
    } else if (NameIs(name, L"MMHost")) {
        if (!IsAcceptableHostName(value))
            return ParamResult::Refused;
        m_szMMHost = km::EncodeUtf8(value);
    } else if (NameIs(name, L"MMPort")) {
        if (!ParsePortParameter(value, m_nMMPort))
            return ParamResult::Refused;
    } else if (NameIs(name, L"MMTimeo")) {
        m_nMMTimeout = SaturatedInt(value);
    } else if (NameIs(name, L"MMSid")) {
        if (HasControlCharacters(value))
            return ParamResult::Refused;
        m_strMMSid = value;
    } else if (NameIs(name, L"MMCid")) {
        // A number (at most 32 bits) is all that can reach the protocol lines.
        unsigned long long cid = 0;
        if (!ParseUnsignedUpTo(value, 0xFFFFFFFFull, cid))
            return ParamResult::Refused;
        m_nMMCid = static_cast<DWORD>(cid);
    } else if (NameIs(name, L"MMPortMin") || NameIs(name, L"MMPortMax")) {
        // The reference picks the member by name, so one parse and range check serve both
        // parameters.
        int& port = NameIs(name, L"MMPortMin") ? m_nMMPortMin : m_nMMPortMax;
        // The `||` runs `KeepPortRange` only after the new value has parsed and been stored, so a
        // refused range has already cleared both ends.
        if (!ParsePortParameter(value, port) || !KeepPortRange(m_nMMPortMin, m_nMMPortMax))
            return ParamResult::Refused;
    } else if (NameIs(name, L"Lang")) {
        // The "en" test is exact and case-sensitive, unlike the names; "en" is stored as an empty
        // string.
        m_strLang = std::wcscmp(value, L"en") == 0 ? L"" : value;
    } else if (NameIs(name, L"Brand")) {
        m_bBrandZVR = std::wcscmp(value, L"ZVR") == 0 ? 1 : 0;
        // "ZVR" sets the flag and is also kept as the brand text; only "KM" becomes empty.
        m_strBrand = std::wcscmp(value, L"KM") == 0 ? L"" : value;
    } else if (NameIs(name, L"BrandSubType")) {
        m_nBrandSubType = SaturatedInt(value);
    } else if (NameIs(name, L"PRODUCTNAME") || NameIs(name, L"bugPRODUCTNAME")) {
        m_strProductName = value;
    } else if (NameIs(name, L"http.host") || NameIs(name, L"bughost")) {
        if (!IsAcceptableHostName(value))
            return ParamResult::Refused;
        m_szHost = km::EncodeUtf8(value);
    } else if (NameIs(name, L"http.port") || NameIs(name, L"bugport")) {
        // 0 (or empty) asks for the page's own port; anything past 65535 is no port.
        unsigned long long port = 0;
        // An empty value skips parsing and stores 0. "70000" exceeds 65535 and is refused, leaving
        // `m_nPort` unchanged.
        if (*value && !ParseUnsignedUpTo(value, 65535, port))
            return ParamResult::Refused;
        m_nPort = static_cast<DWORD>(port);
    } else if (NameIs(name, L"SoundAutoStart")) {
        m_bSoundAutoStart = Flag(value);
    } else {
        return ParamResult::Unknown;
    }
    // Reached only by branches that stored their value.
    return ParamResult::Applied;
}
