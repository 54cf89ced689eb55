#include <gtest/gtest.h>

#include <time.h>

#include "platform/time/mono_clock.h"
#include "platform/time/win_time.h"

TEST(TickCount, FollowsTheMonotonicClockInMilliseconds)
{
    const DWORD first = GetTickCount();
    const timespec pause{0, 200 * 1000000L};
    nanosleep(&pause, nullptr);
    const DWORD elapsed = GetTickCount() - first;
    EXPECT_GE(elapsed, 200u);
    EXPECT_LT(elapsed, 5000u);

    // Milliseconds since boot, as the monotonic clock counts them.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const DWORD expected = static_cast<DWORD>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
    EXPECT_LT(GetTickCount() - expected, 1000u);
}

TEST(TickCount, PerformanceCounterRunsAtItsFrequency)
{
    LARGE_INTEGER frequency{}, before{}, after{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 1193182);
    ASSERT_TRUE(QueryPerformanceCounter(&before));
    const uint64_t start = MonotonicMicroseconds();
    const timespec pause{0, 100 * 1000000L};
    nanosleep(&pause, nullptr);
    ASSERT_TRUE(QueryPerformanceCounter(&after));
    const double seconds = static_cast<double>(after.QuadPart - before.QuadPart) / frequency.QuadPart;
    const double measured = static_cast<double>(MonotonicMicroseconds() - start) / 1e6;
    EXPECT_NEAR(seconds, measured, 0.05);
}

TEST(TickCount, BootTimeIsFixedAndInThePast)
{
    time_staticInit();
    FILETIME first{}, second{}, now{};
    EXPECT_EQ(GetBootTime(&first), &first);
    GetBootTime(&second);
    GetSystemTimeAsFileTime(&now);
    EXPECT_EQ(FileTimeToValue(first), FileTimeToValue(second));
    // Now minus boot is the tick count, give or take the wall clock's adjustments.
    const ULONGLONG upMs = (FileTimeToValue(now) - FileTimeToValue(first)) / 10000u;
    EXPECT_NEAR(static_cast<double>(upMs), static_cast<double>(MonotonicMilliseconds()), 2000.0);
}

TEST(MonotonicClock, DeadlinesAndRemainders)
{
    const timespec deadline = MonotonicDeadline(1500);
    const DWORD left = MonotonicRemaining(deadline);
    EXPECT_GT(left, 1000u);
    EXPECT_LE(left, 1500u);
    EXPECT_EQ(MonotonicRemaining(MonotonicDeadline(0)), 0u);
}
