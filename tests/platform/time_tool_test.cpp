// kmtool time, run with TZ in its own environment: local times follow the zone's
// daylight-saving rules at each moment.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/win_time.h"

namespace {

struct ToolResult {
    int status;
    std::string output;
};

// Runs the tool through the shell with `environment` put before it as VAR=value words, so TZ is
// set for that one command only. The path is single-quoted but the arguments are not, so "1 2"
// reaches the tool as two words. Standard error is dropped, so `output` holds standard output
// only.
ToolResult RunKmtool(const std::string& environment, const std::string& arguments)
{
    // Status -1 means no result: popen failed, or the tool did not exit normally (for example, a
    // signal killed it).
    ToolResult result{-1, {}};
    const std::string command = environment + " '" KMTOOL_PATH "' " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[1024];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, got);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The tool's decimal filetime argument for a Unix second, made by UnixTimeToWindowsTime with 0 as
// its second argument.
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
    // The middle cases straddle the spring change: 00:59:59 UTC is 01:59:59 +01:00, and one second
    // later is 03:00:00 +02:00, so local 02:xx never shows. The last two straddle the autumn
    // change: local 02:00:00 to 02:59:59 comes twice, first at +02:00 and then at +01:00.
    for (const Case& c : cases) {
        const std::string value = FileTimeArgument(c.unixSeconds);
        const ToolResult result = RunKmtool("TZ=Europe/Prague", "time " + value);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.output, "filetime: " + value + "\n" + c.utc + "\n" + c.local + "\n");
    }
    // The same moment in UTC and in hexadecimal.
    const ToolResult utc = RunKmtool("TZ=UTC", "time 0x01DA47AA5D872000");
    EXPECT_EQ(utc.status, 0);
    EXPECT_NE(utc.output.find("local: 2024-01-15 12:00:00.000 Monday +00:00\n"), std::string::npos) << utc.output;
}

TEST(TimeTool, NowAndBadArguments)
{
    const ToolResult now = RunKmtool("TZ=Europe/Prague", "time now");
    EXPECT_EQ(now.status, 0);
    EXPECT_NE(now.output.find("\nutc: "), std::string::npos);
    EXPECT_NE(now.output.find("\nlocal: "), std::string::npos);
    EXPECT_NE(now.output.find("\ntick: "), std::string::npos);
    // A zone without daylight saving and with a quarter-hour offset.
    const ToolResult kathmandu = RunKmtool("TZ=Asia/Kathmandu", "time now");
    // The offset must be the last thing before the tick line.
    EXPECT_NE(kathmandu.output.find(" +05:45\ntick: "), std::string::npos) << kathmandu.output;
    // Each of these must exit with 2: an empty value, a negative, trailing junk, a bare 0x, 2^64
    // (one past the largest unsigned 64-bit value) and two values.
    for (const char* bad : {"", "-1", "12abc", "0x", "18446744073709551616", "1 2"})
        EXPECT_EQ(RunKmtool("", std::string("time ") + bad).status, 2) << bad;
}
