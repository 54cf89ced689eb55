// The stack clock: `ticks` advances `hz` times a second on the timer thread, and every
// time-out of the stack is counted in ticks. Where the ticks come from is a TickSource:
// production uses the monotonic clock at 10 ms a tick; tests install a faster periodic
// source or a manual one that they step, so timer behaviour is checked in milliseconds.
#pragma once

#include <atomic>
#include <memory>

namespace xtcp {

constexpr int hz = 100;

// Ticks since the stack's clock started; written only by the timer thread. Readers
// compare ticks by signed difference, so the counter may wrap.
extern std::atomic<int> ticks;

// Where the timer thread's ticks come from. The timer thread calls Start when it begins
// ticking (connections exist), then WaitForTick/TickDone per tick, and Idle when it stops
// ticking; Interrupt, from any thread, makes a pending or the next WaitForTick return
// false so the thread looks at its state again (stop request, no connections left).
class TickSource {
public:
    virtual ~TickSource() = default;
    virtual void Start() = 0;
    virtual bool WaitForTick() = 0;
    virtual void TickDone() {}
    virtual void Idle() {}
    virtual void Interrupt() = 0;
};

// Ticks on the monotonic clock every `periodNs` (10 ms = 1000 / hz in production),
// scheduled from the start so that a late thread catches up without drifting.
class PeriodicTickSource : public TickSource {
public:
    explicit PeriodicTickSource(long long periodNs = 1000000000LL / hz);
    ~PeriodicTickSource() override;
    void Start() override;
    bool WaitForTick() override;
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
    bool WaitForTick() override;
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
