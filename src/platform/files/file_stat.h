// What the file functions report from a stat record: Win32 attributes and time stamps.
#pragma once

#include <sys/stat.h>

#include <ctime>

#include "platform/time/win_time.h"
#include "platform/system/win_types.h"

// FILE_ATTRIBUTE_NORMAL, or FILE_ATTRIBUTE_READONLY when this process may not write
// the path; FILE_ATTRIBUTE_DIRECTORY added for a directory. errno is kept.
DWORD FileAttributesFromStat(const char* path, const struct stat& info);
// The file stamp (see TimespecToFileTime) of a time in whole seconds.
FILETIME WholeSecondsFileTime(time_t seconds);
