#include "platform/kernel/tsd_object.h"

#include <cstdlib>

#include "platform/errors/km_assert.h"

TSDObject::TSDObject() : m_key()
{
    int n = pthread_key_create(&m_key, &TSDObject::destructor);
    KM_ASSERT(n == 0);
}

TSDObject::~TSDObject()
{
    // The subclass is gone here, so the calling thread's object cannot be handed back;
    // only the record is freed.
    std::free(pthread_getspecific(m_key));
    pthread_setspecific(m_key, nullptr);
    pthread_key_delete(m_key);
}

TSDObject::Ptrs* TSDObject::getPtrs()
{
    Ptrs* ptr = static_cast<Ptrs*>(pthread_getspecific(m_key));
    if (ptr)
        return ptr;
    ptr = static_cast<Ptrs*>(std::malloc(sizeof(Ptrs)));
    KM_ASSERT(ptr != NULL);
    ptr->owner = this;
    ptr->object = nullptr;
    pthread_setspecific(m_key, ptr);
    return ptr;
}

void TSDObject::destructor(void* record)
{
    Ptrs* ptrs = static_cast<Ptrs*>(record);
    ptrs->owner->destructObject(ptrs->object);
    std::free(ptrs);
}
