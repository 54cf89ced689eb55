/*
 * Validates an address before navigation. Every character is checked for control codes and for
 * being a Unicode scalar value, then outer blanks are refused and SchemeRefusal judges the scheme.
 * Inner blanks become %20, and the UTF-8 length of the result is capped. The first failing check
 * supplies the refusal phrase and leaves the address empty; on success refusal stays null.
 */
#include "plugin/navigation_check.h"

#include <cwchar>

#include "base/utf8_text.h"

namespace {

bool IsControl(wchar_t c)
{
    // Covers the C0 controls, DEL and the C1 range 0x80-0x9F, so tab and newline are refused too.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool IsAsciiLetter(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

bool IsSchemeCharacter(wchar_t c)
{
    return IsAsciiLetter(c) || (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.';
}

// lower must already be in lower case; only text is folded, so "HTTPS" matches L"https".
bool EqualsIgnoringAsciiCase(std::wstring_view text, std::wstring_view lower)
{
    if (text.size() != lower.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != lower[i])
            return false;
    }
    return true;
}

// Null when the address names no scheme or http(s) with a host; else the refusal.
// A colon before the first "/", "?" or "#" makes the text before it a scheme (a
// relative reference cannot hold one there), so "JavaScript:x" and "a b:c" are refused.
const char* SchemeRefusal(std::wstring_view address)
{
    // The search stops at the first delimiter, so "/a:b" and "a?x:y" count as having no scheme.
    const size_t end = address.find_first_of(L":/?#\\");
    if (end == std::wstring_view::npos || address[end] != L':')
        return nullptr;
    const std::wstring_view scheme = address.substr(0, end);
    if (scheme.empty() || !IsAsciiLetter(scheme[0]))
        return "the address starts with a colon or a name that is no scheme";
    for (wchar_t c : scheme) {
        if (!IsSchemeCharacter(c))
            return "the address starts with a name that is no scheme";
    }
    if (!EqualsIgnoringAsciiCase(scheme, L"http") && !EqualsIgnoringAsciiCase(scheme, L"https"))
        return "the address's scheme is not http or https";
    const std::wstring_view rest = address.substr(end + 1);
    if (rest.size() < 3 || rest.substr(0, 2) != L"//" || rest[2] == L'/' || rest[2] == L'?' || rest[2] == L'#')
        return "the http or https address names no host";
    return nullptr;
}

NavigationCheck Refused(const char* reason)
{
    NavigationCheck check;
    check.refusal = reason;
    return check;
}

}  // namespace

NavigationCheck CheckNavigationAddress(const wchar_t* address)
{
    if (!address || !*address)
        return Refused("the address is empty");
    const std::wstring_view text(address);
    for (wchar_t c : text) {
        if (IsControl(c))
            return Refused("the address holds a control character");
        if (!km::IsScalarValue(static_cast<char32_t>(c)))
            return Refused("the address holds a character that is no Unicode scalar value");
    }
    if (text.front() == L' ' || text.back() == L' ')
        return Refused("the address starts or ends with a blank");
    if (const char* refusal = SchemeRefusal(text))
        return Refused(refusal);

    NavigationCheck check;
    check.address.reserve(text.size());
    for (wchar_t c : text) {
        if (c == L' ')
            check.address += L"%20";
        else
            check.address += c;
    }
    // The length is measured after encoding: an 8191-byte address holding one blank grows to 8193
    // bytes and is refused.
    if (km::EncodeUtf8(check.address).size() > kMaxNavigationAddressBytes)
        return Refused("the address is longer than 8 KiB");
    return check;
}
