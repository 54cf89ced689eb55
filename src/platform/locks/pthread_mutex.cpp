/*
 * Builds PThreadMutex, turning every nonzero pthread result into an ErrnoException that carries
 * that result and the failing call's name.
 */
#include "platform/locks/pthread_mutex.h"

#include <cerrno>

PThreadMutex::PThreadMutex(bool recursive)
{
    pthread_mutexattr_t attributes;
    int result = pthread_mutexattr_init(&attributes);
    if (result != 0)
        throw ErrnoException(result, "pthread_mutex_init");
    result = pthread_mutexattr_settype(&attributes, recursive ? PTHREAD_MUTEX_RECURSIVE : PTHREAD_MUTEX_DEFAULT);
    // A failed settype skips pthread_mutex_init. The attribute object is destroyed on every path
    // before any throw.
    if (result == 0)
        result = pthread_mutex_init(&m_mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    if (result != 0)
        throw ErrnoException(result, "pthread_mutex_init");
}

PThreadMutex::~PThreadMutex()
{
    pthread_mutex_destroy(&m_mutex);
}

void PThreadMutex::Lock() const
{
    int result = pthread_mutex_lock(&m_mutex);
    if (result != 0)
        throw ErrnoException(result, "pthread_mutex_lock");
}

void PThreadMutex::Unlock() const
{
    int result = pthread_mutex_unlock(&m_mutex);
    if (result != 0)
        throw ErrnoException(result, "pthread_mutex_unlock");
}

bool PThreadMutex::TryLock() const
{
    int result = pthread_mutex_trylock(&m_mutex);
    if (result == 0)
        return true;
    // EBUSY is the one failure reported by value; any other trylock error throws.
    if (result == EBUSY)
        return false;
    throw ErrnoException(result, "pthread_mutex_trylock");
}
