/*
 * Tests the lock and atomic helpers: critical sections, interlocked operations on 16-, 32- and
 * 64-bit values and pointers, PThreadMutex, ErrnoException messages, last-error tagging, and
 * CMutex with its CMxLock holder. A recursive lock always succeeds for its owner, so ownership is
 * probed from a separate thread through OnOtherThread. The death test runs in a re-executed child,
 * so the deadlock abort does not end the main test run.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/locks/cmutex.h"
#include "platform/locks/critical_section.h"
#include "platform/errors/errno_exception.h"
#include "platform/locks/interlocked.h"
#include "platform/errors/last_error.h"
#include "platform/locks/pthread_mutex.h"

namespace {

// Runs fn on another thread and returns its result.
template <typename F>
auto OnOtherThread(F fn)
{
    // The result is value-initialized in case fn's type has no default value, and the thread is
    // joined before returning, so capturing by reference is sound.
    decltype(fn()) result{};
    std::thread([&] { result = fn(); }).join();
    return result;
}

// Whether another thread can take the mutex at once (it lets go again straight away).
BOOL FreeOnOtherThread(CMutex& mutex)
{
    return OnOtherThread([&] {
        // Available acts as a try-lock here: when it succeeds, the probe holds the mutex and must
        // release it at once.
        BOOL got = mutex.Available();
        if (got)
            mutex.Unlock();
        return got;
    });
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EXPECT_EQ(TryEnterCriticalSection(&cs), TRUE);  // recursion from the owner

    SetLastError(0);
    EXPECT_EQ(OnOtherThread([&] { return TryEnterCriticalSection(&cs); }), FALSE);
    LeaveCriticalSection(&cs);
    EXPECT_EQ(OnOtherThread([&] { return TryEnterCriticalSection(&cs); }), FALSE);  // still held once
    LeaveCriticalSection(&cs);
    // Once both holds are released another thread can enter. It leaves again before
    // DeleteCriticalSection, so the section is never deleted while held.
    EXPECT_EQ(OnOtherThread([&] {
                  BOOL got = TryEnterCriticalSection(&cs);
                  if (got)
                      LeaveCriticalSection(&cs);
                  return got;
              }),
              TRUE);
    DeleteCriticalSection(&cs);
}

TEST(CriticalSection, GuardsACounterAcrossThreads)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    long counter = 0;
    std::vector<std::thread> threads;
    // Each increment enters twice to exercise recursion under contention; 8 threads of 2000
    // increments must give exactly 16000.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                EnterCriticalSection(&cs);
                EnterCriticalSection(&cs);
                ++counter;
                LeaveCriticalSection(&cs);
                LeaveCriticalSection(&cs);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 8 * 2000);
    DeleteCriticalSection(&cs);
}

using CriticalSectionDeathTest = ::testing::Test;

TEST(CriticalSectionDeathTest, ReportedDeadlockAbortsWithMessage)
{
    // The threadsafe style re-executes the test binary for the death statement, so the aborting
    // child starts clean.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            // An error-checking mutex reports the second lock by its owner as EDEADLK.
            pthread_mutexattr_t attributes;
            pthread_mutexattr_init(&attributes);
            pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ERRORCHECK);
            CRITICAL_SECTION cs;
            pthread_mutex_init(&cs, &attributes);
            EnterCriticalSection(&cs);
            EnterCriticalSection(&cs);
        },
        "\\*\\*\\* Deadlock! \\(0x[0-9a-f]+\\)");
}

TEST(Interlocked, ResultsAndWrapping)
{
    LONG v = 3;
    // Compare-exchange always returns the previous value and stores the new one only when that
    // value matched the comparand.
    EXPECT_EQ(_InterlockedCompareExchange(&v, 5, 3), 3);
    EXPECT_EQ(v, 5);
    v = 4;
    EXPECT_EQ(_InterlockedCompareExchange(&v, 5, 3), 4);
    EXPECT_EQ(v, 4);
    EXPECT_EQ(_InterlockedIncrement(&v), 5);
    EXPECT_EQ(_InterlockedDecrement(&v), 4);
    EXPECT_EQ(_InterlockedExchange(&v, 9), 4);
    EXPECT_EQ(_InterlockedExchangeAdd(&v, 3), 9);
    EXPECT_EQ(v, 12);
    v = INT32_MAX;
    // Increments wrap: INT32_MAX plus one gives INT32_MIN, and 0x7FFF gives -32768 in 16 bits.
    EXPECT_EQ(_InterlockedIncrement(&v), INT32_MIN);

    SHORT s = 0x7FFF;
    EXPECT_EQ(_InterlockedIncrement16(&s), -32768);
    EXPECT_EQ(_InterlockedDecrement16(&s), 0x7FFF);
    EXPECT_EQ(_InterlockedCompareExchange16(&s, 1, 0x7FFF), 0x7FFF);
    EXPECT_EQ(s, 1);

    LONGLONG w = 0x00000000FFFFFFFFLL;
    // The 64-bit forms carry across the 32-bit boundary: 0xFFFFFFFF plus one gives 0x100000000.
    EXPECT_EQ(_InterlockedIncrement64(&w), 0x0000000100000000LL);
    EXPECT_EQ(_InterlockedDecrement64(&w), 0x00000000FFFFFFFFLL);
    EXPECT_EQ(_InterlockedExchangeAdd64(&w, 1), 0x00000000FFFFFFFFLL);
    // The preceding ExchangeAdd raised w back to 0x100000000, which this exchange returns; the
    // next increment from LLONG_MAX then wraps to LLONG_MIN.
    EXPECT_EQ(_InterlockedExchange64(&w, LLONG_MAX), 0x0000000100000000LL);
    EXPECT_EQ(_InterlockedIncrement64(&w), LLONG_MIN);
    // The comparand 8 does not match, so w is left unchanged.
    EXPECT_EQ(_InterlockedCompareExchange64(&w, 7, 8), LLONG_MIN);
    EXPECT_EQ(w, LLONG_MIN);

    int a = 0, b = 0;
    void* p = &a;
    EXPECT_EQ(_InterlockedCompareExchangePointer(&p, &b, &a), &a);
    EXPECT_EQ(p, &b);
    // The comparand &a no longer matches, so p keeps &b.
    EXPECT_EQ(_InterlockedCompareExchangePointer(&p, nullptr, &a), &b);
    EXPECT_EQ(_InterlockedExchangePointer(&p, nullptr), &b);
    EXPECT_EQ(p, nullptr);
}

TEST(Interlocked, CountsExactlyUnderContention)
{
    interlocked_staticInit();  // a start-up call while the lock is in use must be harmless
    LONG count = 0;
    LONGLONG total = 0;
    LONG casCount = 0;
    constexpr int kThreads = 8, kRounds = 5000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                _InterlockedIncrement(&count);
                _InterlockedExchangeAdd64(&total, 3);
                LONG seen;
                // Compare-exchange of 0 with 0 writes only when the value is already 0, so it
                // reads the counter atomically. The loop retries until no other thread changed the
                // value between the read and the swap.
                do
                    seen = _InterlockedCompareExchange(&casCount, 0, 0);
                while (_InterlockedCompareExchange(&casCount, seen + 1, seen) != seen);
                // Each thread repeats the start-up call halfway through, while the others are
                // still counting.
                if (i == kRounds / 2)
                    interlocked_staticInit();
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(count, kThreads * kRounds);
    EXPECT_EQ(total, 3LL * kThreads * kRounds);
    EXPECT_EQ(casCount, kThreads * kRounds);
}

TEST(PThreadMutex, RecursiveTryLockAndErrors)
{
    PThreadMutex recursive(true);
    recursive.Lock();
    // The owner re-locks a recursive mutex, so two unlocks are needed afterwards.
    EXPECT_TRUE(recursive.TryLock());
    EXPECT_FALSE(OnOtherThread([&] { return recursive.TryLock(); }));
    recursive.Unlock();
    recursive.Unlock();

    PThreadMutex plain(false);
    plain.Lock();
    // A non-recursive mutex refuses a second lock even from its owner.
    EXPECT_FALSE(plain.TryLock());
    plain.Unlock();

    // Unlocking a recursive mutex that this thread does not own is reported. The
    // thread sanitizer rightly objects to the misuse itself, so it is left out there.
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "deliberate mutex misuse";
#endif
    // Both holds were already released, so this third unlock is by a thread that owns nothing. It
    // must throw with EPERM and a message that starts with the call name and " errno:".
    try {
        recursive.Unlock();
        ADD_FAILURE() << "no exception";
    } catch (const ErrnoException& e) {
        EXPECT_EQ(e.Errno(), EPERM);
        EXPECT_EQ(std::strncmp(e.what(), "pthread_mutex_unlock errno:", 27), 0) << e.what();
    }
}

TEST(ErrnoException, MessageNamesCallAndErrorText)
{
    ErrnoException e(16, "pthread_mutex_trylock");
    EXPECT_EQ(e.Errno(), 16);
    char text[256];
    // The message is the call name, " errno:" and the error text from the GNU strerror_r, whose
    // char* result is appended here.
    std::string expected = std::string("pthread_mutex_trylock errno:") + strerror_r(16, text, sizeof text);
    EXPECT_EQ(std::string(e.what()), expected);

    errno = ENOENT;
    // With no error number given, the current errno is taken, and a null call name leaves the
    // message starting at " errno:".
    ErrnoException fromErrno(nullptr);
    EXPECT_EQ(fromErrno.Errno(), ENOENT);
    EXPECT_EQ(std::strncmp(fromErrno.what(), " errno:", 7), 0);
}

TEST(LastError, TaggingKeepsWin32CodesAndErrnoApart)
{
    struct Case {
        DWORD stored;
        DWORD readBack;
    } cases[] = {{0, 0}, {183, 183}, {6, 6}, {0x80070005u, 0x80070005u}, {0xCFFF000Du, 0xCFFF000Du}};
    // Each code must read back unchanged, including after it is stored again from its own
    // read-back.
    for (const Case& c : cases) {
        SetLastError(c.stored);
        EXPECT_EQ(GetLastError(), c.readBack) << std::hex << c.stored;
        SetLastError(GetLastError());
        EXPECT_EQ(GetLastError(), c.readBack) << std::hex << c.stored;
    }
    SetLastError(0xCFFF000Du);
    EXPECT_EQ(errno, 13);  // stored back as the raw C library number
    errno = EACCES;
    EXPECT_EQ(GetLastError(), 0xCFFF000Du);
    EXPECT_EQ(OnOtherThread([] { return GetLastError(); }), 0u);  // per thread
}

TEST(CMutex, SharedCriticalSectionExcludesOtherThreads)
{
    CMutex owner;
    // A CMutex built from another one shares its critical section; one built from nullptr has its
    // own.
    CMutex sharing(&owner);
    CMutex separate(nullptr);
    sharing.Lock();
    // Locking through the sharing instance makes the owner unavailable elsewhere, while the
    // separate one stays free.
    EXPECT_EQ(OnOtherThread([&] { return owner.Available(); }), FALSE);
    EXPECT_EQ(FreeOnOtherThread(separate), TRUE);
    sharing.Unlock();

    // A thread blocked on the owner proceeds once the sharing instance is released.
    owner.Lock();
    std::atomic<bool> entered{false};
    std::thread waiter([&] {
        sharing.Lock();
        entered = true;
        sharing.Unlock();
    });
    // The pause gives the waiter time to block; entered still being false shows it is blocked by
    // the owner's hold.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load());
    owner.Unlock();
    waiter.join();
    EXPECT_TRUE(entered.load());
}

TEST(CMutex, LockWithTimeoutStillTakesTheLock)
{
    CMutex mutex;
    // The time-out does not prevent locking: Lock still returns with the mutex held.
    mutex.SetLockTimeoutBeforeCrash(5);
    mutex.Lock();  // free: taken at once
    mutex.Unlock();

    std::atomic<bool> release{false};
    std::atomic<bool> held{false};
    std::thread holder([&] {
        mutex.Lock();
        held = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        mutex.Unlock();
    });
    // Spinning until the holder has the lock makes the main thread's Lock really contend.
    while (!held)
        std::this_thread::yield();
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        release = true;
    });
    mutex.Lock();  // passes the time-out, then waits on until the holder lets go
    EXPECT_TRUE(release.load());
    mutex.Unlock();
    holder.join();
    releaser.join();
}

TEST(CMxLock, CountsHoldsAndReleasesThemAll)
{
    CMutex mutex;
    {
        // The holder is created with a count of 1, and Lock takes the mutex.
        CMxLock lock(&mutex, 1);
        lock.Lock();
        // Availability is asked through the holder on its owning thread and succeeds. Once the
        // block ends, another thread can take the mutex, so every hold made here has been released
        // by then.
        EXPECT_EQ(lock.Available(), TRUE);
        EXPECT_EQ(OnOtherThread([&] { return mutex.Available(); }), FALSE);
        lock.Unlock();
    }
    EXPECT_EQ(FreeOnOtherThread(mutex), TRUE);

    // A holder with a count of 0 that never locked has nothing to release.
    CMxLock idle(&mutex, 0);
    idle.Unlock();  // nothing held: no effect
    EXPECT_EQ(FreeOnOtherThread(mutex), TRUE);
}

TEST(CMxLock, SetMutexMovesEveryHold)
{
    CMutex first, second;
    {
        CMxLock lock(&first, 1);
        lock.Lock();
        // SetMutex moves the holder's holds: first becomes free and second becomes held.
        lock.SetMutex(&second);
        EXPECT_EQ(FreeOnOtherThread(first), TRUE);
        EXPECT_EQ(FreeOnOtherThread(second), FALSE);
        lock.Unlock();
        EXPECT_EQ(FreeOnOtherThread(second), FALSE);  // one hold is left
    }
    // Leaving the block releases the hold that was left on second, so both mutexes end free.
    EXPECT_EQ(FreeOnOtherThread(second), TRUE);
    EXPECT_EQ(FreeOnOtherThread(first), TRUE);
}

}  // namespace
