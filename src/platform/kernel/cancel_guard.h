// Keeps thread cancellation (TerminateThread) out of the emulation's own code.
// A thread cancelled while it holds the handle table lock, the wait lock or a list
// lock would leave that lock held for good and freeze every other thread. So each
// entry point that takes such a lock disables cancellation for its scope; the waits
// re-allow it only around their blocking call, with cleanup that releases what the
// thread holds there.
#pragma once

#include <pthread.h>

class CancelGuard {
public:
    CancelGuard() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &m_nOldState); }
    ~CancelGuard() { pthread_setcancelstate(m_nOldState, nullptr); }
    CancelGuard(const CancelGuard&) = delete;
    CancelGuard& operator=(const CancelGuard&) = delete;

    // Whether the caller allowed cancellation before this guard was taken.
    bool CallerAllowsCancel() const { return m_nOldState == PTHREAD_CANCEL_ENABLE; }

private:
    int m_nOldState = PTHREAD_CANCEL_ENABLE;
};

// Re-allows cancellation for one blocking call inside a CancelGuard scope, only when
// the caller had allowed it.
class CancelPoint {
public:
    explicit CancelPoint(const CancelGuard& guard) : m_bEnabled(guard.CallerAllowsCancel())
    {
        if (m_bEnabled)
            pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
    }
    ~CancelPoint()
    {
        if (m_bEnabled)
            pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    }
    CancelPoint(const CancelPoint&) = delete;
    CancelPoint& operator=(const CancelPoint&) = delete;

private:
    bool m_bEnabled;
};
