/*
 * Millisecond readings of CLOCK_MONOTONIC, and a sleep that hands nanosleep its own remainder, so
 * a sleep cut by a signal resumes for only the rest.
 */
#include "platform/time/monotonic_time.h"

#include <cerrno>
#include <ctime>

uint64_t MonotonicMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

void SleepMilliseconds(uint32_t milliseconds)
{
    timespec remaining{static_cast<time_t>(milliseconds / 1000u), static_cast<long>(milliseconds % 1000u) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}
