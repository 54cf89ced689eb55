#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "kernel_test_support.h"
#include "platform/errors/last_error.h"
#include "platform/kernel/sync_objects.h"
#include "platform/kernel/thread_local_storage.h"
#include "platform/kernel/wait_group.h"
#include "platform/kernel/wthread.h"
#include "platform/kernel/wtoken.h"

using kernel_test::Eventually;
using kernel_test::KernelTest;
using kernel_test::ProcessThreadCount;

namespace {

// A thread that signals `entered`, waits for `go` and returns 42.
struct Gate {
    HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> seenId{0};
    ~Gate()
    {
        CloseHandle(entered);
        CloseHandle(go);
    }
    static DWORD Run(LPVOID argument)
    {
        auto* gate = static_cast<Gate*>(argument);
        gate->seenId = GetCurrentThreadId();
        SetEvent(gate->entered);
        WaitForSingleObject(gate->go, INFINITE);
        return 42;
    }
};

// The thread count once one emulated thread has come and gone completely (a
// sanitizer may start a helper thread of its own at the first thread creation).
int SettledThreadCount(DWORD* probeId = nullptr)
{
    HANDLE probe = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(probe, km_test::kThreadWaitMs), WAIT_OBJECT_0);
    EXPECT_TRUE(Eventually([&] { return !IsPosixThreadRunning(probe); }));
    if (probeId)
        *probeId = GetThreadId(probe);
    CloseHandle(probe);
    // The POSIX thread has left the object; give it the moment to leave the system.
    int count = ProcessThreadCount();
    Eventually([&] {
        const int now = ProcessThreadCount();
        const bool steady = now == count;
        count = now;
        return steady;
    }, std::chrono::milliseconds(200));
    return count;
}

TEST_F(KernelTest, ExitCodeAndSignalFollowTheThreadFunction)
{
    Gate gate;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, Gate::Run, &gate, 0, &id);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(gate.entered, km_test::kThreadWaitMs), WAIT_OBJECT_0);
    EXPECT_EQ(gate.seenId.load(), id);
    EXPECT_EQ(GetThreadId(thread), id);
    EXPECT_EQ(GetCurrentThreadId(), 0u);  // a thread the emulation did not create
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);

    SetEvent(gate.go);
    EXPECT_EQ(WaitForSingleObject(thread, km_test::kThreadWaitMs), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // stays signalled
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(TerminateThread(thread, 7), 0);  // already ended
    CloseHandle(thread);
}

// Per-thread data whose destructors take a while: a C++ thread_local object and a
// thread-specific value. Each destructor counts itself once done.
std::atomic<int> g_perThreadDestroyed{0};
pthread_key_t g_slowKey;

struct SlowThreadLocal {
    int used = 0;
    ~SlowThreadLocal()
    {
        usleep(100000);
        g_perThreadDestroyed.fetch_add(1);
    }
};

void SlowKeyDestructor(void*)
{
    usleep(100000);
    g_perThreadDestroyed.fetch_add(1);
}

DWORD UsePerThreadData(LPVOID viaExitThread)
{
    static thread_local SlowThreadLocal object;
    object.used = 1;
    pthread_setspecific(g_slowKey, &object);
    if (viaExitThread)
        ExitThread(5);
    return 5;
}

// A waiter returns only after the thread's per-thread destructors have run, so they
// cannot race with what the waiter does next (such as the process's static
// destruction); the same for a thread that ends with ExitThread.
TEST_F(KernelTest, WaitReturnsOnlyAfterPerThreadDestructors)
{
    ASSERT_EQ(pthread_key_create(&g_slowKey, SlowKeyDestructor), 0);
    for (const bool viaExitThread : {false, true}) {
        g_perThreadDestroyed = 0;
        HANDLE thread = CreateThread(nullptr, 0, UsePerThreadData, viaExitThread ? &g_slowKey : nullptr, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        ASSERT_EQ(WaitForSingleObject(thread, km_test::kThreadWaitMs), WAIT_OBJECT_0) << viaExitThread;
        EXPECT_EQ(g_perThreadDestroyed.load(), 2) << viaExitThread;
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeThread(thread, &code));
        EXPECT_EQ(code, 5u) << viaExitThread;
        CloseHandle(thread);
    }
    pthread_key_delete(g_slowKey);
}

TEST_F(KernelTest, ThreadIdsRiseFromOne)
{
    DWORD first = 0, second = 0;
    HANDLE a = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, &first);
    HANDLE b = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, &second);
    EXPECT_EQ(first, 1u);  // each test runs in a fresh process
    EXPECT_EQ(second, 2u);
    HANDLE both[2] = {a, b};
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, km_test::kThreadWaitMs), 0u);
    CloseHandle(a);
    CloseHandle(b);
}

