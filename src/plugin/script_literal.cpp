/*
 * Builds javascript: addresses by escaping each text character by character into ASCII, so nothing
 * a text holds can close the literal or change the address. WindowOpenScript joins three escaped
 * texts into one window.open call.
 */
#include "plugin/script_literal.h"

#include <cstdint>
#include <cstdio>

namespace {

void AppendUnitEscape(std::string& out, uint32_t unit)
{
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(unit & 0xFFFF));
    out += escape;
}

bool PassesAsItIs(wchar_t c)
{
    switch (c) {
    case L'\\':
    case L'\'':
    case L'"':
    case L'<':
    case L'>':
    case L'%':
        return false;
    default:
        // Only printable ASCII passes, so control characters, DEL and everything above it, U+2028
        // and U+2029 included, are escaped.
        return c >= 0x20 && c < 0x7F;
    }
}

}  // namespace

std::string EscapeScriptStringLiteral(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (PassesAsItIs(c)) {
            out += static_cast<char>(c);
            continue;
        }
        const auto value = static_cast<uint32_t>(c);
        if (value > 0xFFFF && value <= 0x10FFFF) {
            AppendUnitEscape(out, 0xD800 + ((value - 0x10000) >> 10));
            AppendUnitEscape(out, 0xDC00 + ((value - 0x10000) & 0x3FF));
        } else if (value > 0x10FFFF) {
            AppendUnitEscape(out, 0xFFFD);  // no character: the replacement character
        } else {
            AppendUnitEscape(out, value);
        }
    }
    return out;
}

std::string WindowOpenScript(std::wstring_view url, std::wstring_view target, std::wstring_view features)
{
    return "javascript:window.open('" + EscapeScriptStringLiteral(url) + "','" + EscapeScriptStringLiteral(target) +
           "','" + EscapeScriptStringLiteral(features) + "')";
}
