// Scope objects that the toolkit's GTK halves and the widget library open around their
// work on widget state. They serialise nothing: Toolkit::Lock locks only a mutex passed
// to it (the toolkit passes none), and RLock and WLock record their read-write lock
// without taking it. Thread safety rests on the rule that GTK work runs on the GUI
// thread (toolkit/gui_thread.h); never rely on these scopes to exclude another thread.
#pragma once

#include <pthread.h>

#include "toolkit/gtk/lock_private.h"

namespace Toolkit {

class Lock {
public:
    // Locks the mutex when it is not null.
    explicit Lock(pthread_mutex_t* mutex = nullptr);
    virtual ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void lock();
    void unlock();

private:
    // Held in the scope itself: opening one costs no allocation.
    LockPrivate m_impl;
};

// A read scope on a read-write lock, which must not be null; the lock is not taken.
class RLock {
public:
    explicit RLock(pthread_rwlock_t* rwlock);
    RLock(const RLock&) = delete;
    RLock& operator=(const RLock&) = delete;

private:
    RLockPrivate m_impl;
};

// A write scope on a read-write lock, which must not be null; the lock is not taken.
class WLock {
public:
    explicit WLock(pthread_rwlock_t* rwlock);
    WLock(const WLock&) = delete;
    WLock& operator=(const WLock&) = delete;

private:
    WLockPrivate m_impl;
};

}  // namespace Toolkit
