// The timer thread: one for the stack. It sleeps while no connection holds a timer
// reference; otherwise `ticks` advances (from the installed TickSource) and the thread
// wakes when the next callout is due, running the due callouts with softclock.
#pragma once

namespace xtcp {

// Starts the thread (running flag set, wake-up pair created); false when it cannot.
bool xtcp_timer_start();
// Clears the running flag, wakes the thread and joins it. Nothing when not started.
void xtcp_timer_stop();
// Wakes the thread after a timer reference was taken (the reference first, then this).
void xtcp_timer_signal();
// Makes a ticking thread look at its references and its next callout again at once.
void xtcp_timer_kick();

void* xtcpTimerThreadProc(void*);

}  // namespace xtcp
