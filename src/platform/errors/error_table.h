// The texts of Win32 error codes.
#pragma once

#include "platform/system/win_types.h"

// One row of a code table: code and text; a table ends with a null text.
struct ErrorTextRow {
    DWORD code;
    const wchar_t* text;
};

// One entry of the language list; the list ends with an entry whose table is null.
struct ErrorLanguage {
    WORD langId;
    const ErrorTextRow* table;
};

extern const ErrorLanguage kErrorLanguages[];

// The text of code in the language langId (the first language when there is no table
// for langId), or null when the table has no row for the code.
const wchar_t* GetWinErrorMessage(WORD langId, DWORD code);
