// Costs of the emulated kernel objects: an uncontended wait, a signal handed between
// two emulated threads, and creating and ending a thread.
#include <benchmark/benchmark.h>

#include "platform/kernel/handle_table.h"
#include "platform/kernel/sync_objects.h"
#include "platform/kernel/wait_group.h"
#include "platform/kernel/wthread.h"

namespace {

void BM_WaitOnSetManualEvent(benchmark::State& state)
{
    // A manual-reset event created signaled: a zero-timeout wait returns at once and leaves it
    // signaled, so every iteration takes the uncontended path.
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(WaitForSingleObject(event, 0));
    CloseHandle(event);
}
BENCHMARK(BM_WaitOnSetManualEvent);

// ping and pong reset automatically as a wait consumes them; stop is manual-reset, so once set it
// stays signaled for the ponger.
struct PingPong {
    HANDLE ping = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE pong = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

DWORD Ponger(LPVOID argument)
{
    auto* p = static_cast<PingPong*>(argument);
    HANDLE objects[2] = {p->ping, p->stop};
    // With wait-all FALSE the result is the index of the signaled object: 0 (ping) answers with
    // pong, and stop yields 1 and ends the thread.
    while (WaitForMultipleObjects(2, objects, FALSE, INFINITE) == 0)
        SetEvent(p->pong);
    return 0;
}

void BM_EventRoundTripBetweenThreads(benchmark::State& state)
{
    PingPong p;
    HANDLE thread = CreateThread(nullptr, 0, Ponger, &p, 0, nullptr);
    for (auto _ : state) {
        // One iteration is a full round trip: ping to the other thread and pong back.
        SetEvent(p.ping);
        WaitForSingleObject(p.pong, INFINITE);
    }
    SetEvent(p.stop);
    WaitForSingleObject(thread, INFINITE);
    for (HANDLE handle : {thread, p.ping, p.pong, p.stop})
        CloseHandle(handle);
}
BENCHMARK(BM_EventRoundTripBetweenThreads);

void BM_CreateAndEndThread(benchmark::State& state)
{
    for (auto _ : state) {
        // The thread body returns immediately, so the iteration times creation, exit and the wait
        // for it.
        HANDLE thread = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
}
BENCHMARK(BM_CreateAndEndThread);

}  // namespace