TEST_F(KernelTest, SuspendedThreadRunsOnlyAfterResume)
{
    std::atomic<int> ran{0};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID argument) -> DWORD {
            static_cast<std::atomic<int>*>(argument)->store(1);
            return 5;
        },
        &ran, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 50), WAIT_TIMEOUT);
    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(ResumeThread(thread), 0u);
    EXPECT_EQ(WaitForSingleObject(thread, km_test::kThreadWaitMs), WAIT_OBJECT_0);
    EXPECT_EQ(ran.load(), 1);
    CloseHandle(thread);
    SetLastError(0);
    EXPECT_EQ(ResumeThread(thread), 0xFFFFFFFFu);
    EXPECT_EQ(GetLastError(), 6u);
    EXPECT_EQ(GetThreadPriority(thread), 0x7FFFFFFF);
}

TEST_F(KernelTest, PriorityRangeAndOpenThread)
{
    Gate gate;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, Gate::Run, &gate, 0, &id);
    ASSERT_EQ(WaitForSingleObject(gate.entered, km_test::kThreadWaitMs), WAIT_OBJECT_0);
    for (int priority : {14, 48, -1}) {
        SetLastError(0);
        EXPECT_FALSE(SetThreadPriority(thread, priority)) << priority;
        EXPECT_EQ(GetLastError(), 87u) << priority;
    }
    EXPECT_TRUE(SetThreadPriority(thread, 15));
    EXPECT_TRUE(SetThreadPriority(thread, 47));
    EXPECT_NE(GetThreadPriority(thread), 0x7FFFFFFF);

    HANDLE second = OpenThread(0, FALSE, id);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, thread);
    SetLastError(0);
    EXPECT_EQ(OpenThread(0, FALSE, id + 1000), nullptr);
    EXPECT_EQ(GetLastError(), 87u);
    HANDLE token = reinterpret_cast<HANDLE>(1);
    EXPECT_FALSE(OpenThreadToken(second, 0, TRUE, &token));
    EXPECT_EQ(token, nullptr);

    CloseHandle(thread);
    SetEvent(gate.go);
    EXPECT_EQ(WaitForSingleObject(second, km_test::kThreadWaitMs), WAIT_OBJECT_0);
    CloseHandle(second);
    // The object goes once its thread is gone too.
    EXPECT_TRUE(Eventually([&] {
        HANDLE reopened = OpenThread(0, FALSE, id);
        if (reopened)
            CloseHandle(reopened);
        return reopened == nullptr;
    }));
}

TEST_F(KernelTest, ExitThreadEndsTheCallerWithItsCode)
{
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            ExitThread(9);
        },
        nullptr, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, km_test::kThreadWaitMs), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 9u);
    CloseHandle(thread);
}

TEST_F(KernelTest, TerminatedWaiterLeavesOtherWaitsWorking)
{
    const int baseline = SettledThreadCount();
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    struct Blocked {
        HANDLE event;
        HANDLE entered;
    } blocked{event, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    auto waitForever = [](LPVOID argument) -> DWORD {
        auto* b = static_cast<Blocked*>(argument);
        SetEvent(b->entered);
        WaitForSingleObject(b->event, INFINITE);
        return 1;
    };
    HANDLE victim = CreateThread(nullptr, 0, waitForever, &blocked, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(blocked.entered, km_test::kThreadWaitMs), WAIT_OBJECT_0);
    usleep(20000);  // let it block in the wait
    EXPECT_NE(TerminateThread(victim, 77), 0);
    EXPECT_EQ(WaitForSingleObject(victim, km_test::kThreadWaitMs), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(victim, &code);
    EXPECT_EQ(code, 77u);

    // The event and the wait lock are free: another emulated thread and this one
    // still wait and wake normally.
    ResetEvent(blocked.entered);
    HANDLE other = CreateThread(nullptr, 0, waitForever, &blocked, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(blocked.entered, km_test::kThreadWaitMs), WAIT_OBJECT_0);
    SetEvent(event);
    EXPECT_EQ(WaitForSingleObject(other, km_test::kThreadWaitMs), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);  // the one signal went to `other`
    SetEvent(event);
    EXPECT_EQ(WaitForSingleObject(event, 1000), WAIT_OBJECT_0);

    // A suspended thread and a sleeping one can be terminated too.
    HANDLE suspended = CreateThread(nullptr, 0, waitForever, &blocked, CREATE_SUSPENDED, nullptr);
    HANDLE sleeping = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            Sleep(INFINITE);
            return 0;
        },
        nullptr, 0, nullptr);
    EXPECT_NE(TerminateThread(suspended, 3), 0);
    EXPECT_NE(TerminateThread(sleeping, 4), 0);
    HANDLE ended[2] = {suspended, sleeping};
    EXPECT_EQ(WaitForMultipleObjects(2, ended, TRUE, km_test::kThreadWaitMs), 0u);
    for (HANDLE handle : {victim, other, suspended, sleeping, event, blocked.entered})
        CloseHandle(handle);
    EXPECT_TRUE(Eventually([&] { return ProcessThreadCount() == baseline; }));
}

