// Helpers of the Str* library tests: the text of a string the library allocated,
// taken over and freed ("<null>" for a null result, so a failure reads plainly).
#pragma once

#include <string>

#include "platform/text/str_lib.h"

inline std::wstring W(wchar_t* owned)
{
    std::wstring text = owned ? owned : L"<null>";
    StrFree(owned);
    return text;
}

inline std::string N(char* owned)
{
    std::string text = owned ? owned : "<null>";
    StrFree(owned);
    return text;
}
