// Win32 and Windows run-time string comparisons and bounded copies. Case folding uses
// the private UTF-8 locale, so results do not depend on the host process's locale.
#pragma once

#include <wchar.h>

#include "platform/system/win_types.h"

extern "C" {
// Ordinal, case-sensitive; a null text sorts before any other (two nulls are equal).
int lstrcmpA(const char* a, const char* b);
int lstrcmpW(const wchar_t* a, const wchar_t* b);
// Lower-cased comparison; the difference of the first differing lower-cased pair.
int lstrcmpiA(const char* a, const char* b);
int lstrcmpiW(const wchar_t* a, const wchar_t* b);
// Lower-cased; when one text ends, the difference of the remaining lengths.
int _wcsicmp(const wchar_t* a, const wchar_t* b);
// At most n characters lower-cased; the difference of the last compared pair.
int _wcsnicmp(const wchar_t* a, const wchar_t* b, size_t n);
// Copies at most n - 1 units, always terminates and pads the rest of the n units with
// terminators; n below 1 writes nothing. Returns dst.
char* lstrcpynA(char* dst, const char* src, int n);
wchar_t* lstrcpynW(wchar_t* dst, const wchar_t* src, int n);
// At most count - 1 characters, always terminated: 0 when all fitted, 0x8007007A when
// cut, 0x80070057 (nothing written) for count 0 or a null pointer.
HRESULT StringCchCopy(wchar_t* dst, size_t count, const wchar_t* src);
}
