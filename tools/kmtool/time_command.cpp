// kmtool time FILETIME|now: shows a file time (100-ns units since 1601 UTC, decimal or
// 0x-hex) broken down in UTC and in the local zone (TZ) with that moment's offset.
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command.h"
#include "platform/time/win_time.h"

namespace {

// Indexed by SYSTEMTIME's wDayOfWeek, where 0 is Sunday; PrintFields prints "?" for any value past
// 6.
const char* const kDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

bool ParseFileTime(const char* text, ULONGLONG* value)
{
    int base = 10;
    const char* digits = text;
    // A 0x or 0X prefix selects base 16; "0x" alone leaves no digits and is rejected below.
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        digits = text + 2;
    }
    if (*digits == '\0')
        return false;
    // Checking every character first keeps out signs, spaces and trailing text, which strtoull
    // would otherwise skip, accept or silently stop at.
    for (const char* p = digits; *p; ++p) {
        if (base == 10 ? !std::isdigit(static_cast<unsigned char>(*p)) : !std::isxdigit(static_cast<unsigned char>(*p)))
            return false;
    }
    // errno is cleared so that ERANGE can only come from this call; a value past 64 bits, such as
    // 18446744073709551616, is rejected instead of being clamped to the maximum.
    errno = 0;
    const unsigned long long parsed = std::strtoull(digits, nullptr, base);
    if (errno == ERANGE)
        return false;
    *value = parsed;
    return true;
}

void PrintFields(const char* label, const SYSTEMTIME& t)
{
    std::printf("%s: %04u-%02u-%02u %02u:%02u:%02u.%03u %s", label, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond, t.wMilliseconds, t.wDayOfWeek < 7 ? kDayNames[t.wDayOfWeek] : "?");
}

int ShowFileTime(ULONGLONG value)
{
    const FILETIME fileTime = FileTimeFromValue(value);
    SYSTEMTIME utc{}, local{};
    if (!FileTimeToSystemTime(&fileTime, &utc) || !FileTimeToLocalSystemTime(&fileTime, &local)) {
        std::fprintf(stderr, "kmtool: cannot break down file time %llu\n", static_cast<unsigned long long>(value));
        return 1;
    }
    // The offset is looked up for this file time's own moment, not for the present.
    const long offset = LocalUtcOffsetSeconds(WindowsTimeToUnix(value));
    const long magnitude = offset < 0 ? -offset : offset;
    std::printf("filetime: %llu\n", static_cast<unsigned long long>(value));
    PrintFields("utc", utc);
    std::printf("\n");
    PrintFields("local", local);
    // Hours and minutes come from the absolute offset. For example, an offset of -19800 gives
    // 19800/3600 = 5 and 19800/60%60 = 30, which prints "-05:30".
    std::printf(" %c%02ld:%02ld", offset < 0 ? '-' : '+', magnitude / 3600, magnitude / 60 % 60);
    if (magnitude % 60 != 0)  // old local mean times have offsets in seconds
        std::printf(":%02ld", magnitude % 60);
    std::printf("\n");
    return 0;
}

int RunTime(std::span<char*> args)
{
    if (args.size() != 1)
        return KmUsageError("usage: time FILETIME|now");
    if (std::strcmp(args[0], "now") == 0) {
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        const int status = ShowFileTime(FileTimeToValue(now));
        // The tick count prints even when the breakdown failed; the exit status still comes from
        // ShowFileTime.
        std::printf("tick: %u\n", GetTickCount());
        return status;
    }
    ULONGLONG value = 0;
    if (!ParseFileTime(args[0], &value))
        return KmUsageError("time: FILETIME must be a decimal or 0x-hexadecimal 64-bit number");
    return ShowFileTime(value);
}

const KmCommand kTime{"time", "time FILETIME|now", RunTime};

}  // namespace
