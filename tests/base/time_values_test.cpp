/*
 * Checks the time helpers, which count in 100-nanosecond ticks. It covers conversions among FTIME,
 * MTIME and STIME with their truncation, the shift between the FILETIME and Unix epochs, and
 * SYSTEMTIME and FILETIME round trips. It also covers the clock, the cached time zone bias, FAT
 * date and time packing, and the CKMCTime span type, which compares against milliseconds. Tests
 * that read the clock allow for time passing between reads, and one test reruns this same binary
 * as a child with TZ set, to check the local breakdown in another zone.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/ftime.h"
#include "base/kmc_time.h"

TEST(TimeValues, UnitConversions)
{
    // FTIME counts 100 ns ticks, so 3 s is 3 × 10,000,000 ticks and 3 ms is 3 × 10,000 ticks.
    EXPECT_EQ(static_cast<ULONGLONG>(FTIME(STIME(3))), 30000000u);
    EXPECT_EQ(static_cast<ULONGLONG>(FTIME(MTIME(3))), 30000u);
    // Coarser units truncate: 29,999 ticks is 2.9999 ms and reads back as 2, and 1,999 ms reads
    // back as 1 s.
    EXPECT_EQ(static_cast<ULONGLONG>(MTIME(FTIME(29999))), 2u);
    EXPECT_EQ(static_cast<ULONGLONG>(MTIME(STIME(7))), 7000u);
    EXPECT_EQ(static_cast<ULONGLONG>(STIME(MTIME(1999))), 1u);
    // In seconds, kEpochDifferenceFileTime is the 11,644,473,600 s between the FILETIME and Unix
    // epochs, so Unix second 0 maps to it and both directions round-trip.
    EXPECT_EQ(static_cast<ULONGLONG>(STIME(FTIME(kEpochDifferenceFileTime))), 11644473600u);

    EXPECT_EQ(static_cast<ULONGLONG>(S1970toFTIME(0)), kEpochDifferenceFileTime);
    EXPECT_EQ(FTIMEtoS1970(S1970toFTIME(0)), 0u);
    EXPECT_EQ(FTIMEtoS1970(S1970toFTIME(4102444800u)), 4102444800u);

    // Aggregate order follows SYSTEMTIME: year, month, day of week, day, hour, minute, second,
    // milliseconds.
    const SYSTEMTIME fields{2024, 3, 2, 5, 10, 20, 30, 400};
    const FTIME fromFields(fields);
    const SYSTEMTIME back = static_cast<SYSTEMTIME>(fromFields);
    EXPECT_EQ(back.wYear, 2024);
    EXPECT_EQ(back.wDayOfWeek, 2);
    EXPECT_EQ(back.wMilliseconds, 400);
    EXPECT_EQ(FTIME(static_cast<FILETIME>(fromFields)), fromFields);
    EXPECT_LT(FTIME(1), FTIME(2));
    // Subtraction is unsigned, so 1 − 2 wraps to all bits set instead of going negative.
    EXPECT_EQ(FTIME(1) - FTIME(2), FTIME(~0ULL));  // wraps
}

TEST(TimeValues, NowFollowsTheSystemClock)
{
    const ULONGLONG unixNow = static_cast<ULONGLONG>(time(nullptr));
    // Allows 2 s for the second turning over between the two clock reads.
    EXPECT_NEAR(static_cast<double>(FTIMEtoS1970(Now())), static_cast<double>(unixNow), 2.0);
    // The bias is the negated UTC offset, and is cached between calls.
    const LONGLONG bias = GetTimezoneBias();
    // The bias is in ticks: with a local offset of +3,600 s the bias is −36,000,000,000, and
    // UtcToLocal subtracts it, which adds the hour.
    EXPECT_EQ(bias, -LocalUtcOffsetSeconds(time(nullptr)) * 10000000LL);
    EXPECT_EQ(GetTimezoneBias(), bias);
    EXPECT_EQ(static_cast<ULONGLONG>(UtcToLocal(FTIME(kEpochDifferenceFileTime))),
              kEpochDifferenceFileTime - static_cast<ULONGLONG>(bias));
}

TEST(TimeValues, FatDateAndTime)
{
    // Expected values use FAT packing: date is (year − 1980) << 9 | month << 5 | day, and time is
    // hour << 11 | minute << 5 | second / 2. The first case gives (20 << 9) + (2 << 5) + 29 =
    // 0x285D and (13 << 11) + (45 << 5) + 31 / 2 = 0x6DAF. The 7-bit year field spans 1980 to
    // 2107, so the last two cases fail.
    struct Case {
        SYSTEMTIME local;
        bool ok;
        WORD date, time;
    } cases[] = {
        {{2000, 2, 0, 29, 13, 45, 31, 0}, true, 0x285D, 0x6DAF},
        {{1980, 1, 0, 1, 0, 0, 0, 0}, true, 0x0021, 0x0000},
        {{2107, 12, 0, 31, 23, 59, 59, 0}, true, 0xFF9F, 0xBF7D},
        {{1979, 12, 0, 31, 23, 59, 59, 0}, false, 0, 0},
        {{2108, 1, 0, 1, 0, 0, 0, 0}, false, 0, 0},
    };
    for (const Case& c : cases) {
        // The UTC time that shows as these local fields with the present bias.
        const FTIME utc(static_cast<ULONGLONG>(FTIME(c.local)) + static_cast<ULONGLONG>(GetTimezoneBias()));
        // The 0xAAAA sentinels show that a failed conversion leaves both outputs unwritten.
        WORD date = 0xAAAA, time = 0xAAAA;
        EXPECT_EQ(FTIMEtoFATDT(utc, &date, &time), c.ok) << c.local.wYear;
        EXPECT_EQ(date, c.ok ? c.date : 0xAAAA);
        EXPECT_EQ(time, c.ok ? c.time : 0xAAAA);
    }
}

TEST(KmcTime, SpansCompareWithMilliseconds)
{
    CKMCTime span;
    // Assigning a LONGLONG sets milliseconds, stored as ticks: 1500 ms is 15,000,000, so taking
    // 500 ms away leaves 10,000,000.
    span = 1500LL;
    EXPECT_TRUE(span == 1500LL);
    // Comparison with milliseconds truncates the ticks: 15,009,000 is 1500.9 ms and equals 1500,
    // while 15,010,000 is 1501.
    EXPECT_TRUE(CKMCTime(15009000LL) == 1500LL);
    EXPECT_FALSE(CKMCTime(15010000LL) == 1500LL);
    EXPECT_TRUE(span > 1499LL);
    EXPECT_TRUE(span < 1501LL);
    EXPECT_EQ((span + 500LL).GetMillisecs(), 2000u);
    EXPECT_EQ((span - 500LL).GetULTime(), 10000000LL);
    // Between two spans the difference stays in ticks.
    EXPECT_TRUE((CKMCTime(30000000LL) - span) == CKMCTime(15000000LL));
    EXPECT_TRUE(span < CKMCTime(15000001LL));

    ULARGE_INTEGER raw{};
    raw.QuadPart = 42;
    EXPECT_EQ(CKMCTime(raw).GetULTime(), 42);
}

TEST(KmcTime, CurrentTimeIsLocalAndBreaksDownUnshifted)
{
    CKMCTime start;
    // GetCurrentTime both stores the current local time in the object and returns it.
    const CKMCTime first = start.GetCurrentTime();
    EXPECT_EQ(first.GetULTime(), start.GetULTime());
    SYSTEMTIME local{};
    GetLocalTime(&local);
    // The stored local time reads back as the local fields, not shifted again.
    EXPECT_EQ(start.GetYear(), local.wYear);
    EXPECT_EQ(start.GetDay(), local.wDay);
    // Compared in minutes of the day, within 1, in case the minute turns over between the two
    // reads.
    EXPECT_NEAR(start.GetHour() * 60 + start.GetMinute(), local.wHour * 60 + local.wMinute, 1);

    const SYSTEMTIME fields{2024, 7, 0, 1, 18, 30, 15, 0};
    const CKMCTime fixed(&fields);
    EXPECT_EQ(fixed.GetHour(), 18);
    EXPECT_EQ(fixed.GetMinute(), 30);
    EXPECT_EQ(fixed.GetSeconds(), 15);
    EXPECT_EQ(fixed.GetMonth(), 7);

    CKMCTime later;
    later.GetCurrentTime();
    EXPECT_FALSE(later < first);
    // The difference is compared in milliseconds: under a minute.
    EXPECT_TRUE((later - first) < 60000LL);
}

// The same checks in a zone far from UTC, in a child process of this test program
// with TZ in its environment (this process's zone stays as it is).
TEST(KmcTime, CurrentTimeInAnotherZone)
{
    // The child run sets this variable, so there the test skips instead of spawning again.
    if (std::getenv("KM_TIME_ZONE_CHILD"))
        GTEST_SKIP() << "running as the child";
    const std::string command =
        "KM_TIME_ZONE_CHILD=1 TZ=Asia/Kathmandu /proc/" + std::to_string(getpid()) +
        "/exe --gtest_filter=KmcTime.CurrentTimeIsLocalAndBreaksDownUnshifted >/dev/null 2>&1";
    // std::system returns 0 only if the child exits with 0, that is, if its one filtered test
    // passed; its output is discarded.
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(KmcTime, DateTimeTextIsTheCtimeOfNow)
{
    // The stored 12345 ticks play no part in the text, which is the ctime of the current moment.
    const CKMCTime stored(12345LL);
    const time_t before = time(nullptr);
    const CString text = stored.GetDateTimeString();
    const time_t after = time(nullptr);
    // "Sun Dec 13 22:10:00 2026\n": 24 characters and a line feed, whatever the value.
    ASSERT_EQ(text.GetLength(), 25);
    EXPECT_EQ(text.GetString()[24], L'\n');
    bool matches = false;
    // Each second from before to after is tried, since the clock may tick during the call.
    for (time_t moment = before; moment <= after; ++moment) {
        char expected[64];
        ctime_r(&moment, expected);
        matches = matches || CString(expected) == text;
    }
    EXPECT_TRUE(matches);
    // The long and parameterised forms have the same 25-character length.
    EXPECT_EQ(stored.GetLongDateTimeString().GetLength(), 25);
    EXPECT_EQ(stored.GetDateTimeString(L"x", nullptr).GetLength(), 25);
}
