#include "xtcp/stack/runtime/callout.h"

#include <pthread.h>

#include <cstdlib>

#include "xtcp/stack/runtime/clock.h"
#include "xtcp/stack/runtime/mtx.h"
#include "xtcp/stack/runtime/stack_locks.h"
#include "xtcp/stack/runtime/timer_thread.h"

namespace xtcp {

const int ncallout = 8192;
int callwheelsize = 0, callwheelbits = 0, callwheelmask = 0;

namespace {

// softclock lets go of the lock after passing this many callouts that are not yet due.
constexpr int MAX_SOFTCLOCK_STEPS = 100;

tailq_head<callout>* callwheel = nullptr;
callout* callout_pool = nullptr;
tailq_head<callout> callfree;
mtx callout_lock;
int softticks = 0;                  // the last tick whose callouts have run
callout* nextsoftcheck = nullptr;   // softclock's scan position while the lock is let go
callout* curr_callout = nullptr;    // the callout running now
bool curr_cancelled = false;        // a reset or stop cancelled the running (Giant) call
pthread_t softclock_thread;         // valid while curr_callout is set

// The tick the timer thread means to wake at (none while it plans no wait). Under the
// callout lock.
bool wakeup_planned = false;
int planned_wakeup = 0;

// A stop that waits for the running callout sleeps on this pair. callout_wait is written
// under both the callout lock and the wait lock, and read under either.
pthread_mutex_t callout_wait_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t callout_wait_cv = PTHREAD_COND_INITIALIZER;
bool callout_wait = false;

tailq_head<callout>& bucket_of(int time)
{
    return callwheel[time & callwheelmask];
}

// Due tick `to` ticks ahead, wrapping like the counter.
int due_tick(int to)
{
    return static_cast<int>(static_cast<unsigned>(ticks.load()) + static_cast<unsigned>(to));
}

// The running call has ended (or let go of its argument): a stop waiting for it goes on.
// Under the callout lock.
void wake_stop_waiter()
{
    if (!callout_wait)
        return;
    pthread_mutex_lock(&callout_wait_lock);
    callout_wait = false;
    pthread_cond_broadcast(&callout_wait_cv);
    pthread_mutex_unlock(&callout_wait_lock);
}

void unlink_pending(callout* c)
{
    if (nextsoftcheck == c)
        nextsoftcheck = tailq_next<&callout::c_links>(c);
    tailq_remove<&callout::c_links>(bucket_of(c->c_time), c);
}

}  // namespace

bool kern_timeout_callwheel_alloc(char*)
{
    callwheelsize = 1;
    callwheelbits = 0;
    while (callwheelsize < ncallout) {
        callwheelsize <<= 1;
        ++callwheelbits;
    }
    callwheelmask = callwheelsize - 1;
    callwheel = new (std::nothrow) tailq_head<callout>[callwheelsize];
    callout_pool = static_cast<callout*>(std::calloc(static_cast<size_t>(ncallout), sizeof(callout)));
    if (!callwheel || !callout_pool) {
        delete[] callwheel;
        std::free(callout_pool);
        callwheel = nullptr;
        callout_pool = nullptr;
        return false;
    }
    return true;
}

void kern_timeout_callwheel_init()
{
    callfree.init();
    for (int i = 0; i < ncallout; ++i) {
        callout_init(&callout_pool[i], 0);
        callout_pool[i].c_flags = CALLOUT_LOCAL_ALLOC;
        tailq_insert_tail<&callout::c_links>(callfree, &callout_pool[i]);
    }
    for (int i = 0; i < callwheelsize; ++i)
        callwheel[i].init();
    mtx_init(&callout_lock, "callout", nullptr, 0);
    ticks.store(0);
    softticks = 0;
    wakeup_planned = false;
    nextsoftcheck = nullptr;
    curr_callout = nullptr;
    curr_cancelled = false;
    callout_wait = false;
}

void callout_fini()
{
    mtx_destroy(&callout_lock);
    delete[] callwheel;
    std::free(callout_pool);
    callwheel = nullptr;
    callout_pool = nullptr;
}

void callout_init(callout* c, int mpsafe)
{
    c->c_links = {};
    c->c_time = 0;
    c->c_arg = nullptr;
    c->c_func = nullptr;
    c->c_flags = mpsafe ? CALLOUT_MPSAFE : 0;
}

void callout_reset(callout* c, int to, void (*function)(void*), void* argument)
{
    MtxLocker hold(&callout_lock);
    if (c == curr_callout) {
        // Rescheduling the callout that runs now: a Giant call not yet begun is cancelled;
        // one that a waiting stop is draining is not armed again.
        if (!(c->c_flags & CALLOUT_MPSAFE) && !curr_cancelled)
            curr_cancelled = true;
        if (callout_wait)
            return;
    }
    if (c->c_flags & CALLOUT_PENDING)
        unlink_pending(c);
    if (to <= 0)
        to = 1;
    c->c_arg = argument;
    c->c_flags |= CALLOUT_ACTIVE | CALLOUT_PENDING;
    c->c_func = function;
    c->c_time = due_tick(to);
    tailq_insert_tail<&callout::c_links>(bucket_of(c->c_time), c);
    const int beforePlanned =
        static_cast<int>(static_cast<unsigned>(c->c_time) - static_cast<unsigned>(planned_wakeup));
    if (wakeup_planned && beforePlanned < 0) {
        wakeup_planned = false;
        xtcp_timer_kick();
    }
}

int callout_next_wakeup()
{
    MtxLocker hold(&callout_lock);
    int tick = softticks;
    for (int ahead = 1; ahead <= callwheelsize; ++ahead) {
        tick = static_cast<int>(static_cast<unsigned>(softticks) + static_cast<unsigned>(ahead));
        bool due = false;
        for (callout* c = bucket_of(tick).tqh_first; c && !due; c = tailq_next<&callout::c_links>(c))
            due = c->c_time == tick;
        if (due)
            break;
    }
    wakeup_planned = true;
    planned_wakeup = tick;
    return tick;
}

void callout_clear_wakeup()
{
    MtxLocker hold(&callout_lock);
    wakeup_planned = false;
}

int _callout_stop_safe(callout* c, int wait)
{
    mtx_lock(&callout_lock);
    if (!(c->c_flags & CALLOUT_PENDING)) {
        c->c_flags &= ~CALLOUT_ACTIVE;
        if (c == curr_callout) {
            if (wait && !pthread_equal(softclock_thread, pthread_self())) {
                // Sleep until softclock reports the call finished. The wait lock is taken
                // before the callout lock is let go, so that report cannot be missed.
                pthread_mutex_lock(&callout_wait_lock);
                callout_wait = true;
                mtx_unlock(&callout_lock);
                while (callout_wait)
                    pthread_cond_wait(&callout_wait_cv, &callout_wait_lock);
                pthread_mutex_unlock(&callout_wait_lock);
                return 0;
            }
            if (!(c->c_flags & CALLOUT_MPSAFE) && !curr_cancelled)
                curr_cancelled = true;
        }
        mtx_unlock(&callout_lock);
        return 0;
    }
    c->c_flags &= ~(CALLOUT_ACTIVE | CALLOUT_PENDING);
    unlink_pending(c);
    c->c_func = nullptr;
    if (c->c_flags & CALLOUT_LOCAL_ALLOC)
        tailq_insert_head<&callout::c_links>(callfree, c);
    mtx_unlock(&callout_lock);
    return 1;
}

bool callout_running_elsewhere(const callout* c)
{
    MtxLocker hold(&callout_lock);
    return c == curr_callout && !pthread_equal(softclock_thread, pthread_self());
}

void callout_release_current(const callout* c)
{
    MtxLocker hold(&callout_lock);
    if (c != curr_callout || !pthread_equal(softclock_thread, pthread_self()))
        return;
    curr_callout = nullptr;
    wake_stop_waiter();
}

void softclock(void*)
{
    if (!callwheel)
        return;
    int steps = 0;
    mtx_lock(&callout_lock);
    while (softticks != ticks.load()) {
        softticks = static_cast<int>(static_cast<unsigned>(softticks) + 1u);
        const int curticks = softticks;
        tailq_head<callout>& bucket = bucket_of(curticks);
        callout* c = bucket.tqh_first;
        while (c) {
            if (c->c_time != curticks) {
                // Due on a later turn of the wheel.
                c = tailq_next<&callout::c_links>(c);
                if (++steps >= MAX_SOFTCLOCK_STEPS) {
                    nextsoftcheck = c;
                    mtx_unlock(&callout_lock);
                    mtx_lock(&callout_lock);
                    c = nextsoftcheck;
                    steps = 0;
                }
                continue;
            }
            nextsoftcheck = tailq_next<&callout::c_links>(c);
            tailq_remove<&callout::c_links>(bucket, c);
            void (*const function)(void*) = c->c_func;
            void* const argument = c->c_arg;
            const int flags = c->c_flags;
            c->c_func = nullptr;
            if (c->c_flags & CALLOUT_LOCAL_ALLOC) {
                c->c_flags = CALLOUT_LOCAL_ALLOC;
                tailq_insert_head<&callout::c_links>(callfree, c);
                curr_callout = nullptr;
            } else {
                c->c_flags &= ~CALLOUT_PENDING;
                curr_callout = c;
                softclock_thread = pthread_self();
            }
            curr_cancelled = false;
            mtx_unlock(&callout_lock);
            bool run = true;
            if (!(flags & CALLOUT_MPSAFE)) {
                mtx_lock(&Giant);
                // A reset or stop may have cancelled the call while the locks changed.
                mtx_lock(&callout_lock);
                run = !curr_cancelled;
                curr_cancelled = true;
                mtx_unlock(&callout_lock);
            }
            if (run && function)
                function(argument);
            if (!(flags & CALLOUT_MPSAFE))
                mtx_unlock(&Giant);
            mtx_lock(&callout_lock);
            curr_callout = nullptr;
            wake_stop_waiter();
            steps = 0;
            c = nextsoftcheck;
        }
    }
    nextsoftcheck = nullptr;
    mtx_unlock(&callout_lock);
}

}  // namespace xtcp
