/*
 * Waits on one or more handles. wait references each object, registers the group as a waiter on
 * every one under the process-wide recursive wait lock, then sleeps on the group's own monotonic
 * condition until checkWakeUp finds the objects ready or the deadline passes. On success,
 * takeObjects consumes what was waited for: mutexes are locked for the thread and auto-reset
 * events are cleared. Guard objects undo the registration and the references on every exit,
 * cancellation included.
 */
#include "platform/kernel/wait_group.h"

#include <cerrno>
#include <ctime>

#include "platform/kernel/cancel_guard.h"
#include "platform/kernel/handle_table.h"
#include "platform/errors/km_assert.h"
#include "platform/errors/last_error.h"
#include "platform/errors/win_error_codes.h"
#include "platform/kernel/sync_objects.h"
#include "platform/kernel/wthread.h"

namespace {

// Condition variables of the waits run on the monotonic clock: a step of the wall
// clock must neither lengthen nor shorten a wait.
const pthread_condattr_t* MonotonicCondAttr()
{
    static pthread_condattr_t attr;
    // The static initialiser runs once and thread-safely, so every caller gets the same configured
    // attribute.
    static const bool ready = [] {
        pthread_condattr_init(&attr);
        pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        return true;
    }();
    (void)ready;
    return &attr;
}

timespec DeadlineAfter(DWORD ms)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Nanoseconds are summed in 64 bits and carried into seconds. From now 7.8 s plus 2700 ms: 800
    // 000 000 + 700 000 000 = 1.5e9, giving 10 s and 500 000 000 ns.
    long long nanoseconds = now.tv_nsec + static_cast<long long>(ms % 1000) * 1000000LL;
    timespec deadline{};
    deadline.tv_sec = now.tv_sec + static_cast<time_t>(ms / 1000) + static_cast<time_t>(nanoseconds / 1000000000LL);
    deadline.tv_nsec = static_cast<long>(nanoseconds % 1000000000LL);
    return deadline;
}

// Drops the wait's references once the wait lock is released (also when the waiting
// thread is cancelled): a last reference deletes the object.
class ObjectReferences {
public:
    // The count is held by reference to m_dwCount, which grows as lookups succeed, so exactly the
    // objects already referenced are released, including after a failed lookup.
    ObjectReferences(WObject** objects, const DWORD& count) : m_objects(objects), m_count(count) {}
    ~ObjectReferences()
    {
        for (DWORD i = 0; i < m_count; ++i)
            m_objects[i]->release();
    }
    ObjectReferences(const ObjectReferences&) = delete;
    ObjectReferences& operator=(const ObjectReferences&) = delete;

private:
    WObject** m_objects;
    const DWORD& m_count;
};

}  // namespace

// Removes the group from the waiter lists on every way out of the blocking loop,
// cancellation included; runs with the wait lock held.
class WaitRegistration {
public:
    explicit WaitRegistration(WaitGroup& group) : m_group(group) {}
    ~WaitRegistration() { m_group.unregister(); }
    WaitRegistration(const WaitRegistration&) = delete;
    WaitRegistration& operator=(const WaitRegistration&) = delete;

private:
    WaitGroup& m_group;
};

// The lock is recursive because checkWakeUp and takeObjects call WMutex methods that take the wait
// lock again while wait already holds it.
pthread_mutex_t WaitGroup::g_mtxWait = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

WaitGroup::WaitGroup()
{
    pthread_cond_init(&m_cond, MonotonicCondAttr());
}

WaitGroup::~WaitGroup()
{
    pthread_cond_destroy(&m_cond);
}

void WaitGroup::wakeUp()
{
    pthread_cond_signal(&m_cond);
}

