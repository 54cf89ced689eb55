#include "transport/page_param_checks.h"

#include <cwchar>

bool HasControlCharacters(const wchar_t* text)
{
    for (const wchar_t* p = text; p && *p; ++p) {
        if (*p < 0x20 || *p == 0x7F)
            return true;
    }
    return false;
}

bool IsAcceptableHostName(const wchar_t* text)
{
    if (!text)
        return true;
    if (text[0] == L'\\' && text[1] == L'\\')
        text += 2;
    size_t length = 0;
    for (const wchar_t* p = text; *p; ++p, ++length) {
        const wchar_t c = *p;
        const bool allowed = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                             c == L'.' || c == L'-';
        if (!allowed || length >= kMaxHostNameBytes)
            return false;
    }
    return true;
}
