/*
 * Each Win32 interlocked call is a plain read-modify-write of the target inside one process-wide
 * mutex, so the calls exclude one another across every width and the pointer forms. Increment and
 * decrement return the new value; exchange-add, exchange and compare-exchange return the old one.
 */
#include "platform/locks/interlocked.h"

#include <pthread.h>

#include <type_traits>

namespace {
// Valid from load time; plain (not recursive): held only around one read-modify-write.
pthread_mutex_t g_interlockedLock = PTHREAD_MUTEX_INITIALIZER;

// Scoped hold of the shared lock. No operation calls another while holding it, so the plain mutex
// is never re-entered.
class InterlockedGuard {
public:
    InterlockedGuard() { pthread_mutex_lock(&g_interlockedLock); }
    ~InterlockedGuard() { pthread_mutex_unlock(&g_interlockedLock); }
    InterlockedGuard(const InterlockedGuard&) = delete;
    InterlockedGuard& operator=(const InterlockedGuard&) = delete;
};

// Adds in the unsigned type of the same width, so overflow wraps instead of being undefined.
template <typename T>
T WrappingAdd(T a, T b)
{
    using U = std::make_unsigned_t<T>;
    // For SHORT, 32767 + 1 is 32768 as unsigned and comes back as -32768. A decrement adds -1,
    // which as unsigned is the all-ones value, so 0 - 1 gives -1.
    return static_cast<T>(static_cast<U>(static_cast<U>(a) + static_cast<U>(b)));
}

// Returns the stored sum: with *addend 4 and delta 1, the target becomes 5 and 5 is returned.
template <typename T>
T AddReturnNew(T volatile* addend, T delta)
{
    InterlockedGuard guard;
    T value = WrappingAdd<T>(*addend, delta);
    *addend = value;
    return value;
}

// With *addend 4 and delta 3, the target becomes 7 and 4 is returned.
template <typename T>
T AddReturnOld(T volatile* addend, T delta)
{
    InterlockedGuard guard;
    T old = *addend;
    *addend = WrappingAdd<T>(old, delta);
    return old;
}

template <typename T>
T Exchange(T volatile* target, T value)
{
    InterlockedGuard guard;
    T old = *target;
    *target = value;
    return old;
}

template <typename T>
T CompareExchange(T volatile* destination, T exchange, T comparand)
{
    InterlockedGuard guard;
    T old = *destination;
    // The old value is returned whether or not the swap happened; the caller tells success by
    // comparing it with comparand.
    if (old == comparand)
        *destination = exchange;
    return old;
}
}  // namespace

SHORT _InterlockedIncrement16(SHORT volatile* addend) { return AddReturnNew<SHORT>(addend, 1); }
SHORT _InterlockedDecrement16(SHORT volatile* addend) { return AddReturnNew<SHORT>(addend, -1); }
SHORT _InterlockedCompareExchange16(SHORT volatile* destination, SHORT exchange, SHORT comparand)
{
    return CompareExchange(destination, exchange, comparand);
}

LONG _InterlockedIncrement(LONG volatile* addend) { return AddReturnNew<LONG>(addend, 1); }
LONG _InterlockedDecrement(LONG volatile* addend) { return AddReturnNew<LONG>(addend, -1); }
LONG _InterlockedExchange(LONG volatile* target, LONG value) { return Exchange(target, value); }
LONG _InterlockedExchangeAdd(LONG volatile* addend, LONG value) { return AddReturnOld(addend, value); }
LONG _InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comparand)
{
    return CompareExchange(destination, exchange, comparand);
}

LONGLONG _InterlockedIncrement64(LONGLONG volatile* addend) { return AddReturnNew<LONGLONG>(addend, 1); }
LONGLONG _InterlockedDecrement64(LONGLONG volatile* addend) { return AddReturnNew<LONGLONG>(addend, -1); }
LONGLONG _InterlockedExchange64(LONGLONG volatile* target, LONGLONG value) { return Exchange(target, value); }
LONGLONG _InterlockedExchangeAdd64(LONGLONG volatile* addend, LONGLONG value)
{
    return AddReturnOld(addend, value);
}
LONGLONG _InterlockedCompareExchange64(LONGLONG volatile* destination, LONGLONG exchange, LONGLONG comparand)
{
    return CompareExchange(destination, exchange, comparand);
}

// Pointers are only compared and swapped; no arithmetic is done on them.
void* _InterlockedCompareExchangePointer(void* volatile* destination, void* exchange, void* comparand)
{
    return CompareExchange(destination, exchange, comparand);
}

void* _InterlockedExchangePointer(void* volatile* target, void* value)
{
    return Exchange(target, value);
}

void interlocked_staticInit(void) {}
