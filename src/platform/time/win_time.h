// The emulated Win32 time functions. Time is kept on the Windows file-time scale:
// a 64-bit count of 100-nanosecond units since 1601-01-01 00:00 UTC.
#pragma once

#include <sys/time.h>
#include <time.h>

#include "platform/system/win_types.h"

typedef DWORD LCID;

typedef struct _SYSTEMTIME {
    WORD wYear;
    WORD wMonth;      // 1..12
    WORD wDayOfWeek;  // 0 = Sunday
    WORD wDay;        // 1..31
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *LPSYSTEMTIME;

typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *LPFILETIME;

// 1601-01-01 to 1970-01-01 in seconds and in file-time units.
constexpr LONGLONG kEpochDifferenceSeconds = 11644473600LL;
constexpr ULONGLONG kEpochDifferenceFileTime = 116444736000000000ULL;
constexpr ULONGLONG kFileTimeUnitsPerSecond = 10000000ULL;

// Flags of GetTimeFormatW.
#define TIME_NOMINUTESORSECONDS 0x1
#define TIME_NOSECONDS 0x2
#define TIME_NOTIMEMARKER 0x4
#define TIME_FORCE24HOURFORMAT 0x8
// Flags of GetDateFormatW.
#define DATE_SHORTDATE 0x1
#define DATE_LONGDATE 0x2
#define DATE_YEARMONTH 0x8

extern "C" {

// Records the boot instant; called once by the emulation's start-up. The clock
// functions work without it (the instant is then taken on first use).
void time_staticInit();
// The boot instant as a file time; returns `bootTime`.
FILETIME* GetBootTime(FILETIME* bootTime);
// Milliseconds since boot on the monotonic clock, wrapping after 2^32 ms; compare
// readings by unsigned difference only.
DWORD GetTickCount();
// Ticks of 1,193,182 Hz since boot (monotonic); returns 1.
BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

// The current UTC time as a file time.
void GetSystemTimeAsFileTime(FILETIME* fileTime);
// The current local time, broken down.
void GetLocalTime(SYSTEMTIME* localTime);
void GetSystemTime(SYSTEMTIME* systemTime);
// Sets the real-time clock from fields read as UTC. 0 with error 160 for bad fields,
// 5 without the right, 1359 otherwise.
BOOL SetLocalTime(const SYSTEMTIME* localTime);

// UTC breakdown of a file time; never fails for a non-null pair of pointers.
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
// Fields (read as UTC; out-of-range fields roll over) to a file time. Fails with 87
// for a null pointer or a time before 1601.
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);
// Adds the present local offset from UTC, as Win32 does (not the offset at that time).
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime);
// Subtracts the present local offset from UTC.
BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime);

ULONGLONG UnixTimeToWindowsTime(time_t seconds, long nanoseconds);
time_t WindowsTimeToUnix(ULONGLONG fileTime);

// File and search time stamps: the UTC file time shifted by (offset at that time -
// offset now), so that a stamp shown with the present offset reads as the wall clock
// of its own moment. FileTimeToTimeval is the inverse and returns the seconds.
void TimespecToFileTime(const timespec* time, FILETIME* fileTime);
time_t FileTimeToTimeval(const FILETIME* fileTime, timeval* time);
void TimevalToFileTime(const timeval* time, FILETIME* fileTime);
// A span: seconds and microseconds in file-time units.
void TimevalAmountToFileTime(const timeval* span, FILETIME* fileTime);

// -1 when a is earlier than b, 0 when equal, 1 when later.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

// Time and date texts (English; locale and format ignored). Output length 0 asks for
// the size including the terminator; else the text is copied and its length + 1
// returned, or 0 with error 122 when it does not fit; 87 for bad arguments.
int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR out,
                   int outLength);
int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR format, LPWSTR out,
                   int outLength);

}  // extern "C"

// Helpers of this layer (C++ linkage).

// The local zone's offset east of UTC in seconds at the instant `when` (tm_gmtoff).
long LocalUtcOffsetSeconds(time_t when);
// Local breakdown of a file time with the zone's offset at that instant (daylight
// saving as it was then). False when the instant cannot be broken down.
bool FileTimeToLocalSystemTime(const FILETIME* fileTime, SYSTEMTIME* localTime);

inline ULONGLONG FileTimeToValue(const FILETIME& fileTime)
{
    return (static_cast<ULONGLONG>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
}

inline FILETIME FileTimeFromValue(ULONGLONG value)
{
    FILETIME fileTime;
    fileTime.dwLowDateTime = static_cast<DWORD>(value);
    fileTime.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return fileTime;
}
