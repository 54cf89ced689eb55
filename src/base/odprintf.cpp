// odprintf: one formatted line to the debug output.
#include <cstdarg>
#include <cstring>
#include <cwchar>

#include "base/logger/logger.h"
#include "platform/system/debug_output.h"
#include "platform/text/str_lib.h"

namespace {

// Characters dropped from the end of the formatted text, so a format that ends in "\n" still
// yields a single line end.
template <typename Char>
bool IsTrailingSpace(Char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Formats into a new string, trims trailing whitespace in place and appends lineEnd before output.
// Returns -1 only when formatting fails, otherwise 0, even when appending fails and nothing is
// written.
template <typename Char>
int DebugLine(const Char* format, va_list arguments, const Char* lineEnd, void (*output)(const Char*))
{
    Char* text = StrFormatNewVA(format, arguments);
    // A format that cannot be filled measures as -1.
    if (!text)
        return -1;
    size_t end = StrLen(text);
    // Example: "done \r\n" trims to "done" and then becomes "done\r\n"; an all-blank text becomes
    // just the line end.
    while (end > 0 && IsTrailingSpace(text[end - 1]))
        --end;
    text[end] = 0;
    text = StrAdd(text, lineEnd);
    if (text)
        output(text);
    StrFree(text);
    return 0;
}

void OutputNarrow(const char* text)
{
    OutputDebugStringA(text);
}

void OutputWide(const wchar_t* text)
{
    OutputDebugStringW(text);
}

}  // namespace

// va_start and va_end bracket the one use of the argument list in DebugLine.
int odprintf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int result = DebugLine(format, arguments, "\r\n", OutputNarrow);
    va_end(arguments);
    return result;
}

int odprintf(const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int result = DebugLine(format, arguments, L"\r\n", OutputWide);
    va_end(arguments);
    return result;
}
