// What the process's heap holds, counted exactly by the sanitizer allocator's hooks (the
// test suites are built with AddressSanitizer or ThreadSanitizer): the bytes allocated
// and not yet freed since the last Reset, and the most they reached. Memory that a
// sanitizer keeps after a free (its quarantine) is not counted: this is what the code
// holds, the part of its resident memory that it decides.
#pragma once

#include <cstdint>

namespace session_test {

class HeapMeter {
public:
    // False without a sanitizer allocator: a test then has nothing to measure.
    static bool Available();
    // Counting starts again from here.
    static void Reset();
    // Bytes allocated since the last Reset less those freed (frees of older blocks
    // count too, so this may be below 0).
    static int64_t Held();
    // The most Held() reached since the last Reset.
    static int64_t Peak();
};

inline constexpr int64_t kMiB = 1024 * 1024;

}  // namespace session_test
