// The callout wheel under a manual clock: when callouts fire, the turns of the wheel,
// stopping and re-arming (also while a callout runs), and a clock that stands still
// without connections. These tests also run in the ThreadSanitizer build.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "../stack_test_support.h"
#include "support/waits.h"
#include "xtcp/stack/runtime/callout.h"
#include "xtcp/stack/runtime/clock.h"
#include "xtcp/stack/runtime/timer_thread.h"

using namespace xtcp;

namespace {

// Records the tick at which each callout ran (read after the clock stopped or under the
// lock).
struct Firings {
    std::mutex lock;
    std::vector<std::pair<int, int>> fired;  // (callout id, tick)

    void Add(int id)
    {
        std::lock_guard<std::mutex> hold(lock);
        fired.emplace_back(id, ticks.load());
    }
    std::vector<std::pair<int, int>> Get()
    {
        std::lock_guard<std::mutex> hold(lock);
        return fired;
    }
};

struct Tagged {
    Firings* firings;
    int id;
};

void Record(void* argument)
{
    auto* tagged = static_cast<Tagged*>(argument);
    tagged->firings->Add(tagged->id);
}

class Callout : public stacktest::StackTest {
protected:
    void SetUp() override
    {
        StackTest::SetUp();
        StartManualClock();
    }
    void Arm(callout* c, Tagged* tag, int to)
    {
        callout_init(c, 1);
        callout_reset(c, to, Record, tag);
    }
    Firings firings_;
};

using Fired = std::vector<std::pair<int, int>>;

}  // namespace

TEST_F(Callout, TheClockStandsStillWithoutConnections)
{
    stacktest::DebugCapture log;
    EXPECT_EQ(clock_->Advance(10), 0);
    EXPECT_EQ(ticks.load(), 0);
    Hold();
    EXPECT_EQ(clock_->Advance(10), 10);
    EXPECT_EQ(ticks.load(), 10);
    Release();
    // The thread goes back to sleep at once; further ticks are refused.
    for (int i = 0; i < 200 && clock_->Advance(1) > 0; ++i) {
    }
    const int stopped = ticks.load();
    EXPECT_EQ(clock_->Advance(5), 0);
    EXPECT_EQ(ticks.load(), stopped);
    EXPECT_GT(log.Count("Timer thread sleeps.\n"), 0);
    EXPECT_GT(log.Count("Timer thread wakes up.\n"), 0);
}

TEST_F(Callout, ZeroOrNegativeTicksFireAtTheNextTick)
{
    Hold();
    clock_->Advance(3);
    callout zero, negative, two;
    Tagged a{&firings_, 1}, b{&firings_, 2}, c{&firings_, 3};
    Arm(&zero, &a, 0);
    Arm(&negative, &b, -5);
    Arm(&two, &c, 2);
    EXPECT_TRUE(callout_pending(&zero));
    EXPECT_TRUE(callout_active(&zero));
    clock_->Advance(1);
    EXPECT_EQ(firings_.Get(), (Fired{{1, 4}, {2, 4}}));
    EXPECT_FALSE(callout_pending(&zero));
    EXPECT_TRUE(callout_active(&zero)) << "active until stopped or deactivated";
    clock_->Advance(1);
    EXPECT_EQ(firings_.Get(), (Fired{{1, 4}, {2, 4}, {3, 5}}));
}

TEST_F(Callout, ALaterTurnOfTheWheelWaitsForItsOwnTick)
{
    Hold();
    callout near, far;
    Tagged a{&firings_, 1}, b{&firings_, 2};
    Arm(&near, &a, 5);
    Arm(&far, &b, callwheelsize + 5);  // same bucket, one turn later
    EXPECT_EQ(callwheelsize, 8192);
    clock_->Advance(5);
    EXPECT_EQ(firings_.Get(), (Fired{{1, 5}}));
    clock_->Advance(callwheelsize - 1);
    EXPECT_EQ(firings_.Get().size(), 1u);
    clock_->Advance(1);
    EXPECT_EQ(firings_.Get(), (Fired{{1, 5}, {2, 8197}}));
}

