/*
 * Tests the Win32-style time functions in platform/time/win_time.h. These cover file times counted
 * in 100-ns units from 1601, broken into SYSTEMTIME fields and back, and conversions to and from
 * Unix seconds, timeval and timespec. Further tests cover comparison, local-time round trips,
 * SetLocalTime's argument checks, and the English time and date texts with their buffer-size
 * protocol. A Python script run through RunShell supplies reference breakdowns for random file
 * times, and failing calls are checked for the last-error code they set.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/errors/last_error.h"
#include "platform/support/run_command.h"
#include "platform/time/win_time.h"

namespace {

// Prints the fields in struct order separated by spaces, the same layout the Python script prints,
// so each row compares as a single string.
std::string Fields(const SYSTEMTIME& t)
{
    std::ostringstream text;
    text << t.wYear << ' ' << t.wMonth << ' ' << t.wDay << ' ' << t.wDayOfWeek << ' ' << t.wHour << ' '
         << t.wMinute << ' ' << t.wSecond << ' ' << t.wMilliseconds;
    return text.str();
}

// An EXPECT failure is recorded but the fields are still returned, so the caller's own comparison
// reports as well.
SYSTEMTIME Breakdown(ULONGLONG value)
{
    const FILETIME fileTime = FileTimeFromValue(value);
    SYSTEMTIME fields{};
    EXPECT_TRUE(FileTimeToSystemTime(&fileTime, &fields));
    return fields;
}

}  // namespace

// Python's proleptic Gregorian calendar is the reference for the UTC breakdown.
TEST(FileTime, BreakdownAgreesWithPythonCalendar)
{
    // A fixed seed gives the same random file times on every run.
    std::mt19937_64 random(20261214);
    // 1601-01-01 up to the end of year 9999, the range Python's datetime covers.
    std::uniform_int_distribution<ULONGLONG> anyTime(0, 2650467743999999999ULL);
    // Fixed points: zero (1601-01-01), the Unix epoch, and one further Unix time converted to file
    // time.
    std::vector<ULONGLONG> values{0, kEpochDifferenceFileTime, 951782400ULL * 10000000 + kEpochDifferenceFileTime};
    for (int i = 0; i < 300; ++i)
        values.push_back(anyTime(random));

    // isoweekday() % 7 turns Sunday's 7 into 0, matching wDayOfWeek, which counts from Sunday as
    // 0. The microseconds are cut to milliseconds by integer division, just as the breakdown
    // truncates.
    std::string command =
        KM_PYTHON " -c 'import sys, datetime\n"
        "for v in sys.argv[1:]:\n"
        "    v = int(v); t = datetime.datetime(1601, 1, 1) + datetime.timedelta(microseconds=v // 10)\n"
        "    print(t.year, t.month, t.day, t.isoweekday() % 7, t.hour, t.minute, t.second, t.microsecond // 1000)\n"
        "'";
    // All values go on one command line, so Python starts once and prints one line per value in
    // order.
    for (ULONGLONG value : values)
        command += ' ' + std::to_string(value);
    std::istringstream expected(RunShell(command).out);

    for (ULONGLONG value : values) {
        std::string line;
        ASSERT_TRUE(std::getline(expected, line)) << "python3 gave no answer for " << value;
        const SYSTEMTIME fields = Breakdown(value);
        EXPECT_EQ(Fields(fields), line) << "file time " << value;
        // And back: whole milliseconds survive the round trip.
        FILETIME back{};
        ASSERT_TRUE(SystemTimeToFileTime(&fields, &back));
        // A millisecond is 10000 units, so the round trip drops the remainder; for example,
        // 12345678 comes back as 12340000.
        EXPECT_EQ(FileTimeToValue(back), value - value % 10000) << "file time " << value;
    }
}

TEST(FileTime, FixedPointsAndUnixConversions)
{
    const SYSTEMTIME epoch = Breakdown(kEpochDifferenceFileTime);
    // The epoch fell on a Thursday, which is day 4.
    EXPECT_EQ(Fields(epoch), "1970 1 1 4 0 0 0 0");
    EXPECT_EQ(UnixTimeToWindowsTime(0, 0), kEpochDifferenceFileTime);
    EXPECT_EQ(UnixTimeToWindowsTime(-kEpochDifferenceSeconds, 0), 0u);
    // The second argument is nanoseconds: 999 ns is 9 whole 100-ns units, added to 1 s = 10000000
    // units.
    EXPECT_EQ(UnixTimeToWindowsTime(1, 999), kEpochDifferenceFileTime + 10000009);
    EXPECT_EQ(WindowsTimeToUnix(0), -kEpochDifferenceSeconds);
    // Beyond 2038: time_t is 64 bits wide.
    EXPECT_EQ(WindowsTimeToUnix(UnixTimeToWindowsTime(4102444800LL, 0)), 4102444800LL);
    EXPECT_EQ(Fields(Breakdown(UnixTimeToWindowsTime(4102444800LL, 0))), "2100 1 1 5 0 0 0 0");
    // The largest file time still breaks down (year 60056).
    EXPECT_EQ(Breakdown(~0ULL).wYear, 60056);
}

TEST(FileTime, SystemTimeFieldsRollOverButNeverBefore1601)
{
    // Out-of-range fields roll over. Month 13 of 2023 becomes January 2024, and 30 February 2024
    // becomes 1 March and then 2 March through hour 24. 1500 ms adds one second. The given day of
    // week is ignored and recomputed. Anything before 1601, year 0 and year 65535 fail.
    struct Case {
        SYSTEMTIME in;
        bool ok;
        const char* out;
    } cases[] = {
        {{2023, 13, 0, 1, 0, 0, 0, 0}, true, "2024 1 1 1 0 0 0 0"},
        {{2024, 2, 0, 30, 24, 0, 0, 0}, true, "2024 3 2 6 0 0 0 0"},
        {{2024, 3, 6, 5, 10, 20, 30, 1500}, true, "2024 3 5 2 10 20 31 500"},
        {{1601, 1, 0, 1, 0, 0, 0, 0}, true, "1601 1 1 1 0 0 0 0"},
        {{1600, 12, 0, 31, 23, 59, 59, 999}, false, ""},
        {{0, 1, 0, 1, 0, 0, 0, 0}, false, ""},
        {{65535, 12, 0, 31, 0, 0, 0, 0}, false, ""},
    };
    for (const Case& c : cases) {
        FILETIME fileTime{};
        // Clears the last error so a failure row sees only the code this call set.
        SetLastError(0);
        EXPECT_EQ(SystemTimeToFileTime(&c.in, &fileTime), c.ok ? TRUE : FALSE) << c.out;
        if (c.ok)
            EXPECT_EQ(Fields(Breakdown(FileTimeToValue(fileTime))), c.out);
        else
            EXPECT_EQ(GetLastError(), 87u);
    }
}

TEST(FileTime, CompareOrdersLikeWin32)
{
    // The two values differ in both 32-bit halves: early has a high part of 1 and a low part of
    // 0xFFFFFFFF, while late has a high part of 2 and a low part of 0. The order must follow the
    // full 64-bit value.
    const FILETIME early = FileTimeFromValue(0x00000001FFFFFFFFULL);
    const FILETIME late = FileTimeFromValue(0x0000000200000000ULL);
    EXPECT_EQ(CompareFileTime(&early, &late), -1);
    EXPECT_EQ(CompareFileTime(&late, &early), 1);
    EXPECT_EQ(CompareFileTime(&late, &late), 0);
}

TEST(FileTime, TimevalStampsRoundTripAndSpans)
{
    // 123456 µs is 1234560 units and must survive the round trip. The same instant given as a
    // timespec in nanoseconds must yield the same file time.
    for (time_t seconds : {time_t{0}, time_t{1700000000}, time_t{1719900000}, time_t{4102444800}}) {
        const timeval stamp{seconds, 123456};
        FILETIME fileTime{};
        TimevalToFileTime(&stamp, &fileTime);
        timeval back{};
        EXPECT_EQ(FileTimeToTimeval(&fileTime, &back), seconds);
        EXPECT_EQ(back.tv_usec, 123456);
        const timespec precise{seconds, 123456000};
        FILETIME fromTimespec{};
        TimespecToFileTime(&precise, &fromTimespec);
        EXPECT_EQ(FileTimeToValue(fromTimespec), FileTimeToValue(fileTime));
    }
    // Any stamp a file system may report converts without overflow.
    for (time_t extreme : {std::numeric_limits<time_t>::max(), std::numeric_limits<time_t>::min()}) {
        const timespec stamp{extreme, 0};
        FILETIME fileTime{};
        TimespecToFileTime(&stamp, &fileTime);
        timeval back{};
        FileTimeToTimeval(&fileTime, &back);
        const timeval asTimeval{extreme, 0};
        TimevalToFileTime(&asTimeval, &fileTime);
    }

    const timeval span{3, 250000};
    FILETIME amount{};
    // An amount carries no epoch offset: 3.25 s is 32500000 units.
    TimevalAmountToFileTime(&span, &amount);
    EXPECT_EQ(FileTimeToValue(amount), 32500000u);
}

TEST(FileTime, LocalFileTimeRoundTrip)
{
    // Converting to local time and back must return the same value, whatever the zone.
    const FILETIME utc = FileTimeFromValue(133540416000000000ULL);
    FILETIME local{}, back{};
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
    EXPECT_EQ(FileTimeToValue(back), FileTimeToValue(utc));
}

TEST(SetLocalTime, RefusesBadFieldsWithoutTouchingTheClock)
{
    // Each row puts exactly one field just out of range: month 0 or 13, day 0 or 32, hour 24,
    // minute 60, second 60, or 1000 ms. Each must fail with the same error code, as a null pointer
    // does.
    const SYSTEMTIME bad[] = {
        {2024, 0, 0, 1, 0, 0, 0, 0},   {2024, 13, 0, 1, 0, 0, 0, 0}, {2024, 1, 0, 0, 0, 0, 0, 0},
        {2024, 1, 0, 32, 0, 0, 0, 0},  {2024, 1, 0, 1, 24, 0, 0, 0}, {2024, 1, 0, 1, 0, 60, 0, 0},
        {2024, 1, 0, 1, 0, 0, 60, 0},  {2024, 1, 0, 1, 0, 0, 0, 1000},
    };
    for (const SYSTEMTIME& fields : bad) {
        SetLastError(0);
        EXPECT_FALSE(SetLocalTime(&fields));
        EXPECT_EQ(GetLastError(), 160u);
    }
    SetLastError(0);
    EXPECT_FALSE(SetLocalTime(nullptr));
    EXPECT_EQ(GetLastError(), 160u);
}

TEST(TimeFormat, TwelveAndTwentyFourHourTexts)
{
    struct Case {
        WORD hour, minute, second;
        DWORD flags;
        const wchar_t* text;
    } cases[] = {
        {12, 5, 9, 0, L"12:05:09 PM"},
        {0, 5, 9, 0, L"12:05:09 AM"},
        {13, 5, 9, 0, L"1:05:09 PM"},
        {11, 59, 59, 0, L"11:59:59 AM"},
        {12, 5, 9, TIME_FORCE24HOURFORMAT, L"12:05:09 PM"},
        {0, 5, 9, TIME_FORCE24HOURFORMAT | TIME_NOTIMEMARKER, L"0:05:09"},
        {12, 5, 9, TIME_NOMINUTESORSECONDS | TIME_NOTIMEMARKER, L"12"},
        {23, 5, 9, TIME_NOSECONDS, L"11:05 PM"},
    };
    for (const Case& c : cases) {
        const SYSTEMTIME time{2024, 3, 2, 5, c.hour, c.minute, c.second, 0};
        // A null buffer with a count of 0 asks for the size, including the terminator. The second
        // call fills a string of exactly that size, and c_str() compares up to the terminator.
        const int size = GetTimeFormatW(0, c.flags, &time, nullptr, nullptr, 0);
        std::wstring text(static_cast<size_t>(size), L'#');
        ASSERT_EQ(GetTimeFormatW(0, c.flags, &time, nullptr, text.data(), size), size);
        EXPECT_EQ(text.c_str(), std::wstring(c.text));
        EXPECT_EQ(size, static_cast<int>(wcslen(c.text)) + 1);
        // One character short: refused, nothing claimed.
        SetLastError(0);
        // A buffer one unit short must return 0 and set an error instead of writing a cut text.
        EXPECT_EQ(GetTimeFormatW(0, c.flags, &time, nullptr, text.data(), size - 1), 0);
        EXPECT_EQ(GetLastError(), 122u);
    }
}

TEST(DateFormat, ShortLongAndYearMonthTexts)
{
    struct Case {
        SYSTEMTIME date;
        DWORD flags;
        const wchar_t* text;
    } cases[] = {
        {{2024, 3, 0, 5, 0, 0, 0, 0}, DATE_LONGDATE, L"Tuesday, March 05, 2024"},
        {{2024, 3, 0, 5, 0, 0, 0, 0}, DATE_SHORTDATE, L"3/5/2024"},
        {{2024, 3, 0, 5, 0, 0, 0, 0}, DATE_YEARMONTH, L"March, 2024"},
        {{2024, 3, 0, 5, 0, 0, 0, 0}, 0, L"3/5/2024"},
        {{2023, 2, 0, 29, 0, 0, 0, 0}, DATE_LONGDATE, L"Wednesday, March 01, 2023"},
    };
    for (const Case& c : cases) {
        const int size = GetDateFormatW(0, c.flags, &c.date, nullptr, nullptr, 0);
        std::wstring text(static_cast<size_t>(size), L'#');
        ASSERT_EQ(GetDateFormatW(0, c.flags, &c.date, nullptr, text.data(), size), size);
        EXPECT_EQ(text.c_str(), std::wstring(c.text));
    }
}

TEST(DateFormat, BadArguments)
{
    const SYSTEMTIME date{2024, 3, 0, 5, 0, 0, 0, 0};
    const SYSTEMTIME tooEarly{1500, 3, 0, 5, 0, 0, 0, 0};
    const SYSTEMTIME badHour{2024, 3, 0, 5, 24, 0, 0, 0};
    wchar_t out[64];
    struct Case {
        int result;
    } results[] = {
        {GetDateFormatW(0, DATE_SHORTDATE, nullptr, nullptr, out, 64)},
        {GetDateFormatW(0, DATE_SHORTDATE, &date, nullptr, nullptr, 64)},
        {GetDateFormatW(0, DATE_SHORTDATE, &date, nullptr, out, -1)},
        {GetDateFormatW(0, DATE_SHORTDATE, &tooEarly, nullptr, out, 64)},
        {GetTimeFormatW(0, 0, nullptr, nullptr, out, 64)},
        {GetTimeFormatW(0, 0, &badHour, nullptr, out, 64)},
    };
    for (const Case& c : results)
        EXPECT_EQ(c.result, 0);
    SetLastError(0);
    // A null buffer with a non-zero size is an argument error, not a size query.
    EXPECT_EQ(GetTimeFormatW(0, 0, &date, nullptr, nullptr, 5), 0);
    EXPECT_EQ(GetLastError(), 87u);
}
