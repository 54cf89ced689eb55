// Texts for last-error values.
#pragma once

#include "platform/system/win_types.h"

// The text of any value GetLastError returns, followed by " (code)": a tagged C library
// error (bits 16..27 set) gives the C library's text, a Win32 code its table text, any
// other code "[no error description found]". The code is decimal below 0x1000000, else
// "0x" and lowercase hexadecimal. The text lives in a buffer of the calling thread and
// stays valid until that thread calls again. The last error is left unchanged.
wchar_t* ResolveError(DWORD code);