TEST_F(Callout, StopAndResetChangeWhatIsPending)
{
    Hold();
    callout c, d;
    Tagged a{&firings_, 1}, b{&firings_, 2};
    Arm(&c, &a, 3);
    EXPECT_EQ(callout_stop(&c), 1);
    EXPECT_FALSE(callout_active(&c));
    EXPECT_EQ(callout_stop(&c), 0) << "not pending any more";
    Arm(&d, &b, 2);
    callout_reset(&d, 6, Record, &b);  // moved later
    clock_->Advance(10);
    EXPECT_EQ(firings_.Get(), (Fired{{2, 6}}));
}

TEST_F(Callout, ManyCalloutsInOneBucketAllFireOnTime)
{
    // 250 callouts due on later turns share the bucket with 20 due now, so the walk lets
    // go of its lock on the way; the first due one stops another due one behind it.
    Hold();
    std::vector<callout> later(250), now(20);
    std::vector<Tagged> tags;
    tags.reserve(270);
    for (size_t i = 0; i < later.size(); ++i) {
        tags.push_back({&firings_, 1000 + static_cast<int>(i)});
        Arm(&later[i], &tags.back(), 7 + callwheelsize * static_cast<int>(1 + i % 3));
    }
    struct Stopper {
        callout* victim;
        Firings* firings;
    } stopper{&now[15], &firings_};
    callout first;
    callout_init(&first, 1);
    callout_reset(&first, 7, [](void* p) {
        auto* s = static_cast<Stopper*>(p);
        s->firings->Add(99);
        callout_stop(s->victim);
    }, &stopper);
    for (size_t i = 0; i < now.size(); ++i) {
        tags.push_back({&firings_, static_cast<int>(i)});
        Arm(&now[i], &tags.back(), 7);
    }
    clock_->Advance(7);
    Fired expected{{99, 7}};
    for (int i = 0; i < 20; ++i) {
        if (i != 15)
            expected.emplace_back(i, 7);
    }
    EXPECT_EQ(firings_.Get(), expected);
    for (const callout& c : later)
        EXPECT_TRUE(callout_pending(&c));
    for (callout& c : later)
        callout_stop(&c);
}

TEST_F(Callout, DrainingARunningCalloutWaitsForItsEnd)
{
    Hold();
    struct Gate {
        std::mutex lock;
        std::condition_variable cv;
        bool entered = false;
        bool release = false;
        std::atomic<bool> finished{false};
    } gate;
    callout c;
    callout_init(&c, 1);
    callout_reset(&c, 1, [](void* p) {
        auto* g = static_cast<Gate*>(p);
        std::unique_lock<std::mutex> hold(g->lock);
        g->entered = true;
        g->cv.notify_all();
        g->cv.wait(hold, [g] { return g->release; });
        g->finished = true;
    }, &gate);
    std::thread ticker([&] { clock_->Advance(1); });
    {
        std::unique_lock<std::mutex> hold(gate.lock);
        gate.cv.wait(hold, [&] { return gate.entered; });
    }
    // Running: not pending. A plain stop returns at once; re-arming it is allowed.
    EXPECT_EQ(callout_stop(&c), 0);
    EXPECT_FALSE(gate.finished);
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard<std::mutex> hold(gate.lock);
        gate.release = true;
        gate.cv.notify_all();
    });
    EXPECT_EQ(callout_drain(&c), 0);
    EXPECT_TRUE(gate.finished) << "the drain returned only after the call ended";
    releaser.join();
    ticker.join();
}

TEST_F(Callout, ACalloutMayReArmItselfButNotWhileBeingDrained)
{
    Hold();
    struct Periodic {
        callout c;
        std::atomic<int> runs{0};
    } periodic;
    callout_init(&periodic.c, 1);
    static void (*const tick)(void*) = [](void* p) {
        auto* self = static_cast<Periodic*>(p);
        ++self->runs;
        callout_reset(&self->c, 2, tick, self);
    };
    callout_reset(&periodic.c, 2, tick, &periodic);
    clock_->Advance(10);
    EXPECT_EQ(periodic.runs, 5);
    EXPECT_TRUE(callout_pending(&periodic.c));
    EXPECT_EQ(callout_drain(&periodic.c), 1);
    clock_->Advance(10);
    EXPECT_EQ(periodic.runs, 5);
}

