// The interlocked operations sit on the path of every string copy and release.
#include <benchmark/benchmark.h>

#include "platform/locks/interlocked.h"

namespace {

LONG g_shared = 0;

void BM_InterlockedIncrementDecrement(benchmark::State& state)
{
    LONG local = 0;
    for (auto _ : state) {
        _InterlockedIncrement(&local);
        benchmark::DoNotOptimize(_InterlockedDecrement(&local));
    }
}
BENCHMARK(BM_InterlockedIncrementDecrement);

// Several threads on one counter: the cost of the one process-wide lock under contention.
void BM_InterlockedContended(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(_InterlockedExchangeAdd(&g_shared, 1));
}
BENCHMARK(BM_InterlockedContended)->ThreadRange(1, 8);

void BM_InterlockedCompareExchange(benchmark::State& state)
{
    LONG local = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(_InterlockedCompareExchange(&local, 1, 0));
}
BENCHMARK(BM_InterlockedCompareExchange);

}  // namespace
