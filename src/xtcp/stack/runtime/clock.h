// The stack clock: `ticks` advances `hz` times a second while connections exist, and
// every time-out of the stack is counted in ticks. Where the ticks come from is a
// TickSource: production follows the monotonic clock at 10 ms a tick, so the count is
// current whenever it is read while the timer thread sleeps until its next callout is
// due; tests install a faster clock-driven source or a manual one that they step, so
// timer behaviour is checked in milliseconds.
#pragma once

#include <atomic>
#include <memory>

namespace xtcp {

constexpr int hz = 100;

// The tick count. While a clock-driven source runs it follows the monotonic clock, going
// on from the value it had; otherwise it holds its value and moves only when stepped
// (the manual source) or stored. Readers compare ticks by signed difference, so the
// count may wrap.
class TickCount {
public:
    int load() const;
    void store(int value);
    int fetch_add(int n);
    // From now on the count follows the monotonic clock, one tick every periodNs.
    void FollowClock(long long periodNs);
    // The count keeps the value it has reached and stops following the clock.
    void Freeze();
    // Nanoseconds of the monotonic clock until tick `due` begins (0 when it has; only
    // while following the clock).
    long long NanosecondsUntil(int due) const;

private:
    static constexpr long long kNotFollowing = -1;
    std::atomic<int> held_{0};
    std::atomic<long long> periodNs_{1};
    // The monotonic time at which tick 0 began, while following the clock.
    std::atomic<long long> epochNs_{kNotFollowing};
};

extern TickCount ticks;

// Where the timer thread's ticks come from. The timer thread calls Start when it begins
// ticking (connections exist), then WaitUntil/TickDone for each wake-up, and Idle when
// it stops ticking; Interrupt, from any thread, makes a pending or the next WaitUntil
// return false so the thread looks at its state again (stop request, no connections
// left, a callout armed earlier than the thread meant to wake).
class TickSource {
public:
    virtual ~TickSource() = default;
    virtual void Start() = 0;
    // Waits until tick `due` has come (a clock-driven source), or steps the count by one
    // tick (a manual one); false when interrupted.
    virtual bool WaitUntil(int due) = 0;
    virtual void TickDone() {}
    virtual void Idle() {}
    virtual void Interrupt() = 0;
};

// Ticks on the monotonic clock every `periodNs` (10 ms = 1000 / hz in production):
// `ticks` follows the clock from Start to Idle, and the timer thread sleeps until the
// tick it asks for.
class PeriodicTickSource : public TickSource {
public:
    explicit PeriodicTickSource(long long periodNs = 1000000000LL / hz);
    ~PeriodicTickSource() override;
    void Start() override;
    bool WaitUntil(int due) override;
    void Idle() override;
    void Interrupt() override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Ticks only when a test says so: Advance(n) lets the timer thread run n ticks (each
// with its callouts) and returns how many ran; none run while the thread is idle.
class ManualTickSource : public TickSource {
public:
    ManualTickSource();
    ~ManualTickSource() override;
    void Start() override;
    bool WaitUntil(int due) override;
    void TickDone() override;
    void Idle() override;
    void Interrupt() override;

    int Advance(int n);
    // Whether the timer thread is ticking; waits up to timeoutMs for it to start.
    bool WaitUntilTicking(int timeoutMs);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Installs the tick source of the timer thread (the default is a PeriodicTickSource at
// 10 ms). Only while the timer thread is not running.
void xtcp_set_tick_source(std::unique_ptr<TickSource> source);
TickSource* xtcp_tick_source();

// Timer references: the number of live connection records. The timer thread ticks only
// while there are any.
int timerRefs();
int incrementTimerRefs();
int decrementTimerRefs();

}  // namespace xtcp
