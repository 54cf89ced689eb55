/*
 * Converts between UTF-8 and wide text with two code-page calls. The first call gets the needed
 * size, and the second fills a buffer of that size, which is then trimmed to what was written.
 * Empty input succeeds with empty output.
 */
#include "wide_text.h"

#include <climits>

#include "platform/text/code_page.h"
#include "platform/errors/error_text.h"
#include "platform/errors/last_error.h"

bool WideToUtf8(std::wstring_view wide, std::string& utf8)
{
    utf8.clear();
    if (wide.empty())
        return true;
    // The length is passed as an int, and each wide character can take up to four UTF-8 bytes, so
    // this cap keeps the needed size within an int as well.
    if (wide.size() > INT_MAX / 4)
        return false;
    const int length = static_cast<int>(wide.size());
    const int needed = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return false;
    utf8.resize(static_cast<size_t>(needed));
    const int written = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), needed, nullptr, nullptr);
    // If the second call fails, the output is emptied instead of keeping the uninitialised bytes
    // from the resize.
    utf8.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return written > 0;
}

bool Utf8ToWide(std::string_view utf8, std::wstring& wide)
{
    wide.clear();
    if (utf8.empty())
        return true;
    if (utf8.size() > INT_MAX)
        return false;
    const int length = static_cast<int>(utf8.size());
    const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    if (needed <= 0)
        return false;
    wide.resize(static_cast<size_t>(needed));
    const int written = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), needed);
    wide.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return written > 0;
}

std::string LastErrorText()
{
    const wchar_t* text = ResolveError(GetLastError());
    std::string utf8;
    // The error texts are plain characters, so this cannot fail.
    WideToUtf8(text, utf8);
    return utf8;
}
