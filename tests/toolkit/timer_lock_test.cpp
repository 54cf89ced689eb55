// One-shot timers on the GUI loop, the lock scopes that serialise nothing, and notices.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "toolkit/lock.h"
#include "toolkit/windows/notification.h"
#include "toolkit/timer.h"
#include "toolkit_test_support.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using toolkit_test::RunLoopFor;
using toolkit_test::RunLoopUntil;

// Records the number of calls, the data pointer of the last call and when that call came; the
// tests read these fields after running the loop.
class CountingTimerListener : public Toolkit::TimerListener {
public:
    void onTimeout(void* data) override
    {
        ++calls;
        lastData = data;
        firedAt = steady_clock::now();
    }
    int calls = 0;
    void* lastData = nullptr;
    steady_clock::time_point firedAt;
};

TEST(Timer, ReArmingRestartsTheIntervalAndFiresOnce)
{
    CountingTimerListener listener;
    int data = 0;
    Toolkit::Timer timer(&listener, &data);
    timer.setTimer(100);
    // The first interval runs out while the loop does not run: the expiry is due, not yet
    // handled, when the timer is armed again.
    std::this_thread::sleep_for(milliseconds(150));
    // The moment of the second arming, against which the time of the single call is measured.
    const auto rearmed = steady_clock::now();
    timer.setTimer(100);
    EXPECT_TRUE(RunLoopUntil([&] { return listener.calls > 0; }));
    // Running the loop another 200 ms after the first call shows that neither arming leaves a
    // second call behind.
    RunLoopFor(200);
    EXPECT_EQ(listener.calls, 1);
    EXPECT_GE(listener.firedAt - rearmed, milliseconds(100)) << "a whole interval from the second arming";
    EXPECT_EQ(listener.lastData, &data);
}

// With 150 ms of loop, longer than every interval armed here, no call at all shows that cancel and
// the destructor drop the pending expiry.
TEST(Timer, CancelledOrDestroyedTimersNeverCallTheirListener)
{
    CountingTimerListener listener;
    Toolkit::Timer cancelled(&listener, nullptr);
    cancelled.cancel();  // not armed: nothing
    cancelled.setTimer(20);
    cancelled.cancel();
    cancelled.cancel();
    // Deleted while armed and before the loop ever runs, so its expiry is still pending at
    // deletion.
    auto* destroyed = new Toolkit::Timer(&listener, nullptr);
    destroyed->setTimer(20);
    delete destroyed;
    Toolkit::Timer silent(nullptr, nullptr);  // expires without a listener
    silent.setTimer(10);
    RunLoopFor(150);
    EXPECT_EQ(listener.calls, 0);
}

TEST(Timer, ListenerMayReArmOrDeleteItsTimer)
{
    struct Rearming : Toolkit::TimerListener {
        void onTimeout(void*) override
        {
            // Re-arms after the first and second calls only, so the chain stops at exactly three.
            if (++calls < 3)
                timer->setTimer(5);
        }
        Toolkit::Timer* timer = nullptr;
        int calls = 0;
    } rearming;
    Toolkit::Timer timer(&rearming, nullptr);
    rearming.timer = &timer;
    timer.setTimer(5);
    EXPECT_TRUE(RunLoopUntil([&] { return rearming.calls == 3; }));

    struct Deleting : Toolkit::TimerListener {
        void onTimeout(void*) override
        {
            // The timer is deleted from inside its own callback; clearing the pointer lets the
            // loop predicate see that the callback ran.
            delete timer;
            timer = nullptr;
        }
        Toolkit::Timer* timer = nullptr;
    } deleting;
    deleting.timer = new Toolkit::Timer(&deleting, nullptr);
    deleting.timer->setTimer(5);
    EXPECT_TRUE(RunLoopUntil([&] { return deleting.timer == nullptr; }));
}

TEST(LockScopes, NestedAndConcurrentScopesNeverBlock)
{
    pthread_rwlock_t rwlock = PTHREAD_RWLOCK_INITIALIZER;
    // Held for writing elsewhere: a scope that took it would block.
    ASSERT_EQ(pthread_rwlock_wrlock(&rwlock), 0);
    std::atomic<int> done{0};
    // Runs on two extra threads and on the main one at once; if any scope took the write-held
    // rwlock, its thread would block, a join would never return and done would not reach 3.
    auto scopes = [&] {
        Toolkit::Lock outer;
        Toolkit::Lock inner(nullptr);
        Toolkit::WLock write(&rwlock);
        Toolkit::RLock read(&rwlock);
        Toolkit::WLock writeAgain(&rwlock);
        std::this_thread::sleep_for(milliseconds(20));
        done.fetch_add(1);
    };
    std::thread first(scopes);
    std::thread second(scopes);
    scopes();
    first.join();
    second.join();
    EXPECT_EQ(done.load(), 3);
    pthread_rwlock_unlock(&rwlock);
    pthread_rwlock_destroy(&rwlock);
}

TEST(LockScopes, ALockWithAMutexLocksIt)
{
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    {
        Toolkit::Lock scope(&mutex);
        // The trylock runs on another thread, so it tests whether the mutex is held, not which
        // thread holds it.
        std::thread([&] { EXPECT_NE(pthread_mutex_trylock(&mutex), 0); }).join();
        scope.unlock();
        std::thread([&] {
            ASSERT_EQ(pthread_mutex_trylock(&mutex), 0);
            pthread_mutex_unlock(&mutex);
        }).join();
        scope.lock();
    }
    // Once the scope has ended, the mutex is free again, so the destructor released the lock taken
    // again by lock().
    EXPECT_EQ(pthread_mutex_trylock(&mutex), 0);
    pthread_mutex_unlock(&mutex);
}

TEST(LockScopesDeathTest, ANullReadWriteLockIsABrokenInvariant)
{
    // The death message must contain "m_rwlock", so a null rwlock has to stop the process with
    // output naming that member.
    EXPECT_DEATH({ Toolkit::RLock scope(nullptr); }, "m_rwlock");
    EXPECT_DEATH({ Toolkit::WLock scope(nullptr); }, "m_rwlock");
}

TEST(Notification, ShowsAndKeepsNothing)
{
    // Nothing is asserted: creating and deleting the notice, then turning the loop, must not crash
    // or reach the deleted object.
    auto* notice = new Toolkit::Notification(nullptr, L"grab scroll", 0);
    delete notice;
    RunLoopFor(10);
}

}  // namespace
