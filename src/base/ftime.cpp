/*
 * Converts file-time values to and from SYSTEMTIME breakdowns, Unix seconds and FAT date and time
 * words, and reads the present UTC time. Local-time conversions go through GetTimezoneBias, which
 * caches the zone bias in three atomics shared by every thread and recomputes it once the cached
 * value is older than a minute.
 */
#include "base/ftime.h"

#include <atomic>

#include "platform/time/monotonic_time.h"

namespace {

constexpr uint64_t kBiasLifetimeMs = 60000;

// The bias cache is shared by all threads without a lock: a racing reader sees the
// old or the new bias, both valid.
std::atomic<LONGLONG> g_bias{0};
std::atomic<uint64_t> g_biasReadAt{0};
// Stored last with release after the bias and its time, so a reader that sees true with acquire
// also sees both values.
std::atomic<bool> g_biasKnown{false};

}  // namespace

FTIME::FTIME(const SYSTEMTIME& systemTime)
{
    FILETIME fileTime{};
    if (SystemTimeToFileTime(&systemTime, &fileTime))
        m_value = FileTimeToValue(fileTime);
}

FTIME::operator SYSTEMTIME() const
{
    const FILETIME fileTime = FileTimeFromValue(m_value);
    SYSTEMTIME systemTime{};
    FileTimeToSystemTime(&fileTime, &systemTime);
    return systemTime;
}

FTIME Now()
{
    FILETIME fileTime{};
    GetSystemTimeAsFileTime(&fileTime);
    return FTIME(fileTime);
}

LONGLONG GetTimezoneBias()
{
    const uint64_t now = MonotonicMilliseconds();
    if (g_biasKnown.load(std::memory_order_acquire) &&
        now - g_biasReadAt.load(std::memory_order_relaxed) <= kBiasLifetimeMs)
        return g_bias.load(std::memory_order_relaxed);
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    // The C library offset is local minus UTC, so it is negated: UTC+1 (3600 s) gives a bias of
    // -36,000,000,000 units.
    const LONGLONG bias = -static_cast<LONGLONG>(LocalUtcOffsetSeconds(wall.tv_sec)) *
                          static_cast<LONGLONG>(kFileTimeUnitsPerSecond);
    g_bias.store(bias, std::memory_order_relaxed);
    g_biasReadAt.store(now, std::memory_order_relaxed);
    g_biasKnown.store(true, std::memory_order_release);
    return bias;
}

FTIME UtcToLocal(FTIME utc)
{
    // Subtracting a negative bias adds it: east of Greenwich the local time is later.
    return FTIME(static_cast<ULONGLONG>(utc) - static_cast<ULONGLONG>(GetTimezoneBias()));
}

ULONGLONG FTIMEtoS1970(FTIME fileTime)
{
    return (static_cast<ULONGLONG>(fileTime) - kEpochDifferenceFileTime) / kFileTimeUnitsPerSecond;
}

FTIME S1970toFTIME(ULONGLONG seconds)
{
    return FTIME(seconds * kFileTimeUnitsPerSecond + kEpochDifferenceFileTime);
}

bool FTIMEtoFATDT(FTIME fileTime, WORD* date, WORD* time)
{
    const SYSTEMTIME local = static_cast<SYSTEMTIME>(UtcToLocal(fileTime));
    if (local.wYear < 1980 || local.wYear > 2107)
        return false;
    if (date)
        *date = static_cast<WORD>(local.wDay | local.wMonth << 5 | (local.wYear - 1980) << 9);
    if (time)
        *time = static_cast<WORD>(local.wSecond / 2 | local.wMinute << 5 | local.wHour << 11);
    return true;
}
