/*
 * Sanitizer hooks add each allocation's size to a running count of held bytes and subtract each
 * freed block's size, keeping the highest count seen; HeapMeter's static calls only read or zero
 * these two counters. Without a sanitizer no hook is installed, so both stay at zero.
 */
#include "heap_meter.h"

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KM_HEAP_METER 1
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif

namespace session_test {

namespace {

std::atomic<int64_t> s_held{0};
std::atomic<int64_t> s_peak{0};

#ifdef KM_HEAP_METER
void Allocated(const volatile void*, size_t size)
{
    const int64_t held = s_held.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed) +
                         static_cast<int64_t>(size);
    int64_t peak = s_peak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop stops once another thread stored a larger value;
    // with peak 100 and held 150, peak becomes 150.
    while (held > peak && !s_peak.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
    }
}

void Freed(const volatile void* block)
{
    // The free hook gets no size, so the sanitizer's recorded size of the block is subtracted; a
    // free of null changes nothing.
    if (block)
        s_held.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(block)), std::memory_order_relaxed);
}

// Installed once, when the test program starts.
const bool s_installed = __sanitizer_install_malloc_and_free_hooks(Allocated, Freed) != 0;
#else
const bool s_installed = false;
#endif

}  // namespace

bool HeapMeter::Available()
{
    return s_installed;
}

void HeapMeter::Reset()
{
    s_held = 0;
    s_peak = 0;
}

int64_t HeapMeter::Held()
{
    return s_held.load();
}

int64_t HeapMeter::Peak()
{
    return s_peak.load();
}

}  // namespace session_test