// A thread terminated inside a wait for several objects leaves none of them with a
// registration or an extra reference.
TEST_F(KernelTest, TerminatedMultiWaitUnregistersAndReleasesEverything)
{
    getProcessWToken();  // made on first use and kept: not part of the count
    const int32_t objects = WObject::liveObjects();
    struct Blocked {
        HANDLE objects[3];
        HANDLE entered;
    } blocked{{CreateEventW(nullptr, FALSE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr),
               CreateMutexW(nullptr, TRUE, nullptr)},  // owned by this thread: never free for the waiter
              CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HANDLE victim = CreateThread(
        nullptr, 0,
        [](LPVOID argument) -> DWORD {
            auto* b = static_cast<Blocked*>(argument);
            SetEvent(b->entered);
            return WaitForMultipleObjects(3, b->objects, TRUE, INFINITE);
        },
        &blocked, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(blocked.entered, km_test::kThreadWaitMs), WAIT_OBJECT_0);
    WObject* event = gp_handleTable.load()->getWObject(blocked.objects[0]);
    ASSERT_TRUE(Eventually([&] { return event->waiterCount() == 1; }));
    EXPECT_NE(TerminateThread(victim, 1), 0);
    ASSERT_TRUE(Eventually([&] { return !IsPosixThreadRunning(victim); }));
    for (HANDLE handle : blocked.objects)
        EXPECT_EQ(gp_handleTable.load()->getWObject(handle)->waiterCount(), 0);
    EXPECT_TRUE(ReleaseMutex(blocked.objects[2]));
    for (HANDLE handle : {blocked.objects[0], blocked.objects[1], blocked.objects[2], blocked.entered, victim})
        CloseHandle(handle);
    EXPECT_EQ(WObject::liveObjects(), objects);
}

TEST_F(KernelTest, ThousandsOfThreadsLeaveNothingBehind)
{
    DWORD firstId = 0;
    const int baseline = SettledThreadCount(&firstId);
    ASSERT_GT(baseline, 0);
    const int32_t objects = WObject::liveObjects();

    constexpr int kBatches = 50, kPerBatch = 60;
    std::atomic<int> ran{0};
    for (int batch = 0; batch < kBatches; ++batch) {
        std::vector<HANDLE> threads;
        for (int i = 0; i < kPerBatch; ++i) {
            HANDLE thread = CreateThread(
                nullptr, 64 * 1024,
                [](LPVOID argument) -> DWORD {
                    static_cast<std::atomic<int>*>(argument)->fetch_add(1);
                    return 0;
                },
                &ran, 0, nullptr);
            ASSERT_NE(thread, nullptr);
            threads.push_back(thread);
        }
        ASSERT_EQ(WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE,
                                         km_test::kThreadWaitMs),
                  0u);
        for (HANDLE thread : threads)
            CloseHandle(thread);
    }
    EXPECT_EQ(ran.load(), kBatches * kPerBatch);
    // At most the baseline: on a busy machine the probe's thread can still be leaving the system
    // when the baseline is read, so the count may end one below it.
    EXPECT_TRUE(Eventually([&] { return ProcessThreadCount() <= baseline; }))
        << ProcessThreadCount() << " threads against " << baseline;
    // Every thread object was deleted (with its message queue and name).
    EXPECT_TRUE(Eventually([&] { return WObject::liveObjects() == objects; })) << WObject::liveObjects();
    // None of their ids can be opened.
    for (DWORD id = firstId; id <= firstId + kBatches * kPerBatch; ++id)
        ASSERT_EQ(OpenThread(0, FALSE, id), nullptr) << id;
}

TEST_F(KernelTest, TlsValuesArePerThread)
{
    const DWORD index = TlsAlloc();
    ASSERT_NE(index, TLS_OUT_OF_INDEXES);
    SetLastError(5);
    EXPECT_EQ(TlsGetValue(index), nullptr);
    EXPECT_EQ(GetLastError(), 0u);
    int mine = 0;
    EXPECT_TRUE(TlsSetValue(index, &mine));
    static DWORD s_index;
    s_index = index;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            if (TlsGetValue(s_index) != nullptr)
                return 1;
            int theirs = 0;
            TlsSetValue(s_index, &theirs);
            return TlsGetValue(s_index) == &theirs ? 0 : 2;
        },
        nullptr, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, km_test::kThreadWaitMs), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(TlsGetValue(index), &mine);
    CloseHandle(thread);
    EXPECT_TRUE(TlsFree(index));
    SetLastError(0);
    EXPECT_FALSE(TlsFree(TLS_OUT_OF_INDEXES));
    EXPECT_EQ(GetLastError(), 87u);
}

TEST_F(KernelTest, ThreadNameAndLocaleAreThreadOwn)
{
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            const wchar_t* name = _GetCurrentThreadName();
            return name && std::wcscmp(name, L"worker") == 0 ? 0 : 1;
        },
        nullptr, 0, nullptr, L"worker");
    ASSERT_EQ(WaitForSingleObject(thread, km_test::kThreadWaitMs), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(thread);
    EXPECT_EQ(_GetCurrentThreadName(), nullptr);
    EXPECT_EQ(GetThreadLocale(), GetUserDefaultLCID());
}

}  // namespace