TEST_F(Callout, CalloutsArmedFromOtherThreadsFireOnce)
{
    Hold();
    constexpr int kThreads = 4, kEach = 200;
    std::vector<callout> calls(kThreads * kEach);
    std::atomic<int> fired{0};
    std::atomic<int> stopped{0};  // stops that came before the call (a tick may come first)
    std::vector<std::thread> armers;
    for (int t = 0; t < kThreads; ++t) {
        armers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                callout* c = &calls[static_cast<size_t>(t * kEach + i)];
                callout_init(c, 1);
                callout_reset(c, 1 + i % 17, [](void* p) { ++*static_cast<std::atomic<int>*>(p); }, &fired);
                if (i % 5 == 0)
                    stopped += callout_stop(c);
            }
        });
    }
    std::thread ticker([&] {
        for (int i = 0; i < 40; ++i)
            clock_->Advance(1);
    });
    for (std::thread& t : armers)
        t.join();
    ticker.join();
    clock_->Advance(20);
    EXPECT_GE(stopped, kThreads * kEach / 5 - kThreads * 3) << "only a one-tick callout can fire before its stop";
    EXPECT_EQ(fired, kThreads * kEach - stopped);
}

// The clock-driven source, counting how often the timer thread waits on it and keeping
// the tick it last went to sleep for.
class CountingPeriodicSource : public PeriodicTickSource {
public:
    CountingPeriodicSource(std::atomic<int>* waits, std::atomic<int>* due)
        : PeriodicTickSource(1000000), waits_(waits), due_(due)  // 1 ms
    {
    }
    bool WaitUntil(int due) override
    {
        due_->store(due);
        ++*waits_;
        return PeriodicTickSource::WaitUntil(due);
    }

private:
    std::atomic<int>* waits_;
    std::atomic<int>* due_;
};

class SleepingTimer : public stacktest::StackTest {};

TEST_F(SleepingTimer, TheThreadSleepsUntilTheNextCalloutWhileTheCountFollowsTheClock)
{
    std::atomic<int> waits{0};
    std::atomic<int> sleepingUntil{0};
    xtcp_set_tick_source(std::make_unique<CountingPeriodicSource>(&waits, &sleepingUntil));
    ASSERT_TRUE(xtcp_timer_start());
    incrementTimerRefs();
    ++holds_;
    xtcp_timer_signal();
    Firings firings;
    Tagged far{&firings, 1}, near{&firings, 2};
    callout late, early;
    callout_init(&late, 1);
    callout_init(&early, 1);
    // Two seconds ahead: the early callout below is armed long before this one is due,
    // however long the busy machine keeps the test's thread from running.
    constexpr int kLate = 2000;
    const int armedAt = ticks.load();
    callout_reset(&late, kLate, Record, &far);
    const int lateDue = late.c_time;
    ASSERT_TRUE(km_test::WaitUntil([&] { return sleepingUntil.load() == lateDue; }))
        << "the thread goes to sleep until the late callout";
    // A callout armed for earlier than the thread means to wake is not missed.
    const int earlyArmedAt = ticks.load();
    callout_reset(&early, 30, Record, &near);
    ASSERT_TRUE(km_test::WaitUntil([&] { return firings.Get().size() == 2; }));
    const auto fired = firings.Get();
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0].first, 2);
    EXPECT_GE(fired[0].second - earlyArmedAt, 30);
    EXPECT_EQ(fired[1].first, 1);
    EXPECT_GE(fired[1].second - armedAt, kLate) << "never early";
    EXPECT_LE(waits.load(), 10) << "woken for the callouts, not for each of the ticks";
    // Without callouts the count goes on with the clock, the thread asleep.
    const int before = ticks.load();
    const int waitsBefore = waits.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GE(ticks.load() - before, 40);
    EXPECT_LE(waits.load() - waitsBefore, 1);
    // Without connections the count stands still.
    StopClock();
    const int stopped = ticks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ticks.load(), stopped);
}
