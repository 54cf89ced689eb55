// Clock readings: tick counter, performance counter and boot instant on the
// monotonic clock; the present UTC time on the wall clock.
#include "platform/time/mono_clock.h"
#include "platform/time/win_time.h"

namespace {

constexpr LONGLONG kPerformanceFrequency = 1193182;

// The boot instant in file-time units: the wall clock minus the monotonic clock,
// taken once so that it stays fixed while the wall clock is adjusted.
ULONGLONG BootInstant()
{
    static const ULONGLONG instant = [] {
        timespec wall{};
        clock_gettime(CLOCK_REALTIME, &wall);
        const ULONGLONG sinceBoot = MonotonicMicroseconds() * 10u;
        return UnixTimeToWindowsTime(wall.tv_sec, wall.tv_nsec) - sinceBoot;
    }();
    return instant;
}

}  // namespace

extern "C" {

void time_staticInit()
{
    BootInstant();
}

FILETIME* GetBootTime(FILETIME* bootTime)
{
    if (bootTime)
        *bootTime = FileTimeFromValue(BootInstant());
    return bootTime;
}

DWORD GetTickCount()
{
    return static_cast<DWORD>(MonotonicMilliseconds());
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter)
{
    if (!counter)
        return FALSE;
    // 105/88 turns microseconds into ticks of 1,193,182 Hz (1.193181818... MHz).
    counter->QuadPart = static_cast<LONGLONG>(MonotonicMicroseconds() * 105u / 88u);
    return TRUE;
}

void GetSystemTimeAsFileTime(FILETIME* fileTime)
{
    if (!fileTime)
        return;
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    *fileTime = FileTimeFromValue(UnixTimeToWindowsTime(wall.tv_sec, wall.tv_nsec));
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency)
        return FALSE;
    frequency->QuadPart = kPerformanceFrequency;
    return TRUE;
}

}  // extern "C"
