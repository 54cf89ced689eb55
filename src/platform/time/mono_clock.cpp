/*
 * Reads CLOCK_MONOTONIC through MonotonicNow and turns it into microseconds, into absolute
 * deadlines, and back into milliseconds left, so MonotonicDeadline and MonotonicRemaining pair up
 * on the same clock.
 */
#include "platform/time/mono_clock.h"

namespace {

timespec MonotonicNow()
{
    timespec now{};
    // CLOCK_MONOTONIC cannot fail with a valid pointer.
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

constexpr long kNanosPerSecond = 1000000000L;

}  // namespace

uint64_t MonotonicMicroseconds()
{
    const timespec now = MonotonicNow();
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

timespec MonotonicDeadline(DWORD milliseconds)
{
    timespec deadline = MonotonicNow();
    deadline.tv_sec += static_cast<time_t>(milliseconds / 1000u);
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000u) * 1000000L;
    // Both parts start below a second, so one carry is enough: with now at 5 s 900,000,000 ns and
    // 250 ms, tv_nsec reaches 1,150,000,000 and becomes 150,000,000 with tv_sec at 6.
    if (deadline.tv_nsec >= kNanosPerSecond) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= kNanosPerSecond;
    }
    return deadline;
}

DWORD MonotonicRemaining(const timespec& deadline)
{
    const timespec now = MonotonicNow();
    const int64_t left_ns = (static_cast<int64_t>(deadline.tv_sec) - now.tv_sec) * kNanosPerSecond +
                            (deadline.tv_nsec - now.tv_nsec);
    if (left_ns <= 0)
        return 0;
    // Round up, so a wait for the remainder never ends before the deadline.
    const int64_t left_ms = (left_ns + 999999) / 1000000;
    return left_ms > 0xFFFFFFFEll ? 0xFFFFFFFEu : static_cast<DWORD>(left_ms);
}
