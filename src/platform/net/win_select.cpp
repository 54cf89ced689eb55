// win_select and the descriptor-set helpers. The sets are the platform's 1024-bit
// fd_set; the wait itself is a poll, so no descriptor ever indexes past a set.
#include <poll.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/errors/last_error.h"
#include "platform/time/mono_clock.h"
#include "platform/net/win_socket.h"

namespace {

// Guards the FD_ macros in the helpers: they index the 1024-bit set by descriptor, so
// 0..FD_SETSIZE-1 is the only valid range.
bool FitsSet(SOCKET d)
{
    return d >= 0 && d < FD_SETSIZE;
}

// The readiness that select reports for each set, from poll's events.
constexpr short kReadReady = POLLIN | POLLRDNORM | POLLRDBAND | POLLHUP | POLLERR;
// POLLERR counts here too, so a socket in error shows up in the write set as well as the read set.
constexpr short kWriteReady = POLLOUT | POLLWRNORM | POLLWRBAND | POLLERR;
// Only urgent data counts as an error-set condition.
constexpr short kErrorReady = POLLPRI;

// errno is set first because errno2WSA reads it; e.g. EINVAL ends as WSAEINVAL.
int Fail(int error)
{
    errno = error;
    SetLastError(errno2WSA());
    return SOCKET_ERROR;
}

}  // namespace

extern "C" {

void win_FD_SET(SOCKET d, fd_set* set)
{
    if (!set)
        return;
    if (!FitsSet(d)) {
        SetLastError(WSAENOTSOCK);
        return;
    }
    FD_SET(d, set);
}

void win_FD_CLR(SOCKET d, fd_set* set)
{
    if (set && FitsSet(d))
        FD_CLR(d, set);
}

int win_FD_ISSET(SOCKET d, const fd_set* set)
{
    return set && FitsSet(d) && FD_ISSET(d, set) ? 1 : 0;
}

void win_FD_ZERO(fd_set* set)
{
    if (set)
        std::memset(set, 0, sizeof *set);
}

int win_select(int, fd_set* readSet, fd_set* writeSet, fd_set* errorSet, const timeval* timeout)
{
    uint64_t waitMs = 0;
    // Rounding example: 1 s and 1500 µs give 1000 + (1500 + 999) / 1000 = 1002 ms; 1 µs alone
    // gives 1 ms.
    if (timeout) {
        if (timeout->tv_sec < 0 || timeout->tv_usec < 0 || timeout->tv_usec >= 1000000)
            return Fail(EINVAL);
        // Rounded up: select never returns before its time-out.
        waitMs = static_cast<uint64_t>(timeout->tv_sec) * 1000u + (static_cast<uint64_t>(timeout->tv_usec) + 999u) / 1000u;
    }

    std::vector<pollfd> watched;
    // Scans all 1024 descriptors whatever the count argument, one pollfd per descriptor named in
    // any set.
    for (int d = 0; d < FD_SETSIZE; ++d) {
        short events = 0;
        if (readSet && FD_ISSET(d, readSet))
            events |= POLLIN;
        if (writeSet && FD_ISSET(d, writeSet))
            events |= POLLOUT;
        if (errorSet && FD_ISSET(d, errorSet))
            events |= POLLPRI;
        if (events)
            watched.push_back(pollfd{d, events, 0});
    }

    const uint64_t start = MonotonicMilliseconds();
    int ready;
    for (;;) {
        // The wait left is recomputed from one start time, so repeats after EINTR or a capped poll
        // never stretch the total; poll takes an int, hence the INT_MAX cap.
        int pollMs = -1;
        if (timeout) {
            const uint64_t elapsed = MonotonicMilliseconds() - start;
            const uint64_t left = elapsed >= waitMs ? 0 : waitMs - elapsed;
            pollMs = left > INT_MAX ? INT_MAX : static_cast<int>(left);
        }
        ready = poll(watched.data(), watched.size(), pollMs);
        if (ready == -1 && errno == EINTR)
            continue;
        if (ready == -1)
            return Fail(errno);
        // A time-out longer than one poll can wait goes on.
        if (ready == 0 && timeout && MonotonicMilliseconds() - start < waitMs)
            continue;
        break;
    }

    for (const pollfd& entry : watched) {
        // An invalid descriptor fails the whole call with WSAEBADF before the sets are cleared, so
        // they still hold what the caller put in.
        if (entry.revents & POLLNVAL)
            return Fail(EBADF);
    }
    int count = 0;
    win_FD_ZERO(readSet);
    win_FD_ZERO(writeSet);
    win_FD_ZERO(errorSet);
    for (const pollfd& entry : watched) {
        if ((entry.events & POLLIN) && (entry.revents & kReadReady)) {
            // events holds POLLIN only when readSet was non-null, so these FD_SET calls never
            // touch a null set.
            FD_SET(entry.fd, readSet);
            ++count;
        }
        if ((entry.events & POLLOUT) && (entry.revents & kWriteReady)) {
            FD_SET(entry.fd, writeSet);
            ++count;
        }
        if ((entry.events & POLLPRI) && (entry.revents & kErrorReady)) {
            FD_SET(entry.fd, errorSet);
            ++count;
        }
    }
    // A descriptor ready in several sets counts once per set.
    return count;
}

}  // extern "C"
