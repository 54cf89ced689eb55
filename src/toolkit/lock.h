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

// A scope on a read-write lock, which must not be null; the lock is not taken.
template <typename Companion>
class ReadWriteScope {
public:
    explicit ReadWriteScope(pthread_rwlock_t* rwlock) : m_impl(rwlock) {}
    ReadWriteScope(const ReadWriteScope&) = delete;
    ReadWriteScope& operator=(const ReadWriteScope&) = delete;

private:
    Companion m_impl;
};

// A read scope.
class RLock : public ReadWriteScope<RLockPrivate> {
public:
    using ReadWriteScope::ReadWriteScope;
};

// A write scope (creation and destruction of a window's widget).
class WLock : public ReadWriteScope<WLockPrivate> {
public:
    using ReadWriteScope::ReadWriteScope;
};

}  // namespace Toolkit
