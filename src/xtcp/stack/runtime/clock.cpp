/*
 * Keeps the stack's tick count and the sources that advance it. The count either holds a stored
 * value or, while following the clock, is worked out from the monotonic time elapsed since a
 * recorded epoch, so no thread has to bump it. The periodic source anchors that epoch in Start,
 * sleeps in WaitUntil until the asked-for tick begins, and freezes the count in Idle. The manual
 * source counts ticks a test asks for (pending) against ticks the timer thread finished (done), so
 * Advance can block until its run is over. A mutex-guarded reference count of connections decides
 * whether the timer thread ticks at all.
 */
#include "xtcp/stack/runtime/clock.h"

#include <time.h>

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <mutex>

#include "xtcp/stack/runtime/timer_thread.h"

namespace xtcp {

TickCount ticks;

namespace {

std::mutex g_refLock;
// Guarded by g_refLock.
int g_timerRefs = 0;

// Created lazily by xtcp_tick_source when nothing was installed.
std::unique_ptr<TickSource> g_tickSource;

long long MonotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int TickCount::load() const
{
    const long long epoch = epochNs_.load(std::memory_order_acquire);
    if (epoch == kNotFollowing)
        return held_.load(std::memory_order_acquire);
    const long long elapsed = MonotonicNs() - epoch;
    // Ticks since the epoch, cut to 32 bits so the count wraps: with the epoch 25 ms back and a 10
    // ms period this gives 2.
    return static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long long>(elapsed / periodNs_.load())));
}

void TickCount::store(int value)
{
    held_.store(value, std::memory_order_release);
    // Re-anchoring the epoch makes a clock-following count continue from the stored value instead
    // of jumping back to the clock's.
    if (epochNs_.load() != kNotFollowing)
        FollowClock(periodNs_.load());
}

int TickCount::fetch_add(int n)
{
    return held_.fetch_add(n, std::memory_order_acq_rel);
}

void TickCount::FollowClock(long long periodNs)
{
    // A period of at least 1 keeps the divisions in load and NanosecondsUntil off zero.
    periodNs_.store(periodNs > 0 ? periodNs : 1);
    // Tick 0 lay as many periods back as the count holds (unsigned, as it may wrap).
    const long long held = static_cast<long long>(static_cast<uint32_t>(held_.load()));
    // With 5 held and a 10 ms period, tick 0 lies 50 ms back, so load returns 5 right away.
    epochNs_.store(MonotonicNs() - held * periodNs_.load(), std::memory_order_release);
}

void TickCount::Freeze()
{
    if (epochNs_.load() == kNotFollowing)
        return;
    // The value reached is captured before following stops, so load returns the same count
    // afterwards.
    held_.store(load(), std::memory_order_release);
    epochNs_.store(kNotFollowing, std::memory_order_release);
}

long long TickCount::NanosecondsUntil(int due) const
{
    const long long epoch = epochNs_.load(std::memory_order_acquire);
    if (epoch == kNotFollowing)
        return 0;
    const long long period = periodNs_.load();
    const long long now = MonotonicNs();
    const long long current = (now - epoch) / period;
    // The unsigned difference keeps the comparison right across a wrap of the count.
    const int ahead = static_cast<int>(static_cast<uint32_t>(due) - static_cast<uint32_t>(current));
    if (ahead <= 0)
        return 0;
    // The start of tick due: with the epoch at 0, a 10 ms period, now at 23 ms and due 5, current
    // is 2, ahead 3, and the wait is 50 - 23 = 27 ms.
    return epoch + (current + ahead) * period - now;
}

// Waits on the monotonic clock; std::condition_variable's steady-clock waits do so.
struct PeriodicTickSource::State {
    std::mutex lock;
    std::condition_variable cv;
    long long periodNs;
    bool interrupted = false;
};

PeriodicTickSource::PeriodicTickSource(long long periodNs) : state_(std::make_unique<State>())
{
    state_->periodNs = periodNs > 0 ? periodNs : 1;
}

PeriodicTickSource::~PeriodicTickSource() = default;

void PeriodicTickSource::Start()
{
    ticks.FollowClock(state_->periodNs);
}

