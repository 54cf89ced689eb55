// Win32 thread-local storage over POSIX keys, and Sleep.
#pragma once

#include "platform/system/win_types.h"

// A new key (no destructor); 0xFFFFFFFF with error 259 when the system has no more
// keys, with error 8 when out of memory.
DWORD TlsAlloc();
// Error 87 and 0 for an invalid index.
BOOL TlsFree(DWORD index);
// Sets the last error to 0, then gives the caller's value (null when never set).
LPVOID TlsGetValue(DWORD index);
// Error 8 (out of memory) or 87 (invalid index) and 0; else 1.
BOOL TlsSetValue(DWORD index, LPVOID value);

// Suspends the caller for ms milliseconds on the monotonic clock; a thread may be
// terminated while it sleeps.
void Sleep(DWORD ms);
