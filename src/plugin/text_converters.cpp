/*
 * Two of the converters wrap the platform's UTF-8 routines, whose buffers must be given back with
 * StrFree. The other two use the km UTF-8 helpers and log a count when something was replaced.
 */
#include "plugin/text_converters.h"

#include <cstdlib>
#include <cstring>

#include "base/utf8_text.h"
#include "platform/text/str_encode.h"
#include "platform/text/str_lib.h"
#include "toolkit/log.h"

std::wstring utf8char2wstring(const char* text)
{
    if (!text)
        return std::wstring();
    wchar_t* decoded = StrDecodeUTF8(text);
    std::wstring result = decoded ? decoded : L"";
    StrFree(decoded);
    return result;
}

std::wstring char2wstring(const char* text)
{
    if (!text)
        return std::wstring();
    std::wstring result = km::DecodeUtf8(text);
    // The decoder marks what was not UTF-8; a U+FFFD of the text itself is "EF BF BD".
    std::string check = km::EncodeUtf8(result);
    if (check != text)
        TK_LOG_STATIC("%zu bytes that are not UTF-8 replaced\n", std::strlen(text));
    return result;
}

std::string wchar2utf8string(const wchar_t* text)
{
    if (!text)
        return std::string();
    char* encoded = StrEncodeUTF8(text);
    std::string result = encoded ? encoded : "";
    StrFree(encoded);
    return result;
}

std::string wchar2string(const wchar_t* text)
{
    if (!text)
        return std::string();
    size_t invalid = 0;
    for (const wchar_t* c = text; *c; ++c)
        invalid += km::IsScalarValue(static_cast<char32_t>(*c)) ? 0 : 1;
    if (invalid)
        TK_LOG_STATIC("%zu characters that are not Unicode replaced\n", invalid);
    return km::EncodeUtf8(text);
}
