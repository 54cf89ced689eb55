/*
 * Tests the emulated wait functions and synchronization objects: auto- and manual-reset events,
 * recursive mutexes, named objects, and WaitForMultipleObjects in wait-any and wait-all modes.
 * Threads come both from std::thread and from CreateThread. Every wait that depends on another
 * thread is bounded by km_test::kThreadWaitMs, so a hang becomes a failure rather than a stuck
 * run. Eventually polls a condition so signal counts can be checked one by one. Each test creates
 * and closes its own handles.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "kernel_test_support.h"
#include "platform/errors/last_error.h"
#include "platform/kernel/sync_objects.h"
#include "platform/kernel/wait_group.h"
#include "platform/kernel/wthread.h"

using kernel_test::Eventually;
using kernel_test::KernelTest;

namespace {

using Clock = std::chrono::steady_clock;

// Whether an auto-reset event is set; a set one is set again after the probe.
bool IsSet(HANDLE event)
{
    // A successful zero wait consumes an auto-reset event's signal, so the event has to be set
    // again to leave its state as it was.
    if (WaitForSingleObject(event, 0) != WAIT_OBJECT_0)
        return false;
    SetEvent(event);
    return true;
}

// The second zero wait shows whether the first one consumed the signal: only manual-reset events
// stay set.
TEST_F(KernelTest, ZeroWaitOnEventsFollowsTheResetMode)
{
    struct Case {
        BOOL manualReset;
        BOOL initial;
        DWORD expected;
        bool setAfter;
    } cases[] = {
        {FALSE, FALSE, WAIT_TIMEOUT, false},
        {FALSE, TRUE, WAIT_OBJECT_0, false},  // consumed
        {TRUE, TRUE, WAIT_OBJECT_0, true},    // stays set
        {TRUE, FALSE, WAIT_TIMEOUT, false},
    };
    for (const Case& c : cases) {
        HANDLE event = CreateEventW(nullptr, c.manualReset, c.initial, nullptr);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(WaitForSingleObject(event, 0), c.expected) << c.manualReset << c.initial;
        EXPECT_EQ(WaitForSingleObject(event, 0) == WAIT_OBJECT_0, c.setAfter) << c.manualReset << c.initial;
        CloseHandle(event);
    }
}

TEST_F(KernelTest, WaitAnyTakesOnlyTheLowestReadyObject)
{
    HANDLE events[2] = {CreateEventW(nullptr, FALSE, TRUE, nullptr), CreateEventW(nullptr, FALSE, TRUE, nullptr)};
    // Both events are set, but wait-any returns index 0 and consumes only that one, so events[1]
    // is still set afterwards.
    EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), 0u);
    EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(events[1], 0), WAIT_OBJECT_0);
    for (HANDLE event : events)
        CloseHandle(event);
}

TEST_F(KernelTest, WaitAllTimesOutWithoutTakingAnything)
{
    HANDLE events[2] = {CreateEventW(nullptr, FALSE, TRUE, nullptr), CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    const auto start = Clock::now();
    // Wait-all with one unset event must wait the full 100 ms; 95 ms allows for timer rounding. It
    // must not consume the set event, which IsSet then confirms and restores.
    EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 100), WAIT_TIMEOUT);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(95));
    EXPECT_TRUE(IsSet(events[0]));

    // Once both are set, one wait takes both.
    SetEvent(events[1]);
    // With both set, wait-all returns 0 and consumes both auto-reset signals at once.
    EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 100), 0u);
    EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(events[1], 0), WAIT_TIMEOUT);
    for (HANDLE event : events)
        CloseHandle(event);
}

TEST_F(KernelTest, WaitAllIsReleasedBySignalsFromAnotherThread)
{
    // The wait-all needs the manual event, the auto event and the unowned mutex together. It is
    // released only after the second SetEvent, and it takes the mutex for the calling thread.
    HANDLE events[3] = {CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, FALSE, FALSE, nullptr),
                        CreateMutexW(nullptr, FALSE, nullptr)};
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SetEvent(events[1]);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SetEvent(events[0]);
    });
    EXPECT_EQ(WaitForMultipleObjects(3, events, TRUE, km_test::kThreadWaitMs), 0u);
    setter.join();
    EXPECT_TRUE(ReleaseMutex(events[2]));  // the wait took the mutex
    for (HANDLE event : events)
        CloseHandle(event);
}

TEST_F(KernelTest, BadArgumentsAreRefusedBeforeAnythingIsRegistered)
{
    HANDLE good = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    HANDLE closed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    CloseHandle(closed);
    HANDLE pair[2] = {good, closed};
    SetLastError(0);
    // One closed handle makes the whole call fail with 6, and the valid event beside it is not
    // consumed.
    EXPECT_EQ(WaitForMultipleObjects(2, pair, FALSE, INFINITE), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), 6u);
    EXPECT_EQ(WaitForSingleObject(GetCurrentThread_win(), 0), WAIT_FAILED);  // -2 is not waitable

    // The vector holds 65 copies of a valid handle, so both refused calls read valid memory and
    // fail only on their count.
    std::vector<HANDLE> many(65, good);
    for (DWORD count : {0u, 65u}) {
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(count, many.data(), FALSE, INFINITE), WAIT_FAILED) << count;
        EXPECT_EQ(GetLastError(), 87u) << count;
    }
    EXPECT_EQ(WaitForSingleObject(good, 0), WAIT_OBJECT_0);  // untouched by the refusals
    CloseHandle(good);
}

TEST_F(KernelTest, MutexIsRecursiveForItsOwnerAndExcludesOthers)
{
    HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
    ASSERT_NE(mutex, nullptr);
    SetLastError(0);
    // A new, unowned mutex cannot be released.
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), 288u);

    // Emulated threads have ids of their own; the test's main thread has id 0.
    struct Shared {
        HANDLE mutex;
        HANDLE acquired;
        HANDLE release;
    } shared{mutex, CreateEventW(nullptr, FALSE, FALSE, nullptr), CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    // The thread takes the mutex twice, signals, then releases it once per release signal. Its two
    // holds show recursion by one owner, and the main thread must see it held until both are given
    // back.
    HANDLE owner = CreateThread(
        nullptr, 0,
        [](LPVOID argument) -> DWORD {
            auto* s = static_cast<Shared*>(argument);
            WaitForSingleObject(s->mutex, INFINITE);
            WaitForSingleObject(s->mutex, INFINITE);
            SetEvent(s->acquired);
            WaitForSingleObject(s->release, INFINITE);
            ReleaseMutex(s->mutex);
            SetEvent(s->acquired);
            WaitForSingleObject(s->release, INFINITE);
            ReleaseMutex(s->mutex);
            return 0;
        },
        &shared, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(shared.acquired, km_test::kThreadWaitMs), WAIT_OBJECT_0);
    // The main thread cannot take the mutex while the other thread holds it.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(mutex));  // not the owner
    EXPECT_EQ(GetLastError(), 288u);
    SetEvent(shared.release);
    ASSERT_EQ(WaitForSingleObject(shared.acquired, km_test::kThreadWaitMs), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);  // still held once
    SetEvent(shared.release);
    // The owner's second release frees the mutex for the main thread, and the owner thread then
    // ends.
    EXPECT_EQ(WaitForSingleObject(mutex, km_test::kThreadWaitMs), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    // A thread handle is signaled once its thread has returned.
    EXPECT_EQ(WaitForSingleObject(owner, km_test::kThreadWaitMs), WAIT_OBJECT_0);
    for (HANDLE handle : {owner, shared.acquired, shared.release, mutex})
        CloseHandle(handle);
}

TEST_F(KernelTest, NamedCreationSharesEventsAndRefusesOtherKinds)
{
    HANDLE event = CreateEventW(nullptr, FALSE, TRUE, L"kernel-test-shared");
    ASSERT_NE(event, nullptr);
    SetLastError(0);
    // Creating under an existing name returns the existing event and sets 183. The new reset mode
    // and initial state are ignored.
    HANDLE again = CreateEventW(nullptr, TRUE, FALSE, L"kernel-test-shared");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetLastError(), 183u);
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);  // state and auto-reset kept
    // The wait on the second handle consumed the single auto-reset signal, so the first handle
    // sees it gone, which shows both name one object.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);

    SetLastError(0);
    // A name held by an event cannot be reused for a mutex, either by creating or by opening one.
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, L"kernel-test-shared"), nullptr);
    EXPECT_EQ(GetLastError(), 6u);
    EXPECT_EQ(OpenMutexW(0, FALSE, L"kernel-test-shared"), nullptr);
    EXPECT_EQ(SetEvent(nullptr), 0);

    HANDLE mutex = CreateMutexW(nullptr, TRUE, L"kernel-test-mutex");
    SetLastError(0);
    HANDLE mutexAgain = CreateMutexW(nullptr, FALSE, L"kernel-test-mutex");
    EXPECT_EQ(GetLastError(), 183u);
    // Event operations fail on a mutex handle.
    EXPECT_FALSE(SetEvent(mutexAgain));
    EXPECT_TRUE(ReleaseMutex(mutexAgain));  // created owned by this thread
    for (HANDLE handle : {event, again, mutex, mutexAgain})
        CloseHandle(handle);
}

TEST_F(KernelTest, AnsiNamesAreConvertedAndOverlongNamesRefused)
{
    HANDLE wide = CreateEventW(nullptr, TRUE, FALSE, L"kernel-\u00e9v\u00e9nement");
    // The narrow name is the UTF-8 spelling of the wide name, so both handles name one event, and
    // setting it through one is seen through the other.
    HANDLE narrow = CreateEventA(nullptr, TRUE, FALSE, "kernel-\xc3\xa9v\xc3\xa9nement");
    ASSERT_NE(narrow, nullptr);
    SetEvent(narrow);
    EXPECT_EQ(WaitForSingleObject(wide, 0), WAIT_OBJECT_0);

    // A name of 199 characters is accepted; one of 200 is refused with 206.
    const std::string longest(199, 'n'), overlong(200, 'n');
    HANDLE fits = CreateEventA(nullptr, TRUE, FALSE, longest.c_str());
    EXPECT_NE(fits, nullptr);
    SetLastError(0);
    EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, overlong.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), 206u);
    for (HANDLE handle : {wide, narrow, fits})
        CloseHandle(handle);
}

// Many threads wait on one auto-reset event: every SetEvent releases exactly one.
TEST_F(KernelTest, AutoResetEventReleasesExactlyOneWaiterPerSignal)
{
    constexpr int kWaiters = 8;
    constexpr int kSignals = 2000;
    struct Shared {
        HANDLE objects[2];  // the auto-reset event, then the manual-reset stop event
        std::atomic<int> released{0};
    } shared;
    shared.objects[0] = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    shared.objects[1] = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<HANDLE> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.push_back(CreateThread(
            nullptr, 0,
            [](LPVOID argument) -> DWORD {
                auto* s = static_cast<Shared*>(argument);
                // Index 0 is a released signal. The loop ends on any other result, including the
                // stop event at index 1.
                while (WaitForMultipleObjects(2, s->objects, FALSE, INFINITE) == 0)
                    s->released.fetch_add(1);
                return 0;
            },
            &shared, 0, nullptr));
        ASSERT_NE(waiters.back(), nullptr);
    }
    for (int i = 1; i <= kSignals; ++i) {
        SetEvent(shared.objects[0]);
        // Each signal is sent only after the previous one has been counted. An exact count of i
        // then shows no signal released two waiters.
        ASSERT_TRUE(Eventually([&] { return shared.released.load() >= i; })) << i;
        ASSERT_EQ(shared.released.load(), i);
    }
    // The stop event is manual-reset, so it stays set and lets every waiter leave its loop.
    SetEvent(shared.objects[1]);
    EXPECT_EQ(WaitForMultipleObjects(kWaiters, waiters.data(), TRUE, km_test::kThreadWaitMs), 0u);
    EXPECT_EQ(shared.released.load(), kSignals);
    for (HANDLE handle : waiters)
        CloseHandle(handle);
    CloseHandle(shared.objects[0]);
    CloseHandle(shared.objects[1]);
}

TEST_F(KernelTest, ManualResetEventReleasesEveryWaiter)
{
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> through{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&] {
            // The gate stays set, so threads that begin waiting after SetEvent pass through as
            // well.
            if (WaitForSingleObject(gate, km_test::kThreadWaitMs) == WAIT_OBJECT_0)
                through.fetch_add(1);
        });
    SetEvent(gate);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(through.load(), 6);
    CloseHandle(gate);
}

}  // namespace
