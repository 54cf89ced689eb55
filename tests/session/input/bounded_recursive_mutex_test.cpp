/*
 * These tests check a recursive mutex with bounded waits. Its owning thread may lock it again
 * while already holding it. Other threads fail try_lock, and try_lock_for runs out its time, while
 * any level is still held. A waiting thread gets the mutex once the last level is released. A
 * second test has two threads guard a shared counter with it, mixing lock, try_lock_for and a
 * nested lock.
 */
#include "session/input/bounded_recursive_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(BoundedRecursiveMutex, TheOwnerTakesItAgainAndOthersWaitUntilTheLastUnlock)
{
    BoundedRecursiveMutex mutex;
    std::unique_lock<BoundedRecursiveMutex> outer(mutex);
    {
        std::lock_guard<BoundedRecursiveMutex> inner(mutex);
        // The owner's try_lock succeeds as a third level. The unlock just below returns it to two,
        // and the end of the inner guard leaves one.
        EXPECT_TRUE(mutex.try_lock());
        mutex.unlock();
    }
    // Still held once: another thread's bounded wait runs out.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(std::async(std::launch::async, [&] { return mutex.try_lock_for(50ms); }).get());
    // An elapsed time of at least 50 ms shows that the wait ran to its bound instead of giving up
    // at once.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    EXPECT_FALSE(std::async(std::launch::async, [&] { return mutex.try_lock(); }).get());

    // Released while the other thread waits: its wait ends with the lock.
    std::atomic<bool> waiting{false};
    auto taken = std::async(std::launch::async, [&] {
        waiting = true;
        const bool got = mutex.try_lock_for(30s);
        if (got)
            mutex.unlock();
        return got;
    });
    // The flag is set just before try_lock_for. The extra 20 ms sleep makes it likely the other
    // thread is already inside its 30 s wait when the last level is released.
    while (!waiting)
        std::this_thread::yield();
    std::this_thread::sleep_for(20ms);
    outer.unlock();
    // The waiting thread unlocks after it wins, so its thread never ends still holding the mutex.
    EXPECT_TRUE(taken.get());
}

TEST(BoundedRecursiveMutex, GuardsDataBetweenThreads)
{
    BoundedRecursiveMutex mutex;
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 2000; ++i) {
            std::unique_lock<BoundedRecursiveMutex> hold(mutex, std::defer_lock);
            // Odd passes use lock and even passes use try_lock_for, so both ways of taking the
            // mutex guard the counter. The lock_guard below then takes it a second time on the
            // same thread.
            if (i % 2)
                hold.lock();
            else
                ASSERT_TRUE(hold.try_lock_for(30s));
            std::lock_guard<BoundedRecursiveMutex> again(mutex);
            ++counter;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    // Two threads of 2000 passes each make 4000. Any increment lost to a race would leave the
    // count lower.
    EXPECT_EQ(counter, 4000);
}

}  // namespace
