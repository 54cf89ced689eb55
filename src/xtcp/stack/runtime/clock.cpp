#include "xtcp/stack/runtime/clock.h"

#include <time.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "xtcp/stack/runtime/timer_thread.h"

namespace xtcp {

std::atomic<int> ticks{0};

namespace {

std::mutex g_refLock;
int g_timerRefs = 0;

std::unique_ptr<TickSource> g_tickSource;

}  // namespace

// Waits on the monotonic clock; std::condition_variable's steady-clock waits do so.
struct PeriodicTickSource::State {
    std::mutex lock;
    std::condition_variable cv;
    std::chrono::nanoseconds period;
    std::chrono::steady_clock::time_point next;
    bool interrupted = false;
};

PeriodicTickSource::PeriodicTickSource(long long periodNs) : state_(std::make_unique<State>())
{
    state_->period = std::chrono::nanoseconds(periodNs > 0 ? periodNs : 1);
}

PeriodicTickSource::~PeriodicTickSource() = default;

void PeriodicTickSource::Start()
{
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->next = std::chrono::steady_clock::now();
}

bool PeriodicTickSource::WaitForTick()
{
    std::unique_lock<std::mutex> hold(state_->lock);
    const auto due = state_->next + state_->period;
    state_->cv.wait_until(hold, due, [this] { return state_->interrupted; });
    if (state_->interrupted) {
        state_->interrupted = false;
        return false;
    }
    state_->next = due;
    return true;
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

bool ManualTickSource::WaitForTick()
{
    std::unique_lock<std::mutex> hold(state_->lock);
    state_->cv.wait(hold, [this] { return state_->pending > 0 || state_->interrupted; });
    if (state_->interrupted) {
        state_->interrupted = false;
        return false;
    }
    --state_->pending;
    return true;
}

void ManualTickSource::TickDone()
{
    std::lock_guard<std::mutex> hold(state_->lock);
    ++state_->done;
    state_->cv.notify_all();
}

void ManualTickSource::Idle()
{
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->ticking = false;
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
    const long long start = state_->done;
    state_->pending += n;
    state_->cv.notify_all();
    state_->cv.wait(hold, [&] { return state_->done - start >= n || !state_->ticking; });
    return static_cast<int>(state_->done - start);
}

bool ManualTickSource::WaitUntilTicking(int timeoutMs)
{
    std::unique_lock<std::mutex> hold(state_->lock);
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
