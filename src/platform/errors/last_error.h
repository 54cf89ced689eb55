// The Win32 last-error slot. It shares the thread's errno with the C library so that
// a failing libc call inside an emulated function also reaches GetLastError; bits 16..27
// tell a code stored by SetLastError (all set) from a raw errno value (all clear).
#pragma once

#include "platform/system/win_types.h"

extern "C" {
// Stores a Win32 code tagged with 0x0FFF0000; a raw errno as GetLastError returned it
// (bits 16..27 all set) is stored back as the raw number; other values unchanged.
void SetLastError(DWORD code);
// The tagged Win32 code, 0xCFFF0000 | n for a raw errno n, or the value as stored.
DWORD GetLastError(void);
}
