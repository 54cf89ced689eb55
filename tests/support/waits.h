// The bounds of the tests' waits. A wait ends as soon as its condition holds; its bound is
// one that only a fault reaches, with the machine at several times its cores' load (a
// sanitized program's start there has taken a minute). Speed figures belong in the
// benchmarks (bench/), never in a test's bound.
#pragma once

#include <chrono>
#include <thread>

namespace km_test {

// Another process's doing: its start (Xvfb's display, a peer's or the test browser's first
// line), its exit, a rendezvous of two processes, a transfer, a window's mapping.
inline constexpr int kProcessWaitMs = 5 * 60 * 1000;
// A thread of the test's own process: a worker's step, a queued delivery.
inline constexpr int kThreadWaitMs = 60 * 1000;

// Polls done() every pollMs until it holds or timeoutMs of the monotonic clock have passed;
// returns done().
template <class Done>
bool WaitUntil(Done done, int timeoutMs = kThreadWaitMs, int pollMs = 2)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    return true;
}

}  // namespace km_test
