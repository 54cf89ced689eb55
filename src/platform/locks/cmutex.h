// CMutex, a critical section that may be shared between instances, and CMxLock, its
// counting scoped holder. The locks of the hash maps and of the settings tree.
#pragma once

#include "platform/locks/critical_section.h"
#include "platform/system/win_types.h"

class CMutex {
public:
    CMutex();
    // With a non-null other, shares the other's critical section (and must not outlive it).
    explicit CMutex(CMutex* other);
    ~CMutex();
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    void SetSpinCount(DWORD) {}
    // 0 = wait without limit. With a limit, a lock not had in time is reported on
    // standard error once and then waited for without limit (it is never taken falsely).
    void SetLockTimeoutBeforeCrash(DWORD milliseconds) { m_timeout = milliseconds; }

    BOOL Available() const;
    void Lock() const;
    void Unlock() const;

private:
    // The constructors' shared work; never called again on a mutex that may be held.
    void Init(CMutex* other);

    CRITICAL_SECTION m_cs;
    CRITICAL_SECTION* m_pcs;
    DWORD m_timeout;
};

class CMxLock {
public:
    explicit CMxLock(const CMutex* mutex, int lockNow = 1);
    ~CMxLock();
    CMxLock(const CMxLock&) = delete;
    CMxLock& operator=(const CMxLock&) = delete;

    void Lock();
    // Releases one hold; does nothing when none is held.
    void Unlock();
    BOOL Available();
    // Moves every hold to the new mutex, taking each new hold before releasing an old
    // one, so the guarded data is never unlocked in between.
    void SetMutex(CMutex* mutex);

private:
    const CMutex* m_pMutex;
    int m_count;
};
