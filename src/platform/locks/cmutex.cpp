/*
 * CMutex wraps a critical section that it either owns or borrows from another CMutex. CMxLock
 * counts the holds it has taken on one CMutex so that its destructor can release every one of
 * them. Lock can poll under a time limit before it falls back to a blocking wait.
 */
#include "platform/locks/cmutex.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "platform/time/monotonic_time.h"

CMutex::CMutex() : m_cs(), m_pcs(nullptr), m_timeout(0)
{
    Init(nullptr);
}

CMutex::CMutex(CMutex* other) : m_cs(), m_pcs(nullptr), m_timeout(0)
{
    Init(other);
}

void CMutex::Init(CMutex* other)
{
    if (other) {
        m_pcs = other->m_pcs;
    } else {
        InitializeCriticalSection(&m_cs);
        m_pcs = &m_cs;
    }
    m_timeout = 0;
}

CMutex::~CMutex()
{
    // Only the instance whose own section is in use destroys it; an instance sharing another's
    // section just drops its pointer.
    if (m_pcs == &m_cs)
        DeleteCriticalSection(&m_cs);
    m_pcs = nullptr;
}

BOOL CMutex::Available() const
{
    return TryEnterCriticalSection(m_pcs);
}

void CMutex::Lock() const
{
    if (m_timeout == 0) {
        EnterCriticalSection(m_pcs);
        return;
    }
    // With m_timeout 500, a try-lock is repeated about every millisecond; once 500 ms have passed,
    // the message is printed and the call blocks until the lock is had.
    uint64_t start = MonotonicMilliseconds();
    while (!Available()) {
        if (MonotonicMilliseconds() - start >= m_timeout) {
            std::fprintf(stderr, "CMutex 0x%08" PRIxPTR ": lock not had within %u ms, still waiting\n",
                         reinterpret_cast<uintptr_t>(m_pcs), static_cast<unsigned>(m_timeout));
            EnterCriticalSection(m_pcs);
            return;
        }
        SleepMilliseconds(1);
    }
}

void CMutex::Unlock() const
{
    LeaveCriticalSection(m_pcs);
}

CMxLock::CMxLock(const CMutex* mutex, int lockNow) : m_pMutex(mutex), m_count(0)
{
    if (lockNow)
        Lock();
}

CMxLock::~CMxLock()
{
    while (m_count > 0)
        Unlock();
}

void CMxLock::Lock()
{
    if (!m_pMutex)
        return;
    m_pMutex->Lock();
    ++m_count;
}

void CMxLock::Unlock()
{
    if (!m_pMutex || m_count <= 0)
        return;
    m_pMutex->Unlock();
    --m_count;
}

// A successful try-lock counts as a hold, so Unlock or the destructor releases it like any other.
BOOL CMxLock::Available()
{
    if (!m_pMutex || !m_pMutex->Available())
        return FALSE;
    ++m_count;
    return TRUE;
}

void CMxLock::SetMutex(CMutex* mutex)
{
    if (mutex == m_pMutex)
        return;
    for (int i = 0; i < m_count; ++i) {
        if (mutex)
            mutex->Lock();
        if (m_pMutex)
            m_pMutex->Unlock();
    }
    m_pMutex = mutex;
    if (!m_pMutex)
        m_count = 0;  // nothing is held any more
}
