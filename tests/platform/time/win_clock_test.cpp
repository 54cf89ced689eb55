#include <gtest/gtest.h>

#include <time.h>

#include "platform/time/mono_clock.h"
#include "platform/time/win_time.h"

// Each reading is bracketed by two readings of the monotonic clock, so the checks hold
// however long the busy machine keeps the test from running between them.

TEST(TickCount, FollowsTheMonotonicClockInMilliseconds)
{
    const uint64_t before = MonotonicMilliseconds();
    const DWORD first = GetTickCount();
    const timespec pause{0, 200 * 1000000L};
    nanosleep(&pause, nullptr);
    const DWORD elapsed = GetTickCount() - first;
    const uint64_t after = MonotonicMilliseconds();
    EXPECT_GE(elapsed, 200u);
    EXPECT_LE(elapsed, after - before + 1);

    // Milliseconds since boot, as the monotonic clock counts them.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const DWORD earliest = static_cast<DWORD>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
    const DWORD tick = GetTickCount();
    clock_gettime(CLOCK_MONOTONIC, &now);
    const DWORD latest = static_cast<DWORD>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
    EXPECT_LE(tick - earliest, latest - earliest);
}

TEST(TickCount, PerformanceCounterRunsAtItsFrequency)
{
    LARGE_INTEGER frequency{}, before{}, after{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 1193182);
    const uint64_t start0 = MonotonicMicroseconds();
    ASSERT_TRUE(QueryPerformanceCounter(&before));
    const uint64_t start1 = MonotonicMicroseconds();
    const timespec pause{0, 100 * 1000000L};
    nanosleep(&pause, nullptr);
    const uint64_t end0 = MonotonicMicroseconds();
    ASSERT_TRUE(QueryPerformanceCounter(&after));
    const uint64_t end1 = MonotonicMicroseconds();
    const double seconds = static_cast<double>(after.QuadPart - before.QuadPart) / frequency.QuadPart;
    // Within what passed between the readings around the two counts (a microsecond's
    // rounding and a count's length either side, and the frequency's rounding).
    const double slack = 3e-6 + static_cast<double>(end1 - start0) / 1e12;
    EXPECT_GE(seconds, static_cast<double>(end0 - start1) / 1e6 - slack);
    EXPECT_LE(seconds, static_cast<double>(end1 - start0) / 1e6 + slack);
}

TEST(TickCount, BootTimeIsFixedAndInThePast)
{
    time_staticInit();
    FILETIME first{}, second{}, now{};
    EXPECT_EQ(GetBootTime(&first), &first);
    GetBootTime(&second);
    const uint64_t before = MonotonicMilliseconds();
    GetSystemTimeAsFileTime(&now);
    const uint64_t after = MonotonicMilliseconds();
    EXPECT_EQ(FileTimeToValue(first), FileTimeToValue(second));
    // Now minus boot is the tick count, give or take the wall clock's adjustments.
    const ULONGLONG upMs = (FileTimeToValue(now) - FileTimeToValue(first)) / 10000u;
    EXPECT_GE(static_cast<double>(upMs), static_cast<double>(before) - 2000.0);
    EXPECT_LE(static_cast<double>(upMs), static_cast<double>(after) + 2000.0);
}

TEST(MonotonicClock, DeadlinesAndRemainders)
{
    const uint64_t before = MonotonicMilliseconds();
    const timespec deadline = MonotonicDeadline(1500);
    const DWORD left = MonotonicRemaining(deadline);
    const uint64_t after = MonotonicMilliseconds();
    EXPECT_GE(left + (after - before) + 1, 1500u);
    EXPECT_LE(left, 1500u);
    EXPECT_EQ(MonotonicRemaining(MonotonicDeadline(0)), 0u);
}
