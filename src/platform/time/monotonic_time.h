// Small monotonic-clock helpers for the lowest layer, which cannot use the emulated
// GetTickCount and Sleep that are built on top of it.
#pragma once

#include <cstdint>

// Milliseconds of the monotonic clock since an arbitrary start.
uint64_t MonotonicMilliseconds();
// Sleeps the given milliseconds, resuming after signals.
void SleepMilliseconds(uint32_t milliseconds);
