/*
 * Answers small system queries for the emulation: uptime from /proc/uptime, a boot instant derived
 * from it and the clock, a null-checked timegm, and the installation and log directories. Each
 * directory string is built once in a function-local static, so every returned pointer stays valid
 * for the process lifetime. The log path is built from the installation path, and the wide forms
 * are converted from the narrow ones.
 */
#include "platform/system/system_paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <string>

#include "platform/text/code_page.h"

namespace {

const char kSuperUserInstallPath[] = "/opt/Zelvaro/";
constexpr size_t kWorkingDirectorySize = 4096;

// Measures with a null output first, then converts into a string of exactly that size. The length
// is passed explicitly, so no terminator is converted; std::wstring supplies its own. Empty input
// or a failed measure gives an empty string.
std::wstring Utf8ToWide(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    const int needed = MultiByteToWideChar(65001, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (needed <= 0)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(needed), L'\0');
    MultiByteToWideChar(65001, 0, text.data(), static_cast<int>(text.size()), wide.data(), needed);
    return wide;
}

const std::string& InstallPath()
{
    static const std::string path = [] {
        if (getuid() == 0)
            return std::string(kSuperUserInstallPath);
        char directory[kWorkingDirectorySize];
        // An unreadable working directory leaves the path relative to the root.
        if (!getcwd(directory, sizeof directory))
            directory[0] = '\0';
        return std::string(directory) + "/../";
    }();
    return path;
}

const std::string& LogPath()
{
    static const std::string path = InstallPath() + "log/";
    return path;
}

}  // namespace

double getUptimeSeconds()
{
    const int fd = open("/proc/uptime", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[128];
    // One byte is held back so the buffer is never filled entirely. from_chars stops at the space
    // after the first number: "12345.67 54321.00" gives 12345.67.
    const ssize_t length = read(fd, text, sizeof text - 1);
    close(fd);
    if (length <= 0)
        return 0;
    // from_chars reads the C format whatever locale the host process has set.
    double seconds = 0;
    const std::from_chars_result parsed = std::from_chars(text, text + length, seconds);
    if (parsed.ec != std::errc() || seconds < 0)
        return 0;
    return seconds;
}

FILETIME GetBootupTime()
{
    static const FILETIME bootTime = [] {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        timespec boot{};
        // Uptime is cut to whole seconds and tv_nsec stays 0. With now 1000, an offset of 3600 and
        // uptime 250.9, boot is 1000 + 3600 - 250 = 4350.
        boot.tv_sec = now.tv_sec + LocalUtcOffsetSeconds(now.tv_sec) - static_cast<time_t>(getUptimeSeconds());
        FILETIME fileTime{};
        TimespecToFileTime(&boot, &fileTime);
        return fileTime;
    }();
    return bootTime;
}

time_t portable_timegm(struct tm* fields)
{
    if (!fields)
        return static_cast<time_t>(-1);
    return timegm(fields);
}

const char* GetInstallPathA()
{
    return InstallPath().c_str();
}

const wchar_t* GetInstallPathW()
{
    // Holds at most kWorkingDirectorySize wide characters.
    static const std::wstring path = Utf8ToWide(InstallPath()).substr(0, kWorkingDirectorySize);
    return path.c_str();
}

const char* GetLogPathA()
{
    return LogPath().c_str();
}

const wchar_t* GetLogPathW()
{
    static const std::wstring path = Utf8ToWide(LogPath());
    return path.c_str();
}
