// A POSIX mutex that reports failures as ErrnoException, and CPMutex, the recursive
// ILockable built on it (the base of the handle table and of every LinkedValueList).
#pragma once

#include <pthread.h>

#include "platform/errors/errno_exception.h"
#include "platform/locks/lockable.h"

class PThreadMutex {
public:
    // Throws ErrnoException("pthread_mutex_init") when the mutex cannot be made.
    explicit PThreadMutex(bool recursive);
    ~PThreadMutex();
    PThreadMutex(const PThreadMutex&) = delete;
    PThreadMutex& operator=(const PThreadMutex&) = delete;

    // Failures throw ErrnoException with the failing call's name.
    void Lock() const;
    void Unlock() const;
    // true when locked, false when another thread holds it.
    bool TryLock() const;

private:
    mutable pthread_mutex_t m_mutex;
};

// Holds a plain pthread_mutex_t for its scope (for mutexes that are not a PThreadMutex;
// a failing lock call is not checked).
class PThreadMutexGuard {
public:
    explicit PThreadMutexGuard(pthread_mutex_t& mutex) : m_mutex(mutex) { pthread_mutex_lock(&m_mutex); }
    ~PThreadMutexGuard() { pthread_mutex_unlock(&m_mutex); }
    PThreadMutexGuard(const PThreadMutexGuard&) = delete;
    PThreadMutexGuard& operator=(const PThreadMutexGuard&) = delete;

private:
    pthread_mutex_t& m_mutex;
};

class CPMutex : public ILockable {
public:
    CPMutex() : m_mutex(true) {}
    void Lock() const override { m_mutex.Lock(); }
    void Unlock() const override { m_mutex.Unlock(); }

private:
    PThreadMutex m_mutex;
};
