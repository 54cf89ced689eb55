/*
 * Tests the helpers in system_paths.h: the UTC time conversion, uptime and boot time against the
 * kernel's boot clock, and the install and log paths, which depend on whether the user is the
 * super-user and stay fixed after first use.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/system/system_paths.h"

namespace {

struct TimegmCase {
    int year, month, day, hour, minute, second;
    time_t expected;
};

TEST(SystemPaths, PortableTimegmReadsFieldsAsUtcAndLeavesTzAlone)
{
    const char* tzBefore = std::getenv("TZ");
    const std::string tzTextBefore = tzBefore ? tzBefore : "";
    // The cases are the epoch, a leap day, one second past the largest 32-bit signed value, and a
    // valid date whose answer is -1, the same value the null call below returns.
    const TimegmCase cases[] = {
        {1970, 1, 1, 0, 0, 0, 0},
        {2000, 2, 29, 12, 30, 15, 951827415},
        {2038, 1, 19, 3, 14, 8, 2147483648LL},
        {1969, 12, 31, 23, 59, 59, -1},
    };
    for (const TimegmCase& c : cases) {
        struct tm fields {};
        fields.tm_year = c.year - 1900;
        fields.tm_mon = c.month - 1;
        fields.tm_mday = c.day;
        fields.tm_hour = c.hour;
        fields.tm_min = c.minute;
        fields.tm_sec = c.second;
        fields.tm_isdst = 1;  // ignored for UTC
        EXPECT_EQ(portable_timegm(&fields), c.expected) << c.year << "-" << c.month << "-" << c.day;
    }
    // The earlier TZ text was copied because changing TZ can invalidate the pointer getenv
    // returned; whether TZ is set and its text must both be unchanged.
    const char* tzAfter = std::getenv("TZ");
    EXPECT_EQ(tzBefore == nullptr, tzAfter == nullptr);
    EXPECT_EQ(tzTextBefore, tzAfter ? tzAfter : "");
    EXPECT_EQ(portable_timegm(nullptr), static_cast<time_t>(-1));
}

TEST(SystemPaths, UptimeAndBootTimeAgreeWithTheBootClock)
{
    timespec boot{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    const double uptime = getUptimeSeconds();
    EXPECT_GT(uptime, 0.0);
    // Uptime is compared with the whole seconds of CLOCK_BOOTTIME, with 2 seconds allowed for the
    // gap between the two reads.
    EXPECT_NEAR(uptime, static_cast<double>(boot.tv_sec), 2.0);

    const FILETIME first = GetBootupTime();
    const FILETIME second = GetBootupTime();
    EXPECT_EQ(FileTimeToValue(first), FileTimeToValue(second));

    // A local-time boot instant: now + present offset - uptime, to within a few seconds.
    const time_t now = time(nullptr);
    // Expected boot instant in seconds: local now minus uptime, moved by kEpochDifferenceSeconds
    // to the epoch GetBootupTime counts from; dividing its value by kFileTimeUnitsPerSecond gives
    // seconds to compare.
    const LONGLONG expectedSeconds = static_cast<LONGLONG>(now) + LocalUtcOffsetSeconds(now) -
                                     static_cast<LONGLONG>(uptime) + kEpochDifferenceSeconds;
    const LONGLONG actualSeconds = static_cast<LONGLONG>(FileTimeToValue(first) / kFileTimeUnitsPerSecond);
    EXPECT_LE(std::llabs(actualSeconds - expectedSeconds), 3);
}

// The install and log paths are worked out once; a later directory change does not
// alter them. Run as a normal user in a child (the test may run as the super-user).
TEST(SystemPaths, InstallAndLogPathsAreFixedAtFirstUse)
{
    const std::string install = GetInstallPathA();
    // The super-user gets a fixed install path; anyone else gets the working directory with "/../"
    // added.
    if (getuid() == 0) {
        EXPECT_EQ(install, "/opt/Zelvaro/");
    } else {
        char directory[4096];
        ASSERT_NE(getcwd(directory, sizeof directory), nullptr);
        EXPECT_EQ(install, std::string(directory) + "/../");
    }
    EXPECT_EQ(std::string(GetLogPathA()), install + "log/");
    EXPECT_EQ(std::wstring(GetInstallPathW()), std::wstring(install.begin(), install.end()));
    EXPECT_EQ(std::wstring(GetLogPathW()), std::wstring(install.begin(), install.end()) + L"log/");

    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    // A change of directory after first use must not move the paths; the old directory is put back
    // for later tests.
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(std::string(GetInstallPathA()), install);
    EXPECT_EQ(std::string(GetLogPathA()), install + "log/");
    ASSERT_EQ(chdir(before), 0);
}

TEST(SystemPaths, NormalUserGetsTheWorkingDirectory)
{
    if (getuid() != 0)
        GTEST_SKIP() << "already a normal user; covered by the test above";
    if (access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "setpriv is not available";
    // Runs this same binary again through /proc/<pid>/exe, as another user and from /tmp, limited
    // to the test above, so that test's non-root branch runs in a new process.
    const std::string command = "cd /tmp && /usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups /proc/" +
                                std::to_string(getpid()) +
                                "/exe --gtest_filter=SystemPaths.InstallAndLogPathsAreFixedAtFirstUse >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(SystemPaths, TrivialHelpers)
{
    // IsBadReadPtr returns 0 even for a null pointer, and CharNext moves on by one wide character.
    EXPECT_EQ(IsBadReadPtr(nullptr, 10), 0);
    const wchar_t text[] = L"ab";
    EXPECT_EQ(CharNext(text), text + 1);
}

}  // namespace
