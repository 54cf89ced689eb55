// Readings of the monotonic clock (CLOCK_MONOTONIC: time since boot, never set
// back by the wall clock). Tick counts, time-outs and waits are measured on it so
// that a clock change neither stretches nor cuts a wait.
#pragma once

#include <time.h>

#include <cstdint>

#include "platform/time/monotonic_time.h"
#include "platform/system/win_types.h"

// Microseconds since boot (MonotonicMilliseconds is in monotonic_time.h).
uint64_t MonotonicMicroseconds();

// The absolute CLOCK_MONOTONIC instant `milliseconds` from now, for timed waits on
// a condition variable whose clock is CLOCK_MONOTONIC (pthread_condattr_setclock).
timespec MonotonicDeadline(DWORD milliseconds);

// Milliseconds left until `deadline` (a MonotonicDeadline value); 0 once it has passed.
DWORD MonotonicRemaining(const timespec& deadline);
