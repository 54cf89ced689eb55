// Code-page conversion between wide text (UTF-32, the iconv encoding "UCS-4LE") and the
// byte encodings named by Windows code-page numbers, and the language queries.
#pragma once

#include "platform/system/win_types.h"

typedef WORD LANGID;
typedef DWORD LCID;

#ifndef CP_UTF7
#define CP_UTF7 65000
#endif
#ifndef CP_UTF8
#define CP_UTF8 65001
#endif

// One row of the code-page table: the Windows number and the iconv name.
struct CodePageName {
    UINT codePage;
    const char* iconvName;
};

inline constexpr int kCodePageCount = 30;
extern const CodePageName kCodePageTable[kCodePageCount];

// The table row of a code page, or -1 when the table has none.
int FindCodePageRow(UINT codePage);

// wideLength < 0 converts the text with its terminator; outSize 0 measures. Returns the
// bytes written (or needed), or 0 with the last error 87 (bad argument, unknown code
// page, text the code page cannot hold) or 122 (output buffer too small). flags,
// defaultChar and usedDefault are ignored.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideText, int wideLength, LPSTR out, int outSize,
                        LPCSTR defaultChar, LPBOOL usedDefault);

// The same in the other direction; lengths and the result count wide characters.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR wideOut, int wideOutSize);

// All four answer 1033 (English, United States).
LANGID GetSystemDefaultLangID();
LANGID GetUserDefaultLangID();
LCID GetSystemDefaultLCID();
LCID GetUserDefaultLCID();
