/*
 * Tests the thread wrapper CKMCRunnable through small subclasses: one whose Run returns at once,
 * one that waits on its kill event, and one that blocks on an event nothing sets. The tests fix
 * its lifecycle order. Start launches Run once, the SyncPoint a thread reaches is kept until
 * WaitForSyncPoint collects it, and OnThreadExit runs before Stop returns. After Stop or Kill the
 * thread handle is null. A runnable built with 1 as its first argument deletes itself on its own
 * thread after OnThreadExit; the others are deleted by their owner once Stop has returned.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "base/kmc_runnable.h"
#include "platform/kernel/handle_table.h"
#include "platform/kernel/sync_objects.h"
#include "platform/kernel/thread_local_storage.h"
#include "platform/kernel/wait_group.h"
#include "platform/kernel/wthread.h"
#include "support/waits.h"

namespace {

// Runs until its kill event is set; counts what happened.
class Worker : public CKMCRunnable {
public:
    explicit Worker(int autoDelete = 0, int withSync = 0) : CKMCRunnable(autoDelete, withSync) {}
    void Run() override
    {
        runs.fetch_add(1);
        SyncPoint();
        // Run returns only when the kill event is set, so Stop can only return in the test below
        // if it sets that event.
        WaitForSingleObject(GetKillEvent(), INFINITE);
    }
    void OnThreadExit() override { exited = 1; }
    std::atomic<int> runs{0};
    std::atomic<int> exited{0};
};

TEST(CKMCRunnable, StopWithoutStartAndDoubleStart)
{
    Worker worker;
    // Stop on a runnable that was never started returns 0 and starts nothing.
    EXPECT_EQ(worker.Stop(), 0);
    EXPECT_FALSE(worker.IsStarted());
    worker.Start();
    // The second Start adds no thread: runs stays at 1.
    worker.Start();
    EXPECT_TRUE(worker.IsStarted());
    EXPECT_EQ(worker.Stop(), 0);  // returns only after OnThreadExit
    EXPECT_EQ(worker.exited.load(), 1);
    EXPECT_EQ(worker.runs.load(), 1);
    EXPECT_TRUE(worker.IsTerminated());
    EXPECT_EQ(worker.GetThreadHandle(), nullptr);
    // After Stop the handle is gone but the thread id is still readable.
    EXPECT_NE(worker.GetThreadID(), 0u);
}

// Ends by itself; its thread may still be leaving THRun when IsTerminated turns true.
class ShortLived : public CKMCRunnable {
public:
    ShortLived() : CKMCRunnable(0, 0) {}
    void Run() override {}
};

TEST(CKMCRunnable, StopAfterTheThreadEndedByItselfLetsTheOwnerDeleteIt)
{
    // Fifty rounds to catch the window where IsStarted is already false but the thread is still
    // leaving THRun. Stop must wait out that exit before the delete is allowed.
    for (int i = 0; i < 50; ++i) {
        auto* runnable = new ShortLived();
        runnable->Start();
        while (runnable->IsStarted())
            Sleep(0);
        EXPECT_EQ(runnable->Stop(), 0);
        EXPECT_EQ(runnable->GetThreadHandle(), nullptr);
        delete runnable;  // the thread has ended: nothing of it touches the object any more
    }
}

TEST(CKMCRunnable, SyncPointIsKeptUntilWaitedFor)
{
    Worker worker(0, 1);
    // SetName returns the runnable, so Start can be chained onto it.
    worker.SetName("SyncWorker")->Start();
    // With sync on, a SyncPoint the thread reaches before this call is kept, so the wait still
    // succeeds.
    EXPECT_EQ(worker.WaitForSyncPoint(), WAIT_OBJECT_0);
    worker.Stop();
}

// Deletes itself on its own thread right after OnThreadExit.
class SelfDeleting : public CKMCRunnable {
public:
    SelfDeleting(HANDLE done, std::atomic<DWORD>* exitThread, std::atomic<DWORD>* deleteThread)
        : CKMCRunnable(1, 0), m_done(done), m_exitThread(exitThread), m_deleteThread(deleteThread)
    {
    }
    ~SelfDeleting() override
    {
        *m_deleteThread = GetCurrentThreadId();
        SetEvent(m_done);
    }
    void Run() override {}
    void OnThreadExit() override { *m_exitThread = GetCurrentThreadId(); }

private:
    HANDLE m_done;
    std::atomic<DWORD>* m_exitThread;
    std::atomic<DWORD>* m_deleteThread;
};

TEST(CKMCRunnable, AutoDeleteRunsTheDestructorOnTheWorker)
{
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> exitThread{0}, deleteThread{0};
    (new SelfDeleting(done, &exitThread, &deleteThread))->Start();
    // The wait is bounded so that a missing self-delete fails the test instead of hanging it.
    ASSERT_EQ(WaitForSingleObject(done, km_test::kThreadWaitMs), WAIT_OBJECT_0);
    EXPECT_NE(deleteThread.load(), 0u);
    // The destructor runs on the same thread as OnThreadExit.
    EXPECT_EQ(deleteThread.load(), exitThread.load());
    CloseHandle(done);
}

// Blocks in a wait that its kill event does not end.
class Stuck : public CKMCRunnable {
public:
    explicit Stuck(HANDLE never) : CKMCRunnable(0, 1), m_never(never) {}
    void Run() override
    {
        SyncPoint();
        // This wait ignores the kill event, so only Kill can end the thread.
        WaitForSingleObject(m_never, INFINITE);
    }

private:
    HANDLE m_never;
};

TEST(CKMCRunnable, KillEndsAThreadBlockedInAWait)
{
    HANDLE never = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    Stuck stuck(never);
    stuck.Start();
    // Waiting for the sync point ensures the thread is inside the blocking wait before Kill is
    // called.
    ASSERT_EQ(stuck.WaitForSyncPoint(), WAIT_OBJECT_0);
    stuck.Kill();
    EXPECT_FALSE(stuck.IsStarted());
    EXPECT_EQ(stuck.GetThreadHandle(), nullptr);
    // The killed waiter left nothing registered: the event still works for others.
    SetEvent(never);
    // The event resets itself after one release, so this wait succeeding shows no waiter left over
    // by the killed thread took the signal.
    EXPECT_EQ(WaitForSingleObject(never, 1000), WAIT_OBJECT_0);
    CloseHandle(never);
}

TEST(CKMCRunnable, ThreadThatEndedByItselfIsClosedByStop)
{
    class Quick : public CKMCRunnable {
    public:
        Quick() : CKMCRunnable(0, 0) {}
        void Run() override {}
    } quick;
    quick.Start();
    HANDLE thread = quick.GetThreadHandle();
    ASSERT_NE(thread, nullptr);
    // The thread has ended by itself, but its handle stays open until Stop closes it.
    EXPECT_EQ(quick.WaitTermination(), WAIT_OBJECT_0);
    EXPECT_EQ(quick.Stop(), 0);
    EXPECT_EQ(quick.GetThreadHandle(), nullptr);
}

}  // namespace
