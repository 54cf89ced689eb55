// Broken-down times, local time and file-time conversions. Only reentrant C library
// calls are used, and the process's time zone (TZ) is read, never changed.
#include "platform/time/win_time.h"

#include <cerrno>
#include <cstdint>

#include "platform/errors/last_error.h"
#include "platform/errors/win_error_codes.h"

namespace {

// tm counts years from 1900 and months from 0, while SYSTEMTIME holds the calendar year and months
// from 1, so tm_year 124 and tm_mon 2 become wYear 2024 and wMonth 3; milliseconds come separately
// because tm holds whole seconds.
void TmToSystemTime(const tm& fields, WORD milliseconds, SYSTEMTIME* out)
{
    out->wYear = static_cast<WORD>(fields.tm_year + 1900);
    out->wMonth = static_cast<WORD>(fields.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(fields.tm_wday);
    out->wDay = static_cast<WORD>(fields.tm_mday);
    out->wHour = static_cast<WORD>(fields.tm_hour);
    out->wMinute = static_cast<WORD>(fields.tm_min);
    out->wSecond = static_cast<WORD>(fields.tm_sec);
    out->wMilliseconds = milliseconds;
}

tm SystemTimeToTm(const SYSTEMTIME& in)
{
    tm fields{};
    fields.tm_year = static_cast<int>(in.wYear) - 1900;
    fields.tm_mon = static_cast<int>(in.wMonth) - 1;
    fields.tm_mday = in.wDay;
    fields.tm_hour = in.wHour;
    fields.tm_min = in.wMinute;
    fields.tm_sec = in.wSecond;
    // -1 lets mktime decide daylight saving itself; SystemTimeToFileTime replaces it with 0 before
    // calling timegm.
    fields.tm_isdst = -1;
    return fields;
}

timespec WallClockNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

LONGLONG OffsetNowInFileTimeUnits()
{
    // The offset at the present wall-clock second, scaled to 100 ns units: 3600 s gives
    // 36,000,000,000.
    return static_cast<LONGLONG>(LocalUtcOffsetSeconds(WallClockNow().tv_sec)) *
           static_cast<LONGLONG>(kFileTimeUnitsPerSecond);
}

// A stamp plus (offset at that time - offset now). Wrapping arithmetic: a stamp from
// a file system may be any 64-bit value.
time_t ShiftedByDaylightDifference(time_t stamp)
{
    // A summer stamp (offset 7200) converted in winter (offset 3600) gains 3600 s; within one
    // season the two offsets cancel.
    const ULONGLONG shifted = static_cast<ULONGLONG>(stamp) +
                              static_cast<ULONGLONG>(static_cast<LONGLONG>(LocalUtcOffsetSeconds(stamp))) -
                              static_cast<ULONGLONG>(static_cast<LONGLONG>(LocalUtcOffsetSeconds(WallClockNow().tv_sec)));
    return static_cast<time_t>(shifted);
}

}  // namespace

long LocalUtcOffsetSeconds(time_t when)
{
    tm local{};
    // When localtime_r cannot break the instant down, the offset is taken as 0, that is, UTC.
    if (!localtime_r(&when, &local))
        return 0;
    return local.tm_gmtoff;
}

bool FileTimeToLocalSystemTime(const FILETIME* fileTime, SYSTEMTIME* localTime)
{
    if (!fileTime || !localTime)
        return false;
    const ULONGLONG value = FileTimeToValue(*fileTime);
    const time_t seconds = WindowsTimeToUnix(value);
    tm local{};
    if (!localtime_r(&seconds, &local))
        return false;
    // value / 10000 is whole milliseconds, and % 1000 keeps those below the second that
    // localtime_r receives.
    TmToSystemTime(local, static_cast<WORD>((value / 10000u) % 1000u), localTime);
    return true;
}

extern "C" {

void GetLocalTime(SYSTEMTIME* localTime)
{
    if (!localTime)
        return;
    const timespec now = WallClockNow();
    tm local{};
    localtime_r(&now.tv_sec, &local);
    TmToSystemTime(local, static_cast<WORD>(now.tv_nsec / 1000000), localTime);
}

void GetSystemTime(SYSTEMTIME* systemTime)
{
    if (!systemTime)
        return;
    const timespec now = WallClockNow();
    tm utc{};
    gmtime_r(&now.tv_sec, &utc);
    TmToSystemTime(utc, static_cast<WORD>(now.tv_nsec / 1000000), systemTime);
}

BOOL SetLocalTime(const SYSTEMTIME* localTime)
{
    // Only ranges are checked here; a day past the month's end, such as 31 April, passes, and
    // mktime rolls it into the next month.
    if (!localTime || localTime->wMonth < 1 || localTime->wMonth > 12 || localTime->wDay < 1 ||
        localTime->wDay > 31 || localTime->wHour > 23 || localTime->wMinute > 59 ||
        localTime->wSecond > 59 || localTime->wMilliseconds > 999) {
        SetLastError(ERROR_BAD_ARGUMENTS);
        return FALSE;
    }
    // The fields are local time; mktime reads them in the process's zone.
    tm fields = SystemTimeToTm(*localTime);
    // mktime returns -1 for one valid instant as well (one second before 1970), so errno, cleared
    // first, tells a real failure from that value.
    errno = 0;
    const time_t seconds = mktime(&fields);
    if (seconds == static_cast<time_t>(-1) && errno != 0) {
        SetLastError(ERROR_BAD_ARGUMENTS);
        return FALSE;
    }
    const timespec value{seconds, static_cast<long>(localTime->wMilliseconds) * 1000000L};
    if (clock_settime(CLOCK_REALTIME, &value) != 0) {
        // EPERM when the process may not set the clock, EINVAL for a value the clock refuses; any
        // other error is reported as an internal error.
        SetLastError(errno == EPERM ? ERROR_ACCESS_DENIED
                     : errno == EINVAL ? ERROR_BAD_ARGUMENTS
                                       : ERROR_INTERNAL_ERROR);
        return FALSE;
    }
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime)
{
    if (!fileTime || !systemTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const ULONGLONG value = FileTimeToValue(*fileTime);
    const time_t seconds = WindowsTimeToUnix(value);
    tm utc{};
    // Every 64-bit file time lies within the years that gmtime_r and a 16-bit year hold.
    gmtime_r(&seconds, &utc);
    TmToSystemTime(utc, static_cast<WORD>((value / 10000u) % 1000u), systemTime);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime)
{
    if (!systemTime || !fileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    tm fields = SystemTimeToTm(*systemTime);
    // timegm reads the fields as UTC; the -1 left by SystemTimeToTm is replaced with 0.
    fields.tm_isdst = 0;
    // Out-of-range fields roll over (the date texts rely on it); 16-bit fields cannot
    // overflow a 64-bit time_t.
    const LONGLONG seconds = static_cast<LONGLONG>(timegm(&fields)) + kEpochDifferenceSeconds;
    // extra is the milliseconds in 100 ns units (250 ms gives 2,500,000); it is added after the
    // seconds are scaled, so the bound below subtracts it before dividing.
    const ULONGLONG extra = static_cast<ULONGLONG>(systemTime->wMilliseconds) * 10000u;
    // Before 1601, or beyond the 64-bit scale: no file time stands for it.
    if (seconds < 0 ||
        static_cast<ULONGLONG>(seconds) > (UINT64_MAX - extra) / kFileTimeUnitsPerSecond) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *fileTime = FileTimeFromValue(static_cast<ULONGLONG>(seconds) * kFileTimeUnitsPerSecond + extra);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime)
{
    if (!fileTime || !localFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Unsigned wrapping makes a negative offset subtract: -18000 s becomes 2^64 minus
    // 180,000,000,000, and the sum wraps to the value less 180,000,000,000.
    const ULONGLONG value = FileTimeToValue(*fileTime) + static_cast<ULONGLONG>(OffsetNowInFileTimeUnits());
    *localFileTime = FileTimeFromValue(value);
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime)
{
    if (!fileTime || !localFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const ULONGLONG value = FileTimeToValue(*localFileTime) - static_cast<ULONGLONG>(OffsetNowInFileTimeUnits());
    *fileTime = FileTimeFromValue(value);
    return TRUE;
}

void TimespecToFileTime(const timespec* time, FILETIME* fileTime)
{
    if (!time || !fileTime)
        return;
    const time_t shifted = ShiftedByDaylightDifference(time->tv_sec);
    *fileTime = FileTimeFromValue(UnixTimeToWindowsTime(shifted, time->tv_nsec));
}

time_t FileTimeToTimeval(const FILETIME* fileTime, timeval* time)
{
    if (!fileTime || !time)
        return 0;
    const ULONGLONG value = FileTimeToValue(*fileTime);
    const time_t seconds = WindowsTimeToUnix(value);
    // The UTC seconds gain the present offset and then lose the offset at the result's own moment,
    // the reverse of ShiftedByDaylightDifference: a summer stamp (7200) read in winter (3600)
    // gives seconds + 3600 - 7200.
    const time_t withOffsetNow = seconds + LocalUtcOffsetSeconds(WallClockNow().tv_sec);
    time->tv_sec = withOffsetNow - LocalUtcOffsetSeconds(withOffsetNow);
    // value % 10,000,000 is the 100 ns units below the whole second; dividing by 10 gives
    // microseconds.
    time->tv_usec = static_cast<suseconds_t>((value % kFileTimeUnitsPerSecond) / 10u);
    return time->tv_sec;
}

void TimevalToFileTime(const timeval* time, FILETIME* fileTime)
{
    if (!time || !fileTime)
        return;
    const time_t shifted = ShiftedByDaylightDifference(time->tv_sec);
    *fileTime = FileTimeFromValue(UnixTimeToWindowsTime(shifted, static_cast<long>(time->tv_usec) * 1000L));
}

void TimevalAmountToFileTime(const timeval* span, FILETIME* fileTime)
{
    if (!span || !fileTime)
        return;
    // A span of 1 s and 500 µs gives 10,000,000 + 5,000 = 10,005,000 units.
    const ULONGLONG value = static_cast<ULONGLONG>(static_cast<LONGLONG>(span->tv_sec)) * kFileTimeUnitsPerSecond +
                            static_cast<ULONGLONG>(static_cast<LONGLONG>(span->tv_usec)) * 10u;
    *fileTime = FileTimeFromValue(value);
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b)
{
    if (!a || !b)
        return 0;
    const ULONGLONG first = FileTimeToValue(*a);
    const ULONGLONG second = FileTimeToValue(*b);
    // The halves are joined first, so the low part decides only when the high parts match; a null
    // pointer makes the result 0.
    return first < second ? -1 : first > second ? 1 : 0;
}

}  // extern "C"
