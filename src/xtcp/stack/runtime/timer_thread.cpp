/*
 * Runs the stack's single timer thread and the calls that start, wake, nudge and stop it. The
 * thread holds g_timerWakeLock only while it waits on g_timerWake for a timer reference. Once it
 * has one, it ticks the TickSource and runs softclock each time WaitUntil reports the next callout
 * due, until the references drop to zero or the running flag clears. xtcp_timer_signal wakes a
 * thread parked on the condition, and xtcp_timer_kick interrupts one inside WaitUntil.
 */
#include "xtcp/stack/runtime/timer_thread.h"

#include <pthread.h>

#include <atomic>

#include "xtcp/stack/runtime/callout.h"
#include "xtcp/stack/runtime/clock.h"
#include "xtcp/stack/runtime/xtcp_debug.h"

namespace xtcp {

namespace {

std::atomic<bool> g_timerRunning{false};
pthread_mutex_t g_timerWakeLock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_timerWake = PTHREAD_COND_INITIALIZER;
pthread_t g_timerThread;
bool g_timerStarted = false;

}  // namespace

void* xtcpTimerThreadProc(void*)
{
    xtcpDebug("Timer threads starts.\n");
    // No nice value is asked for: the stack runs inside the browser's process, whose
    // scheduling it leaves alone.
    TickSource* source = xtcp_tick_source();
    pthread_mutex_lock(&g_timerWakeLock);
    while (g_timerRunning.load()) {
        xtcpDebug("Timer thread waits for wakeup.\n");
        // The references are rechecked under the lock that xtcp_timer_signal takes, so a reference
        // taken and signalled before this wait is not missed.
        while (timerRefs() == 0 && g_timerRunning.load())
            pthread_cond_wait(&g_timerWake, &g_timerWakeLock);
        if (!g_timerRunning.load())
            break;
        // The lock is let go while ticking, so callers of xtcp_timer_signal never block behind
        // softclock.
        pthread_mutex_unlock(&g_timerWakeLock);

        xtcpDebug("Timer thread wakes up.\n");
        source->Start();
        while (g_timerRunning.load() && timerRefs() > 0) {
            // Asleep until the next callout is due (or one is armed for earlier): an
            // idle connection costs no wake-ups, and `ticks` stays current meanwhile.
            if (!source->WaitUntil(callout_next_wakeup()))
                continue;
            softclock(nullptr);
            source->TickDone();
        }
        callout_clear_wakeup();
        xtcpDebug("Timer thread sleeps.\n");
        source->Idle();
        pthread_mutex_lock(&g_timerWakeLock);
    }
    pthread_mutex_unlock(&g_timerWakeLock);
    xtcpDebug("Timer thread terminates.\n");
    return nullptr;
}

bool xtcp_timer_start()
{
    // A second start while started returns true without making another thread.
    if (g_timerStarted)
        return true;
    xtcp_tick_source();
    // Set before the thread exists: with the flag clear its outer loop would end at once.
    g_timerRunning.store(true);
    if (pthread_create(&g_timerThread, nullptr, xtcpTimerThreadProc, nullptr) != 0) {
        g_timerRunning.store(false);
        return false;
    }
    pthread_setname_np(g_timerThread, "xtcp-timer");
    g_timerStarted = true;
    return true;
}

void xtcp_timer_signal()
{
    pthread_mutex_lock(&g_timerWakeLock);
    pthread_cond_broadcast(&g_timerWake);
    pthread_mutex_unlock(&g_timerWakeLock);
}

void xtcp_timer_kick()
{
    if (g_timerRunning.load())
        xtcp_tick_source()->Interrupt();
}

void xtcp_timer_stop()
{
    if (!g_timerStarted)
        return;
    g_timerRunning.store(false);
    // Both wake-ups are needed: the signal reaches a thread waiting for references, the interrupt
    // one asleep in WaitUntil.
    xtcp_timer_signal();
    xtcp_tick_source()->Interrupt();
    pthread_join(g_timerThread, nullptr);
    g_timerStarted = false;
}

}  // namespace xtcp
