// Win32 critical sections on POSIX: a recursive pthread mutex.
#pragma once

#include <pthread.h>

#include <exception>

#include "platform/system/win_types.h"

typedef pthread_mutex_t CRITICAL_SECTION;
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;

// Thrown by InitializeCriticalSection when the mutex cannot be made (last error 8).
class SEH_STATUS_NO_MEMORY : public std::exception {
public:
    const char* what() const noexcept override { return "SEH_STATUS_NO_MEMORY"; }
};

// Makes the mutex recursive; on failure sets last error 8 and throws SEH_STATUS_NO_MEMORY.
void InitializeCriticalSection(CRITICAL_SECTION* section);
// Locks (recursively). A reported deadlock prints a diagnostic and aborts: a thread
// that can never proceed is better stopped visibly than parked silently.
void EnterCriticalSection(CRITICAL_SECTION* section);
// 1 when locked (also recursively), 0 when another thread holds it, 0 with last
// error 6 for any other failure.
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
