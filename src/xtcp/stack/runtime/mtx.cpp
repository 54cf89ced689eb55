#include "xtcp/stack/runtime/mtx.h"

#include "platform/errors/km_assert.h"

namespace xtcp {

void mtx_init(mtx* m, const char* name, const char*, int)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    const int result = pthread_mutex_init(&m->mtx_lock, &attributes);
    pthread_mutexattr_destroy(&attributes);
    KM_ASSERT(result == 0);
    m->mtx_name = name;
    m->mtx_initialised = true;
    m->mtx_depth = 0;
    __atomic_store_n(&m->mtx_owner, pthread_t{}, __ATOMIC_RELAXED);
}

void mtx_destroy(mtx* m)
{
    if (!m->mtx_initialised)
        return;
    pthread_mutex_destroy(&m->mtx_lock);
    m->mtx_initialised = false;
}

void mtx_release_and_destroy(mtx* m)
{
    if (!m->mtx_initialised)
        return;
    while (mtx_owned(m))
        mtx_unlock(m);
    mtx_destroy(m);
}

void mtx_lock(mtx* m)
{
    KM_ASSERT(pthread_mutex_lock(&m->mtx_lock) == 0);
    if (m->mtx_depth++ == 0)
        __atomic_store_n(&m->mtx_owner, pthread_self(), __ATOMIC_RELAXED);
}

void mtx_unlock(mtx* m)
{
    KM_ASSERT(mtx_owned(m));
    if (--m->mtx_depth == 0)
        __atomic_store_n(&m->mtx_owner, pthread_t{}, __ATOMIC_RELAXED);
    KM_ASSERT(pthread_mutex_unlock(&m->mtx_lock) == 0);
}

bool mtx_owned(mtx* m)
{
    // The owner names a thread only while that thread holds the mutex (set after its first
    // lock, cleared before its last unlock), so only the holder can find itself there.
    return m->mtx_initialised && pthread_equal(__atomic_load_n(&m->mtx_owner, __ATOMIC_RELAXED), pthread_self());
}

}  // namespace xtcp
