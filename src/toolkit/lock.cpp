/*
 * Forwards each Lock call to its LockPrivate, locking at construction and unlocking at
 * destruction.
 */
#include "toolkit/lock.h"

namespace Toolkit {

Lock::Lock(pthread_mutex_t* mutex) : m_impl(mutex)
{
    m_impl.lock();
}

Lock::~Lock()
{
    m_impl.unlock();
}

void Lock::lock()
{
    m_impl.lock();
}

void Lock::unlock()
{
    m_impl.unlock();
}

}  // namespace Toolkit
