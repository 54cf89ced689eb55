/*
 * Maps Windows code-page numbers to iconv encoding names through a linear lookup, and answers
 * every language query with the fixed value 1033.
 */
#include "platform/text/code_page.h"

// The initialiser count must match kCodePageCount: more will not compile, and fewer leaves
// zero-filled rows.
const CodePageName kCodePageTable[kCodePageCount] = {
    {65000, "UTF-7"},        {65001, "UTF-8"},        {20127, "US-ASCII"},     {28591, "ISO-8859-1"},
    {28592, "ISO-8859-2"},   {28593, "ISO-8859-3"},   {28594, "ISO-8859-4"},   {28595, "ISO-8859-5"},
    {28596, "ISO-8859-6"},   {28597, "ISO-8859-7"},   {28598, "ISO-8859-8"},   {28599, "ISO-8859-9"},
    {28605, "ISO-8859-15"},  {50221, "ISO-2022-JP"},  {50225, "ISO-2022-KR"},  {1200, "UCS-2LE"},
    {20866, "KOI8-R"},       {51932, "EUC-JP"},       {51949, "EUC-KR"},       {1250, "WINDOWS-1250"},
    {1251, "WINDOWS-1251"},  {1252, "WINDOWS-1252"},  {1253, "WINDOWS-1253"},  {1254, "WINDOWS-1254"},
    {1255, "WINDOWS-1255"},  {1256, "WINDOWS-1256"},  {1257, "WINDOWS-1257"},  {1258, "WINDOWS-1258"},
    {10002, "BIG5"},         {932, "SHIFT_JIS"},
};

// Returns the first matching row: 65001 gives 1 and 932 gives 29. A number not in the table gives
// -1.
int FindCodePageRow(UINT codePage)
{
    for (int row = 0; row < kCodePageCount; ++row) {
        if (kCodePageTable[row].codePage == codePage)
            return row;
    }
    return -1;
}

LANGID GetSystemDefaultLangID() { return 1033; }
LANGID GetUserDefaultLangID() { return 1033; }
LCID GetSystemDefaultLCID() { return 1033; }
LCID GetUserDefaultLCID() { return 1033; }
