// Conversions between Unix times and file times.
#include "platform/time/win_time.h"

extern "C" {

ULONGLONG UnixTimeToWindowsTime(time_t seconds, long nanoseconds)
{
    // Unsigned arithmetic: a time before 1970 wraps back into range when the epoch
    // difference is added.
    return static_cast<ULONGLONG>(static_cast<LONGLONG>(seconds)) * kFileTimeUnitsPerSecond +
           static_cast<ULONGLONG>(nanoseconds / 100) + kEpochDifferenceFileTime;
}

time_t WindowsTimeToUnix(ULONGLONG fileTime)
{
    return static_cast<time_t>(static_cast<LONGLONG>(fileTime / kFileTimeUnitsPerSecond) -
                               kEpochDifferenceSeconds);
}

}  // extern "C"
