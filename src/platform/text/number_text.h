// The Windows run-time's integer/text conversions. Digits above 9 are lower-case
// letters; bases outside 2..36 give an empty text. A null buffer receives nothing.
// Buffers must hold the longest result (65 units for 64 bits in base 2).
#pragma once

#include <wchar.h>

#include "platform/system/win_types.h"

extern "C" {
// Signed forms: a minus sign only in base 10; other bases convert the bits unsigned.
char* _itoa(int value, char* buffer, int base);
char* _ltoa(LONG value, char* buffer, int base);
wchar_t* _itow(int value, wchar_t* buffer, int base);
wchar_t* _ltow(LONG value, wchar_t* buffer, int base);
char* _ultoa(ULONG value, char* buffer, int base);
wchar_t* _ultow(ULONG value, wchar_t* buffer, int base);
char* _i64toa(LONGLONG value, char* buffer, int base);
wchar_t* _i64tow(LONGLONG value, wchar_t* buffer, int base);
wchar_t* _ui64tow(ULONGLONG value, wchar_t* buffer, int base);

// Leading white space, one optional sign, decimal digits; wraps without overflow
// check; no digits (or a null text) gives 0.
LONG _wtol(const wchar_t* text);
int _wtoi(const wchar_t* text);
LONGLONG _wtoi64(const wchar_t* text);
LONGLONG _atoi64(const char* text);
ULONGLONG _wcstoui64(const wchar_t* text, wchar_t** end, int base);
}
