/*
 * Turns a stat record into Win32 attributes and file stamps. Read-only is judged by access() on
 * the path, not by the mode bits.
 */
#include "platform/files/file_stat.h"

#include <unistd.h>

#include <cerrno>

#include "platform/files/win_file.h"

DWORD FileAttributesFromStat(const char* path, const struct stat& info)
{
    // A failing access() would overwrite the errno the caller may still need.
    const int saved = errno;
    DWORD attributes = access(path, W_OK) == 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
    errno = saved;
    if (S_ISDIR(info.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    return attributes;
}

FILETIME WholeSecondsFileTime(time_t seconds)
{
    const timespec whole{seconds, 0};
    FILETIME fileTime;
    TimespecToFileTime(&whole, &fileTime);
    return fileTime;
}