bool PeriodicTickSource::WaitUntil(int due)
{
    std::unique_lock<std::mutex> hold(state_->lock);
    // Loops because wait_for can end by timeout or spuriously; each pass rechecks the interrupt
    // flag and the remaining time.
    for (;;) {
        if (state_->interrupted) {
            // The flag is consumed, so one Interrupt fails exactly one wait, even one that had not
            // begun yet.
            state_->interrupted = false;
            return false;
        }
        const long long wait = ticks.NanosecondsUntil(due);
        if (wait <= 0)
            return true;
        state_->cv.wait_for(hold, std::chrono::nanoseconds(wait));
    }
}

void PeriodicTickSource::Idle()
{
    ticks.Freeze();
}

void PeriodicTickSource::Interrupt()
{
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->interrupted = true;
    state_->cv.notify_all();
}

struct ManualTickSource::State {
    std::mutex lock;
    std::condition_variable cv;
    long long pending = 0;
    long long done = 0;
    bool ticking = false;
    bool interrupted = false;
};

ManualTickSource::ManualTickSource() : state_(std::make_unique<State>()) {}
ManualTickSource::~ManualTickSource() = default;

void ManualTickSource::Start()
{
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->ticking = true;
    state_->cv.notify_all();
}

// Ignores due: each call takes one tick a test asked for and steps the count by one.
bool ManualTickSource::WaitUntil(int)
{
    std::unique_lock<std::mutex> hold(state_->lock);
    state_->cv.wait(hold, [this] { return state_->pending > 0 || state_->interrupted; });
    if (state_->interrupted) {
        state_->interrupted = false;
        return false;
    }
    --state_->pending;
    ticks.fetch_add(1);
    return true;
}

void ManualTickSource::TickDone()
{
    std::lock_guard<std::mutex> hold(state_->lock);
    ++state_->done;
    // Advance waits for the whole run of ticks it asked for: woken at every tick of a run
    // of hundreds of thousands, it takes the lock from the timer thread each time (minutes
    // on a busy machine under ThreadSanitizer).
    if (state_->pending == 0)
        state_->cv.notify_all();
}

void ManualTickSource::Idle()
{
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->ticking = false;
    // Ticks asked for but not yet taken are dropped; the notify lets a blocked Advance return the
    // count done so far.
    state_->pending = 0;
    state_->cv.notify_all();
}

void ManualTickSource::Interrupt()
{
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->interrupted = true;
    state_->cv.notify_all();
}

int ManualTickSource::Advance(int n)
{
    std::unique_lock<std::mutex> hold(state_->lock);
    if (!state_->ticking || n <= 0)
        return 0;
    // Counts against done rather than pending: with done at 10 and n 3, Advance returns 3 once
    // done reaches 13.
    const long long start = state_->done;
    state_->pending += n;
    state_->cv.notify_all();
    state_->cv.wait(hold, [&] { return state_->done - start >= n || !state_->ticking; });
    return static_cast<int>(state_->done - start);
}

bool ManualTickSource::WaitUntilTicking(int timeoutMs)
{
    std::unique_lock<std::mutex> hold(state_->lock);
    // Returns the predicate's value, so false means the thread did not start within the timeout.
    return state_->cv.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return state_->ticking; });
}

void xtcp_set_tick_source(std::unique_ptr<TickSource> source)
{
    g_tickSource = std::move(source);
}

TickSource* xtcp_tick_source()
{
    if (!g_tickSource)
        g_tickSource = std::make_unique<PeriodicTickSource>();
    return g_tickSource.get();
}

int timerRefs()
{
    std::lock_guard<std::mutex> hold(g_refLock);
    return g_timerRefs;
}

int incrementTimerRefs()
{
    std::lock_guard<std::mutex> hold(g_refLock);
    return ++g_timerRefs;
}

int decrementTimerRefs()
{
    int left;
    {
        std::lock_guard<std::mutex> hold(g_refLock);
        left = --g_timerRefs;
    }
    // The timer thread stops ticking at once rather than after one more tick, so a
    // manual clock sees no tick without connections.
    if (left == 0)
        xtcp_timer_kick();
    return left;
}

}  // namespace xtcp
