// CKMCTime: a time or a span in 100-ns units, used by the session for its timers.
// GetCurrentTime stores local time on the file-time scale; the difference of two
// values is a span, compared with millisecond counts.
#pragma once

#include "base/cstring.h"
#include "platform/time/win_time.h"

class CKMCTime {
public:
    CKMCTime() = default;
    explicit CKMCTime(LONGLONG raw) : m_time(raw) {}
    explicit CKMCTime(ULARGE_INTEGER raw) : m_time(static_cast<LONGLONG>(raw.QuadPart)) {}
    // Through SystemTimeToFileTime; 0 for fields that no file time stands for.
    explicit CKMCTime(const SYSTEMTIME* systemTime);

    // Reads the local time, stores it and returns it.
    CKMCTime GetCurrentTime();

    LONGLONG GetULTime() const { return m_time; }
    ULONGLONG GetMillisecs() const { return static_cast<ULONGLONG>(m_time) / 10000u; }

    CKMCTime operator-(const CKMCTime& other) const { return CKMCTime(Minus(m_time, other.m_time)); }
    CKMCTime operator+(const CKMCTime& other) const { return CKMCTime(Plus(m_time, other.m_time)); }
    CKMCTime operator-(long long ms) const { return CKMCTime(Minus(m_time, Units(ms))); }
    CKMCTime operator+(long long ms) const { return CKMCTime(Plus(m_time, Units(ms))); }
    CKMCTime(const CKMCTime& other) = default;
    CKMCTime& operator=(const CKMCTime& other) = default;
    CKMCTime& operator=(long long ms)
    {
        m_time = Units(ms);
        return *this;
    }

    bool operator<(const CKMCTime& other) const { return m_time < other.m_time; }
    bool operator>(const CKMCTime& other) const { return m_time > other.m_time; }
    bool operator==(const CKMCTime& other) const { return m_time == other.m_time; }
    bool operator<(long long ms) const { return m_time < Units(ms); }
    bool operator>(long long ms) const { return m_time > Units(ms); }
    // Whole milliseconds: 1500.9 ms equals 1500.
    bool operator==(long long ms) const { return static_cast<ULONGLONG>(m_time) / 10000u == static_cast<ULONGLONG>(ms); }

    // The stored (already local) value broken down, and its fields.
    SYSTEMTIME GetSTime() const;
    int GetYear() const { return GetSTime().wYear; }
    int GetMonth() const { return GetSTime().wMonth; }
    int GetDay() const { return GetSTime().wDay; }
    int GetHour() const { return GetSTime().wHour; }
    int GetMinute() const { return GetSTime().wMinute; }
    int GetSeconds() const { return GetSTime().wSecond; }

    // The C library's ctime text of the present moment (not of the stored value), line
    // feed included, e.g. "Sun Dec 13 22:10:00 2026\n". Both formats are ignored.
    CString GetDateTimeString(const wchar_t* dateFormat, const wchar_t* timeFormat) const;
    CString GetLongDateTimeString() const;
    CString GetDateTimeString() const;

private:
    // Wrapping 64-bit arithmetic, as the raw value is defined to wrap.
    static LONGLONG Plus(LONGLONG a, LONGLONG b)
    {
        return static_cast<LONGLONG>(static_cast<ULONGLONG>(a) + static_cast<ULONGLONG>(b));
    }
    static LONGLONG Minus(LONGLONG a, LONGLONG b)
    {
        return static_cast<LONGLONG>(static_cast<ULONGLONG>(a) - static_cast<ULONGLONG>(b));
    }
    static LONGLONG Units(long long ms) { return static_cast<LONGLONG>(static_cast<ULONGLONG>(ms) * 10000u); }

    LONGLONG m_time = 0;
};
