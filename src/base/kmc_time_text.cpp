// The time texts of CKMCTime.
#include <time.h>

#include "base/kmc_time.h"

// Reads the present moment with time() and formats it with ctime_r into a 64-byte buffer; an empty
// string comes back when ctime_r fails.
CString CKMCTime::GetDateTimeString(const wchar_t*, const wchar_t*) const
{
    const time_t now = time(nullptr);
    char text[64];
    if (!ctime_r(&now, text))
        return CString();
    return CString(text);
}

CString CKMCTime::GetLongDateTimeString() const
{
    return GetDateTimeString(L"dddd, MMMM dd, yyyy", L"HH:mm:ss");
}

CString CKMCTime::GetDateTimeString() const
{
    return GetDateTimeString(L"MM/dd/yyyy", L"HH:mm:ss");
}
