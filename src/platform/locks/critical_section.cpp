/*
 * Maps the Win32 critical-section calls onto a recursive pthread mutex, reporting failures through
 * the last-error value, an exception, or a diagnostic followed by abort.
 */
#include "platform/locks/critical_section.h"

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/errors/last_error.h"

void InitializeCriticalSection(CRITICAL_SECTION* section)
{
    pthread_mutexattr_t attributes;
    bool made = pthread_mutexattr_init(&attributes) == 0;
    if (made) {
        made = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
               pthread_mutex_init(section, &attributes) == 0;
        // The attribute object is destroyed whether or not the mutex was made, since
        // pthread_mutex_init no longer needs it.
        pthread_mutexattr_destroy(&attributes);
    }
    if (!made) {
        SetLastError(8);
        throw SEH_STATUS_NO_MEMORY();
    }
}

void EnterCriticalSection(CRITICAL_SECTION* section)
{
    int result = pthread_mutex_lock(section);
    if (result == EDEADLK) {
        // Standard output as always; standard error too, where a browser's log usually goes.
        std::printf("\n\n*** Deadlock! (0x%08" PRIxPTR ")\n\n", reinterpret_cast<uintptr_t>(section));
        // Flushed before abort, which does not flush buffered standard output, so the message is
        // not lost.
        std::fflush(stdout);
        std::fprintf(stderr, "\n\n*** Deadlock! (0x%08" PRIxPTR ")\n\n", reinterpret_cast<uintptr_t>(section));
        std::abort();
    }
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* section)
{
    int result = pthread_mutex_trylock(section);
    if (result == 0)
        return TRUE;
    // EBUSY means another thread holds it, and the last error is left untouched.
    if (result != EBUSY)
        SetLastError(6);
    return FALSE;
}

void LeaveCriticalSection(CRITICAL_SECTION* section)
{
    pthread_mutex_unlock(section);
}

void DeleteCriticalSection(CRITICAL_SECTION* section)
{
    pthread_mutex_destroy(section);
}