DWORD WaitGroup::wait(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms)
{
    CancelGuard guard;
    // An empty count, more than MAXIMUM_WAIT_OBJECTS handles, or a null array fails before any
    // object is touched.
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    m_dwThreadId = GetCurrentThreadId();
    m_bWaitAll = waitAll ? 1 : 0;

    // Each object is referenced as it is looked up, under the table lock, so that a
    // concurrent CloseHandle cannot delete it before it is registered.
    m_dwCount = 0;
    ObjectReferences references(m_objects, m_dwCount);
    for (DWORD i = 0; i < count; ++i) {
        WObject* object = referenceHandleObject(handles[i]);
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            // The early return leaves references to release the objects already looked up.
            return WAIT_FAILED;
        }
        m_objects[m_dwCount++] = object;
    }

    WaitLockHolder lock;
    for (DWORD i = 0; i < m_dwCount; ++i)
        m_waiterIndex[i] = m_objects[i]->addWaiter(this);
    WaitRegistration registration(*this);

    const timespec deadline = ms == INFINITE ? timespec{} : DeadlineAfter(ms);
    // -1 means no result yet; checkWakeUp sets it to the ready index, or to 0 for wait-all.
    m_nResult = -1;
    while (!checkWakeUp()) {
        // With ms 0, readiness is checked once and WAIT_TIMEOUT is returned without sleeping.
        if (ms == 0) {
            m_nResult = static_cast<int>(WAIT_TIMEOUT);
            break;
        }
        int rc;
        {
            // The thread can be cancelled only while it is blocked in the condition wait.
            CancelPoint cancellable(guard);
            rc = ms == INFINITE ? pthread_cond_wait(&m_cond, &g_mtxWait)
                                : pthread_cond_timedwait(&m_cond, &g_mtxWait, &deadline);
        }
        if (rc == ETIMEDOUT) {
            // Readiness that arrived together with the time-out still counts.
            if (!checkWakeUp())
                m_nResult = static_cast<int>(WAIT_TIMEOUT);
            break;
        }
        if (rc != 0)
            KmAssertFailed("pthread_cond_wait", "WaitGroup::Wait", __FILE__, __LINE__);
    }
    // Objects are consumed while the same lock is still held as for the readiness check, so no
    // other waiter can take them in between.
    if (m_nResult != static_cast<int>(WAIT_TIMEOUT))
        takeObjects();
    return static_cast<DWORD>(m_nResult);
}

bool WaitGroup::checkWakeUp()
{
    if (m_nResult != -1)
        return true;
    if (m_bWaitAll) {
        // Every object must be signalled, and a mutex must also be lockable by this thread.
        for (DWORD i = 0; i < m_dwCount; ++i) {
            WObject* object = m_objects[i];
            if (!object->signaledLocked())
                return false;
            if (object->isMutex() && !static_cast<WMutex*>(object)->canLockMutex(m_dwThreadId))
                return false;
        }
        m_nResult = 0;
        return true;
    }
    // Wait-any takes the lowest ready index, and a mutex the caller already owns counts as ready.
    // Handles {unset event, mutex owned by the caller, set event} give 1.
    for (DWORD i = 0; i < m_dwCount; ++i) {
        WObject* object = m_objects[i];
        const bool ready = object->isMutex() ? static_cast<WMutex*>(object)->canLockMutex(m_dwThreadId)
                                             : object->signaledLocked() != 0;
        if (ready) {
            m_nResult = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

void WaitGroup::takeObjects()
{
    for (DWORD i = 0; i < m_dwCount; ++i) {
        // In wait-any mode only the object at the result index is consumed.
        if (!m_bWaitAll && static_cast<int>(i) != m_nResult)
            continue;
        WObject* object = m_objects[i];
        if (object->isMutex())
            static_cast<WMutex*>(object)->lockMutex(m_dwThreadId);
        else if (!object->isManualReset())
            object->setSignaledLocked(0);
    }
}

void WaitGroup::unregister()
{
    for (DWORD i = 0; i < m_dwCount; ++i)
        m_objects[i]->removeWaiter(m_waiterIndex[i]);
}

// Each call builds its own group on the stack, so concurrent waits share no group state.
DWORD WaitForSingleObject(HANDLE handle, DWORD ms)
{
    WaitGroup group;
    return group.wait(1, &handle, FALSE, ms);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms)
{
    WaitGroup group;
    return group.wait(count, handles, waitAll, ms);
}
