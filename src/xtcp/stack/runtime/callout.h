// The callout wheel: the stack's timers. A callout armed for n ticks sits in bucket
// (due tick & callwheelmask) of a wheel of callwheelsize buckets; softclock, run by the
// timer thread when it wakes, walks the bucket of every tick that passed and runs the
// callouts due at that tick. Arming, disarming and expiry are constant-time; finding
// the next due tick walks the buckets ahead (only when the timer thread goes to sleep).
#pragma once

#include <atomic>

#include "xtcp/stack/runtime/queue.h"

namespace xtcp {

struct callout {
    tailq_entry<callout> c_links;  // in its wheel bucket, or in callfree
    int c_time;                    // due tick
    void* c_arg;
    void (*c_func)(void*);
    // Changed by softclock under the callout lock and by the callout's owner under its
    // own lock (callout_deactivate, the tests of active and pending): every change is
    // one atomic step on the word.
    std::atomic<int> c_flags;
};

constexpr int CALLOUT_LOCAL_ALLOC = 0x0001;  // taken from the spare pool
constexpr int CALLOUT_ACTIVE = 0x0002;       // armed by a reset, not yet stopped
constexpr int CALLOUT_PENDING = 0x0004;      // in the wheel
constexpr int CALLOUT_MPSAFE = 0x0008;       // runs without Giant

extern const int ncallout;  // 8192
extern int callwheelsize, callwheelbits, callwheelmask;

inline bool callout_active(const callout* c) { return (c->c_flags & CALLOUT_ACTIVE) != 0; }
inline bool callout_pending(const callout* c) { return (c->c_flags & CALLOUT_PENDING) != 0; }
inline void callout_deactivate(callout* c) { c->c_flags &= ~CALLOUT_ACTIVE; }

// Builds the wheel and the spare pool (sizes from ncallout); false without memory.
bool kern_timeout_callwheel_alloc(char* unused = nullptr);
// Empties the wheel, chains the spare pool, creates "callout" and "callout_wait_lock",
// and resets the clock (ticks and softticks to 0).
void kern_timeout_callwheel_init();
// Frees the wheel and the pool and destroys the locks.
void callout_fini();

void callout_init(callout* c, int mpsafe);
// (Re)arms c to run function(argument) in `to` ticks (at least 1).
void callout_reset(callout* c, int to, void (*function)(void*), void* argument);
// Disarms c; 1 when it was pending. With wait set and c running now on the timer
// thread, returns only after that call has ended (never waits from within the call).
int _callout_stop_safe(callout* c, int wait);
inline int callout_stop(callout* c) { return _callout_stop_safe(c, 0); }
inline int callout_drain(callout* c) { return _callout_stop_safe(c, 1); }

// Whether c's function was taken from the wheel and runs now (or is about to) on the
// timer thread, the caller being another thread, and has not yet let go of its argument
// (callout_release_current): stopping c cannot prevent that call, so whatever it works
// on must outlive it.
bool callout_running_elsewhere(const callout* c);
// Called by c's own function once it no longer touches its argument (while it still
// holds the lock that guards the argument's end): from then on c no longer counts as
// running. Compares the address only, so c may already be freed.
void callout_release_current(const callout* c);

// Runs the callouts of every tick from softticks up to ticks.
void softclock(void*);

// The tick at which the timer thread next has work: the first tick after softticks
// that a callout is due at, looking at most one turn of the wheel ahead. It is noted as
// the thread's planned wake-up: arming a callout due earlier kicks the timer thread, so
// the thread can sleep until then.
int callout_next_wakeup();
// No wake-up planned (the thread is not waiting for a callout).
void callout_clear_wakeup();

}  // namespace xtcp
