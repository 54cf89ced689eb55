/*
 * Keeps each kernel object's reference count and signalled state: the release that takes the count
 * to zero deletes the object, while the flag and waiter list change under the wait lock. WaitGroup
 * registers its waiters here and setSignaled wakes them.
 */
#include "platform/kernel/kernel_object.h"

#include <cstdlib>
#include <cwchar>

#include "platform/kernel/cancel_guard.h"
#include "platform/kernel/linked_value_list.h"
#include "platform/kernel/wait_group.h"

WObject::WObject(int manualReset, int signaled, const wchar_t* name)
    : m_pWaiters(new LinkedValueList<SignaledCallback*>(10, nullptr)),
      m_bSignaled(signaled ? 1 : 0),
      m_bManualReset(manualReset ? 1 : 0),
      m_pszName(name ? wcsdup(name) : nullptr)
{
    s_nLiveObjects.fetch_add(1, std::memory_order_relaxed);
}

WObject::~WObject()
{
    s_nLiveObjects.fetch_sub(1, std::memory_order_relaxed);
    free(m_pszName);
    delete m_pWaiters;
}

BOOL WObject::CloseHandle()
{
    release();
    return 1;
}

bool WObject::tryAddRef()
{
    int32_t count = m_nRefCount.load(std::memory_order_relaxed);
    while (count > 0) {
        // A failed exchange reloads count, so a release to zero ends the loop with false.
        if (m_nRefCount.compare_exchange_weak(count, count + 1, std::memory_order_relaxed))
            return true;
    }
    return false;
}

void WObject::release()
{
    // acq_rel: the deleting thread must see every change made by the other holders.
    if (m_nRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        // The destructor runs with cancellation off, so it cannot stop halfway.
        CancelGuard noCancel;
        delete this;
    }
}

void WObject::setSignaled(int signaled)
{
    signaled = signaled ? 1 : 0;
    CancelGuard noCancel;
    WaitLockHolder lock;
    // Only a change from 0 to 1 wakes waiters; setting 1 again wakes nobody.
    if (m_bSignaled == signaled)
        return;
    m_bSignaled = signaled;
    if (!signaled)
        return;
    for (int i = m_pWaiters->first(); i != -1; i = m_pWaiters->next(i)) {
        if (SignaledCallback* waiter = m_pWaiters->value(i))
            waiter->wakeUp();
    }
}

int WObject::isSignaled() const
{
    CancelGuard noCancel;
    WaitLockHolder lock;
    return m_bSignaled;
}

int WObject::addWaiter(SignaledCallback* waiter)
{
    return m_pWaiters->append(waiter);
}

void WObject::removeWaiter(int index)
{
    m_pWaiters->remove(index);
}

int WObject::waiterCount() const
{
    CancelGuard noCancel;
    WaitLockHolder lock;
    return m_pWaiters->count();
}
