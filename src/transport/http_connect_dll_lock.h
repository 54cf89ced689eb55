// g_DllLock: the process-wide lock that the proxy authentication holds across its
// network exchanges, so at most one connection of the process authenticates to a
// proxy at a time. The plug-in layer above never takes it; it lives here because the
// connection code is its only user.
#pragma once

#include "platform/locks/critical_section.h"

// Recursive. Lock order: taken after a socket's receive and send locks, never before
// them; nothing else is locked while it is held except the proxy token source's own
// lock. Every exchange under it is bounded by the proxy time-outs.
extern CRITICAL_SECTION g_DllLock;

// Holds a critical section for one scope.
class CriticalSectionHold {
public:
    explicit CriticalSectionHold(CRITICAL_SECTION& section) : m_section(section) { EnterCriticalSection(&m_section); }
    ~CriticalSectionHold() { LeaveCriticalSection(&m_section); }
    CriticalSectionHold(const CriticalSectionHold&) = delete;
    CriticalSectionHold& operator=(const CriticalSectionHold&) = delete;

private:
    CRITICAL_SECTION& m_section;
};
