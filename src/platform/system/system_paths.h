// Small system queries of the emulation: uptime and boot time, a UTC mktime, the
// installation and log directories, and two trivial Win32 helpers.
#pragma once

#include <time.h>

#include "platform/time/win_time.h"
#include "platform/system/win_types.h"

// Seconds since boot, the first number of "/proc/uptime"; 0 when it cannot be read.
// Parsed independently of any locale, so no process-wide setting is touched.
double getUptimeSeconds();

// The boot instant in local time (now + the zone's present offset - whole seconds of
// uptime), worked out on the first call and returned unchanged afterwards.
FILETIME GetBootupTime();

// The broken-down time read as UTC (timegm); the environment and zone stay untouched.
time_t portable_timegm(struct tm* fields);

// "/opt/Zelvaro/" for the super-user, else the working directory at the first call
// followed by "/../". Worked out once; later directory changes do not alter it.
const char* GetInstallPathA();
const wchar_t* GetInstallPathW();
// The installation path followed by "log/", once.
const char* GetLogPathA();
const wchar_t* GetLogPathW();

// Every pointer counts as readable.
inline BOOL IsBadReadPtr(const void*, int) { return 0; }
inline const wchar_t* CharNext(const wchar_t* p) { return p + 1; }
inline wchar_t* CharNext(wchar_t* p) { return p + 1; }
