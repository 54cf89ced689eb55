/*
 * Maps Win32 TLS indices directly onto POSIX keys, with the index being the key's value, and turns
 * pthread error codes into Win32 last errors. Sleep waits until an absolute monotonic deadline.
 */
#include "platform/kernel/thread_local_storage.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>

#include "platform/errors/last_error.h"
#include "platform/errors/win_error_codes.h"

namespace {
constexpr DWORD kTlsOutOfIndexes = 0xFFFFFFFFu;
}  // namespace

DWORD TlsAlloc()
{
    pthread_key_t key;
    const int rc = pthread_key_create(&key, nullptr);
    if (rc != 0) {
        SetLastError(rc == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_NO_MORE_ITEMS);
        return kTlsOutOfIndexes;
    }
    // The key itself is handed out as the index and cast back in the other calls, so it must fit a
    // DWORD.
    static_assert(sizeof(pthread_key_t) <= sizeof(DWORD));
    return static_cast<DWORD>(key);
}

BOOL TlsFree(DWORD index)
{
    // The out-of-indexes value is refused before it can reach pthread_key_delete as a key.
    if (index == kTlsOutOfIndexes || pthread_key_delete(static_cast<pthread_key_t>(index)) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return 1;
}

LPVOID TlsGetValue(DWORD index)
{
    SetLastError(0);
    return pthread_getspecific(static_cast<pthread_key_t>(index));
}

BOOL TlsSetValue(DWORD index, LPVOID value)
{
    const int rc = pthread_setspecific(static_cast<pthread_key_t>(index), value);
    if (rc != 0) {
        SetLastError(rc == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER);
        return 0;
    }
    return 1;
}

void Sleep(DWORD ms)
{
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    // Milliseconds are split into seconds and nanoseconds with a carry. For example, 1500 ms from
    // 2.7 s gives 3 s and 1.2e9 ns, which becomes 4 s and 0.2e9 ns.
    deadline.tv_sec += static_cast<time_t>(ms / 1000);
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    const int savedErrno = errno;
    // The deadline is absolute, so a sleep cut short by a signal resumes for only the time left
    // and never drifts.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
    errno = savedErrno;  // the last error lives in errno
}
