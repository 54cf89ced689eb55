// The companions of the toolkit's lock scopes (toolkit/lock.h).
#pragma once

#include <pthread.h>

namespace Toolkit {

class LockPrivate {
public:
    explicit LockPrivate(pthread_mutex_t* mutex) : m_mutex(mutex) {}
    virtual ~LockPrivate() = default;
    LockPrivate(const LockPrivate&) = delete;
    LockPrivate& operator=(const LockPrivate&) = delete;

    void lock();
    void unlock();

private:
    pthread_mutex_t* m_mutex;  // not owned; may be null
};

// Records a read-write lock that must not be null; takes and releases nothing.
class RWLockScopePrivate {
public:
    explicit RWLockScopePrivate(pthread_rwlock_t* rwlock);
    ~RWLockScopePrivate();
    RWLockScopePrivate(const RWLockScopePrivate&) = delete;
    RWLockScopePrivate& operator=(const RWLockScopePrivate&) = delete;

private:
    pthread_rwlock_t* m_rwlock;  // not owned
};

class RLockPrivate : public RWLockScopePrivate {
public:
    using RWLockScopePrivate::RWLockScopePrivate;
};

class WLockPrivate : public RWLockScopePrivate {
public:
    using RWLockScopePrivate::RWLockScopePrivate;
};

}  // namespace Toolkit
