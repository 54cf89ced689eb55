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
    // A recursive mutex refuses the unlock (EPERM) once the caller holds it no more.
    while (pthread_mutex_unlock(&m->mtx_lock) == 0) {
    }
    mtx_destroy(m);
}

void mtx_lock(mtx* m)
{
    KM_ASSERT(pthread_mutex_lock(&m->mtx_lock) == 0);
}

void mtx_unlock(mtx* m)
{
    KM_ASSERT(pthread_mutex_unlock(&m->mtx_lock) == 0);
}

}  // namespace xtcp
