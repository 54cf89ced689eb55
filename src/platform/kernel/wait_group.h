// The one waiting primitive of the emulation: WaitForSingleObject and
// WaitForMultipleObjects over events, mutexes and threads, with time-outs on the
// monotonic clock.
#pragma once

#include <pthread.h>

#include "platform/kernel/kernel_object.h"
#include "platform/system/win_types.h"

#define WAIT_OBJECT_0 0u
#define WAIT_TIMEOUT 258u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64u

// The record of one wait in progress; lives on the waiting thread's stack and is
// registered in the waiter list of every object it waits on.
class WaitGroup : public SignaledCallback {
public:
    WaitGroup();
    ~WaitGroup() override;
    WaitGroup(const WaitGroup&) = delete;
    WaitGroup& operator=(const WaitGroup&) = delete;

    // 0..count-1 for a wait-any (the lowest ready index), 0 for a wait-all, 258 on
    // time-out; 0xFFFFFFFF with error 6 for an invalid handle, with error 87 for a
    // count of 0 or above 64. ms 0xFFFFFFFF waits without limit. A thread cancelled
    // by TerminateThread while blocked here leaves no registration or lock behind.
    DWORD wait(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms);
    void wakeUp() override;

    // The process-wide wait lock (recursive). It guards every signalled flag, mutex
    // ownership and the waiter lists. Lock order: the handle table lock, then this
    // one; a waiter list's own lock is taken inside it. Valid from load time.
    static pthread_mutex_t g_mtxWait;
    // Start-up hook; the lock is statically initialised, so there is nothing to do.
    static void staticInit() {}

private:
    friend class WaitRegistration;
    // Under the wait lock: decides the result when the wait is satisfied.
    bool checkWakeUp();
    // Under the wait lock, once decided: consumes auto-reset events and takes mutexes.
    void takeObjects();
    void unregister();

    DWORD m_dwThreadId = 0;
    DWORD m_dwCount = 0;
    int m_bWaitAll = 0;
    WObject* m_objects[MAXIMUM_WAIT_OBJECTS] = {};
    int m_waiterIndex[MAXIMUM_WAIT_OBJECTS] = {};
    pthread_cond_t m_cond;
    int m_nResult = -1;
};

// Holds the wait lock for a scope.
class WaitLockHolder {
public:
    WaitLockHolder() { pthread_mutex_lock(&WaitGroup::g_mtxWait); }
    ~WaitLockHolder() { pthread_mutex_unlock(&WaitGroup::g_mtxWait); }
    WaitLockHolder(const WaitLockHolder&) = delete;
    WaitLockHolder& operator=(const WaitLockHolder&) = delete;
};

DWORD WaitForSingleObject(HANDLE handle, DWORD ms);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms);
