#include "base/cstringa.h"

#include <cstdarg>
#include <cstdio>

#include "platform/text/utf8_locale.h"

CStringA::~CStringA()
{
    delete[] m_psz;
}

int CStringA::Format(const char* format, ...)
{
    // The new text is made before the old one goes: an argument may be the old text.
    char* text = new char[kTextSize];
    text[0] = 0;
    int result = -1;
    if (format) {
        va_list args;
        va_start(args, format);
        {
            const ScopedUtf8Locale utf8;
            result = vsnprintf(text, kTextSize, format, args);
        }
        va_end(args);
        if (result < 0)
            text[0] = 0;
    }
    delete[] m_psz;
    m_psz = text;
    return result;
}
