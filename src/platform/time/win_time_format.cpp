// English time and date texts in the Win32 manner (locale and picture ignored).
#include <cstdio>
#include <cstring>

#include "platform/errors/last_error.h"
#include "platform/errors/win_error_codes.h"
#include "platform/time/win_time.h"

namespace {

const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
const char* const kDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

bool OutputArgumentsValid(LPCWSTR out, int outLength)
{
    return outLength >= 0 && (outLength == 0 || out != nullptr);
}

// Copies the ASCII text out as wide text, or answers the size query.
int DeliverText(const char* text, LPWSTR out, int outLength)
{
    const int needed = static_cast<int>(std::strlen(text)) + 1;
    if (outLength == 0)
        return needed;
    if (outLength < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    for (int i = 0; i < needed; ++i)
        out[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    return needed;
}

}  // namespace

extern "C" {

int GetTimeFormatW(LCID, DWORD flags, const SYSTEMTIME* time, LPCWSTR, LPWSTR out, int outLength)
{
    if (!time || !OutputArgumentsValid(out, outLength) || time->wHour > 23 || time->wMinute > 59 ||
        time->wSecond > 59) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The 12-hour clock reads 12 at noon and at midnight.
    int hour = time->wHour;
    if (!(flags & TIME_FORCE24HOURFORMAT)) {
        hour %= 12;
        if (hour == 0)
            hour = 12;
    }
    char text[32];
    int length = std::snprintf(text, sizeof text, "%d", hour);
    if (!(flags & TIME_NOMINUTESORSECONDS)) {
        length += std::snprintf(text + length, sizeof text - length, ":%02d", time->wMinute);
        if (!(flags & TIME_NOSECONDS))
            length += std::snprintf(text + length, sizeof text - length, ":%02d", time->wSecond);
    }
    if (!(flags & TIME_NOTIMEMARKER))
        std::snprintf(text + length, sizeof text - length, " %s", time->wHour < 12 ? "AM" : "PM");
    return DeliverText(text, out, outLength);
}

int GetDateFormatW(LCID, DWORD flags, const SYSTEMTIME* date, LPCWSTR, LPWSTR out, int outLength)
{
    if (!date || !OutputArgumentsValid(out, outLength)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The round trip through a file time rolls out-of-range fields over and fills in
    // the day of the week.
    FILETIME fileTime;
    SYSTEMTIME normal;
    if (!SystemTimeToFileTime(date, &fileTime) || !FileTimeToSystemTime(&fileTime, &normal)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    char text[64];
    if (flags & DATE_LONGDATE && !(flags & DATE_SHORTDATE))
        std::snprintf(text, sizeof text, "%s, %s %02d, %04d", kDayNames[normal.wDayOfWeek],
                      kMonthNames[normal.wMonth - 1], normal.wDay, normal.wYear);
    else if (flags & DATE_YEARMONTH && !(flags & DATE_SHORTDATE))
        std::snprintf(text, sizeof text, "%s, %04d", kMonthNames[normal.wMonth - 1], normal.wYear);
    else  // DATE_SHORTDATE, and the short date also when no form is asked for.
        std::snprintf(text, sizeof text, "%d/%d/%04d", normal.wMonth, normal.wDay, normal.wYear);
    return DeliverText(text, out, outLength);
}

}  // extern "C"
