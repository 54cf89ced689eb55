#include "base/kmc_time.h"

CKMCTime::CKMCTime(const SYSTEMTIME* systemTime)
{
    FILETIME fileTime{};
    if (systemTime && SystemTimeToFileTime(systemTime, &fileTime))
        m_time = static_cast<LONGLONG>(FileTimeToValue(fileTime));
}

CKMCTime CKMCTime::GetCurrentTime()
{
    SYSTEMTIME local{};
    GetLocalTime(&local);
    *this = CKMCTime(&local);
    return *this;
}

SYSTEMTIME CKMCTime::GetSTime() const
{
    // The value is local time already (GetCurrentTime), so it is broken down as it
    // stands; shifting it by the local offset again would count the offset twice.
    const FILETIME fileTime = FileTimeFromValue(static_cast<ULONGLONG>(m_time));
    SYSTEMTIME fields{};
    FileTimeToSystemTime(&fileTime, &fields);
    return fields;
}
