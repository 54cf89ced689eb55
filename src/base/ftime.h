// Time values on the file-time scale (FTIME, 100-ns units since 1601 UTC) and the
// plain millisecond and second counts MTIME and STIME, with their conversions.
// Arithmetic is unsigned 64-bit and wraps.
#pragma once

#include "platform/time/win_time.h"

class MTIME;
class STIME;

class FTIME {
public:
    FTIME() = default;
    explicit FTIME(ULONGLONG value) : m_value(value) {}
    explicit FTIME(const STIME& seconds);
    explicit FTIME(const MTIME& milliseconds);
    explicit FTIME(const FILETIME& fileTime) : m_value(FileTimeToValue(fileTime)) {}
    // Through SystemTimeToFileTime: 0 for fields that no file time stands for.
    explicit FTIME(const SYSTEMTIME& systemTime);

    operator ULONGLONG() const { return m_value; }
    operator FILETIME() const { return FileTimeFromValue(m_value); }
    // UTC breakdown through FileTimeToSystemTime.
    operator SYSTEMTIME() const;

    FTIME operator+(const FTIME& other) const { return FTIME(m_value + other.m_value); }
    FTIME operator-(const FTIME& other) const { return FTIME(m_value - other.m_value); }
    bool operator==(const FTIME& other) const { return m_value == other.m_value; }
    bool operator!=(const FTIME& other) const { return m_value != other.m_value; }
    bool operator<(const FTIME& other) const { return m_value < other.m_value; }
    bool operator<=(const FTIME& other) const { return m_value <= other.m_value; }
    bool operator>(const FTIME& other) const { return m_value > other.m_value; }
    bool operator>=(const FTIME& other) const { return m_value >= other.m_value; }

private:
    ULONGLONG m_value = 0;
};

class MTIME {
public:
    MTIME() = default;
    explicit MTIME(ULONGLONG value) : m_value(value) {}
    explicit MTIME(const FTIME& fileTime) : m_value(static_cast<ULONGLONG>(fileTime) / 10000u) {}
    explicit MTIME(const STIME& seconds);

    operator ULONGLONG() const { return m_value; }

private:
    ULONGLONG m_value = 0;
};

class STIME {
public:
    STIME() = default;
    explicit STIME(ULONGLONG value) : m_value(value) {}
    explicit STIME(const FTIME& fileTime) : m_value(static_cast<ULONGLONG>(fileTime) / kFileTimeUnitsPerSecond) {}
    explicit STIME(const MTIME& milliseconds) : m_value(static_cast<ULONGLONG>(milliseconds) / 1000u) {}

    operator ULONGLONG() const { return m_value; }

private:
    ULONGLONG m_value = 0;
};

inline FTIME::FTIME(const STIME& seconds) : m_value(static_cast<ULONGLONG>(seconds) * kFileTimeUnitsPerSecond) {}
inline FTIME::FTIME(const MTIME& milliseconds) : m_value(static_cast<ULONGLONG>(milliseconds) * 10000u) {}
inline MTIME::MTIME(const STIME& seconds) : m_value(static_cast<ULONGLONG>(seconds) * 1000u) {}

// The present UTC time.
FTIME Now();
// The local zone's present bias in file-time units: UTC minus local time (positive
// west of Greenwich). Read again at most once a minute.
LONGLONG GetTimezoneBias();
// A UTC time shifted by the present bias to local time.
FTIME UtcToLocal(FTIME utc);
// Unix seconds of a file time (unsigned: times before 1970 wrap) and back.
ULONGLONG FTIMEtoS1970(FTIME fileTime);
FTIME S1970toFTIME(ULONGLONG seconds);
// The FAT date and time words of a UTC time shown in local time; false (outputs
// untouched) outside the FAT years 1980 to 2107.
bool FTIMEtoFATDT(FTIME fileTime, WORD* date, WORD* time);
