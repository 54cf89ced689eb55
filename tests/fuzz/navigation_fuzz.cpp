// libFuzzer target: arbitrary bytes as an address the browser is asked to open (a host's
// redirect, a page's parameter) and as a required version. An address the navigation
// check takes names no scheme but http or https and holds no control character or
// blank, and the script built from it is ASCII in which nothing leaves the string
// literals; a version parses or not. Anything else traps.
#include <cstddef>
#include <cstdint>
#include <string>

#include "plugin/navigation_check.h"
#include "plugin/script_literal.h"
#include "plugin/text_converters.h"
#include "plugin/version/version_number.h"

namespace {

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// The literal's inside: ASCII, no quote, "<", ">" or "%", and a backslash only as the
// start of a \uXXXX escape.
void RequireSealedLiteral(const std::string& literal)
{
    for (size_t i = 0; i < literal.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(literal[i]);
        Require(c >= 0x20 && c < 0x7F && c != '\'' && c != '"' && c != '<' && c != '>' && c != '%');
        if (c == '\\')
            Require(i + 5 < literal.size() && literal[i + 1] == 'u');
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::wstring text = utf8char2wstring(bytes.c_str());
    ParseVersionNumber(text);

    RequireSealedLiteral(EscapeScriptStringLiteral(text));
    const NavigationCheck check = CheckNavigationAddress(text.c_str());
    if (!check.accepted())
        return 0;
    for (wchar_t c : check.address)
        Require(c > 0x20 && c != 0x7F && !(c >= 0x80 && c <= 0x9F));
    const size_t colon = check.address.find(L':');
    const size_t end = check.address.find_first_of(L"/?#\\");
    if (colon != std::wstring::npos && (end == std::wstring::npos || colon < end)) {
        std::wstring scheme = check.address.substr(0, colon);
        for (wchar_t& c : scheme)
            c = static_cast<wchar_t>(c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c);
        Require(scheme == L"http" || scheme == L"https");
    }
    const std::string script = WindowOpenScript(check.address, L"_blank", L"");
    const std::string prefix = "javascript:window.open('";
    const std::string suffix = "','_blank','')";
    Require(script.compare(0, prefix.size(), prefix) == 0 && script.size() >= prefix.size() + suffix.size() &&
            script.compare(script.size() - suffix.size(), suffix.size(), suffix) == 0);
    RequireSealedLiteral(script.substr(prefix.size(), script.size() - prefix.size() - suffix.size()));
    return 0;
}
