/*
 * Takes and releases an optional mutex, skipping a null one; read-write scopes only assert, when
 * built and destroyed, that their lock is non-null.
 */
#include "toolkit/gtk/lock_private.h"

#include "platform/errors/km_assert.h"

namespace Toolkit {

void LockPrivate::lock()
{
    if (m_mutex)
        pthread_mutex_lock(m_mutex);
}

void LockPrivate::unlock()
{
    if (m_mutex)
        pthread_mutex_unlock(m_mutex);
}

RWLockScopePrivate::RWLockScopePrivate(pthread_rwlock_t* rwlock) : m_rwlock(rwlock)
{
    KM_ASSERT(m_rwlock);
}

RWLockScopePrivate::~RWLockScopePrivate()
{
    KM_ASSERT(m_rwlock);
}

}  // namespace Toolkit
