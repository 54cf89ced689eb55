// kmtool time, run with TZ in its own environment: local times follow the zone's
// daylight-saving rules at each moment.
#include <gtest/gtest.h>

#include <string>

#include "platform/support/run_command.h"
#include "platform/time/win_time.h"

namespace {

// kmtool with environment assignments (empty for none) put in front of it.
CommandResult RunKmtool(const std::string& environment, const std::string& arguments)
{
    return RunShell(environment + " " + ShellQuote(KMTOOL_PATH) + " " + arguments);
}

std::string FileTimeArgument(time_t unixSeconds)
{
    return std::to_string(UnixTimeToWindowsTime(unixSeconds, 0));
}

}  // namespace

TEST(TimeTool, LocalTimeFollowsDaylightSavingInPrague)
{
    struct Case {
        time_t unixSeconds;
        const char* utc;
        const char* local;
    } cases[] = {
        {1705320000, "utc: 2024-01-15 12:00:00.000 Monday", "local: 2024-01-15 13:00:00.000 Monday +01:00"},
        {1721044800, "utc: 2024-07-15 12:00:00.000 Monday", "local: 2024-07-15 14:00:00.000 Monday +02:00"},
        {1711846799, "utc: 2024-03-31 00:59:59.000 Sunday", "local: 2024-03-31 01:59:59.000 Sunday +01:00"},
        {1711846800, "utc: 2024-03-31 01:00:00.000 Sunday", "local: 2024-03-31 03:00:00.000 Sunday +02:00"},
        {1729990799, "utc: 2024-10-27 00:59:59.000 Sunday", "local: 2024-10-27 02:59:59.000 Sunday +02:00"},
        {1729990800, "utc: 2024-10-27 01:00:00.000 Sunday", "local: 2024-10-27 02:00:00.000 Sunday +01:00"},
    };
    for (const Case& c : cases) {
        const std::string value = FileTimeArgument(c.unixSeconds);
        const CommandResult result = RunKmtool("TZ=Europe/Prague", "time " + value);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, "filetime: " + value + "\n" + c.utc + "\n" + c.local + "\n");
    }
    // The same moment in UTC and in hexadecimal.
    const CommandResult utc = RunKmtool("TZ=UTC", "time 0x01DA47AA5D872000");
    EXPECT_EQ(utc.exitCode, 0);
    EXPECT_NE(utc.out.find("local: 2024-01-15 12:00:00.000 Monday +00:00\n"), std::string::npos) << utc.out;
}

TEST(TimeTool, NowAndBadArguments)
{
    const CommandResult now = RunKmtool("TZ=Europe/Prague", "time now");
    EXPECT_EQ(now.exitCode, 0);
    EXPECT_NE(now.out.find("\nutc: "), std::string::npos);
    EXPECT_NE(now.out.find("\nlocal: "), std::string::npos);
    EXPECT_NE(now.out.find("\ntick: "), std::string::npos);
    // A zone without daylight saving and with a quarter-hour offset.
    const CommandResult kathmandu = RunKmtool("TZ=Asia/Kathmandu", "time now");
    EXPECT_NE(kathmandu.out.find(" +05:45\ntick: "), std::string::npos) << kathmandu.out;
    for (const char* bad : {"", "-1", "12abc", "0x", "18446744073709551616", "1 2"})
        EXPECT_EQ(RunKmtool("", std::string("time ") + bad).exitCode, 2) << bad;
}
