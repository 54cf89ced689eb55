// An owned critical section and its scoped holder, in the class library's shape: the
// socket's receive and send locks, the context lock.
#pragma once

#include "base/atl_exception.h"
#include "platform/locks/critical_section.h"

class CComAutoCriticalSection {
public:
    // A section that cannot be made is reported as out of memory.
    CComAutoCriticalSection()
    {
        try {
            InitializeCriticalSection(&m_sec);
        } catch (const SEH_STATUS_NO_MEMORY&) {
            ATL::AtlThrow(E_OUTOFMEMORY);
        }
    }
    ~CComAutoCriticalSection() { DeleteCriticalSection(&m_sec); }
    CComAutoCriticalSection(const CComAutoCriticalSection&) = delete;
    CComAutoCriticalSection& operator=(const CComAutoCriticalSection&) = delete;

    void Lock() { EnterCriticalSection(&m_sec); }
    // Takes the section only when no other thread holds it.
    bool TryLock() { return TryEnterCriticalSection(&m_sec) != FALSE; }
    void Unlock() { LeaveCriticalSection(&m_sec); }

private:
    CRITICAL_SECTION m_sec;
};

// Holds the section from construction (when lockNow) to destruction or Unlock.
template <class T>
class CComCritSecLock {
public:
    explicit CComCritSecLock(T& section, bool lockNow = true) : m_cs(section)
    {
        if (lockNow)
            Lock();
    }
    ~CComCritSecLock()
    {
        if (m_bLocked)
            m_cs.Unlock();
    }
    CComCritSecLock(const CComCritSecLock&) = delete;
    CComCritSecLock& operator=(const CComCritSecLock&) = delete;

    void Lock()
    {
        m_cs.Lock();
        m_bLocked = true;
    }
    // Holds the section from now when no other thread holds it; true when held.
    bool TryLock()
    {
        if (!m_bLocked)
            m_bLocked = m_cs.TryLock();
        return m_bLocked;
    }
    void Unlock()
    {
        if (m_bLocked) {
            m_bLocked = false;
            m_cs.Unlock();
        }
    }

private:
    T& m_cs;
    bool m_bLocked = false;
};

using CSectionLock = CComCritSecLock<CComAutoCriticalSection>;
