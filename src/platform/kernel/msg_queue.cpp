/*
 * Keeps a thread's pending Win32-style messages in arrival order under one mutex, with a condition
 * variable that push broadcasts on so that blocked get calls scan again. peek and get both take
 * the oldest entry that Matches accepts, found through findLocked, which must run with the mutex
 * held. get blocks until such an entry appears or its deadline passes, and always removes what it
 * returns.
 */
#include "platform/kernel/msg_queue.h"

#include <cerrno>
#include <ctime>

#include "platform/errors/km_assert.h"
#include "platform/errors/last_error.h"
#include "platform/locks/pthread_mutex.h"

namespace {

// WM_QUIT passes every filter. A range of 0..0 means no range; otherwise, with first 0x100 and
// last 0x109, 0x105 is accepted and 0x200 refused. A null window accepts any window. A window of
// -1 matches only messages without a window, and only when peeking.
bool Matches(const MSG& message, HWND window, UINT first, UINT last, bool peeking)
{
    if (message.message == WM_QUIT)
        return true;
    if ((first != 0 || last != 0) && (message.message < first || message.message > last))
        return false;
    if (window == nullptr)
        return true;
    if (message.hwnd == window)
        return true;
    return peeking && window == reinterpret_cast<HWND>(static_cast<intptr_t>(-1)) && message.hwnd == nullptr;
}
}  // namespace

MsgQueue::MsgQueue() : m_condition(), m_mutex(), m_messages(10, MSG{})
{
    // Waits are measured on the monotonic clock, so a change of the wall clock cannot stretch them.
    pthread_condattr_t attributes;
    int n = pthread_condattr_init(&attributes);
    KM_ASSERT(n == 0);
    // The clock is set before pthread_cond_init because the attributes count only at
    // initialisation, and get's deadlines are CLOCK_MONOTONIC times.
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    n = pthread_cond_init(&m_condition, &attributes);
    KM_ASSERT(n == 0);
    pthread_condattr_destroy(&attributes);
    n = pthread_mutex_init(&m_mutex, nullptr);
    KM_ASSERT(n == 0);
}

MsgQueue::~MsgQueue()
{
    pthread_cond_destroy(&m_condition);
    pthread_mutex_destroy(&m_mutex);
}

void MsgQueue::push(const MSG& message)
{
    PThreadMutexGuard guard(m_mutex);
    m_messages.append(message);
    // Broadcast rather than signal: waiters may use different filters, so each must scan again,
    // and a single woken waiter might not match the new message.
    pthread_cond_broadcast(&m_condition);
}

int MsgQueue::findLocked(HWND window, UINT first, UINT last, bool peeking) const
{
    for (int index = m_messages.first(); index != -1; index = m_messages.next(index))
        if (Matches(m_messages.value(index), window, first, last, peeking))
            return index;
    return -1;
}

int MsgQueue::peek(MSG* out, HWND window, UINT first, UINT last, UINT flags)
{
    if (!out) {
        SetLastError(87);
        return -1;
    }
    PThreadMutexGuard guard(m_mutex);
    int index = findLocked(window, first, last, true);
    if (index == -1)
        return 0;
    *out = m_messages.value(index);
    if (flags & PM_REMOVE)
        m_messages.remove(index);
    return 1;
}

int MsgQueue::get(MSG* out, HWND window, UINT first, UINT last, DWORD timeout)
{
    if (!out) {
        SetLastError(87);
        return -1;
    }
    // The deadline is fixed before locking, so time spent on the mutex and on spurious wake-ups
    // counts against the time-out. At now 5.9 s with timeout 1500: tv_sec gains 1 and tv_nsec
    // becomes 0.9e9 + 0.5e9 = 1.4e9, which carries to 7 s and 0.4e9.
    timespec deadline{};
    if (timeout != INFINITE) {
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += timeout / 1000;
        deadline.tv_nsec += static_cast<long>(timeout % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
    }
    PThreadMutexGuard guard(m_mutex);
    int index = findLocked(window, first, last, false);
    // Every wake-up scans again, since a broadcast or a spurious wake may bring nothing that
    // matches this filter.
    while (index == -1) {
        if (timeout == INFINITE) {
            pthread_cond_wait(&m_condition, &m_mutex);
        } else if (pthread_cond_timedwait(&m_condition, &m_mutex, &deadline) == ETIMEDOUT) {
            // A message pushed just as the time-out fired still counts, so the queue is scanned
            // once more before the call fails.
            index = findLocked(window, first, last, false);
            if (index == -1) {
                SetLastError(258);
                return -1;
            }
            break;
        }
        index = findLocked(window, first, last, false);
    }
    *out = m_messages.value(index);
    m_messages.remove(index);
    // WM_QUIT is removed like any other message but reported as 0.
    return out->message == WM_QUIT ? 0 : 1;
}
