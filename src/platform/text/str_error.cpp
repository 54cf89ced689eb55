// Str library: texts of last-error values.
#include "platform/errors/error_text.h"
#include "platform/errors/last_error.h"
#include "platform/text/str_lib.h"

const wchar_t* StrError(DWORD code)
{
    return ResolveError(code);
}

const wchar_t* StrLastError()
{
    // Building the text may call into the C library, which can touch errno (the slot).
    DWORD code = GetLastError();
    const wchar_t* text = ResolveError(code);
    SetLastError(code);
    return text;
}
