/*
 * Tests the thread start helpers: naming, priority and suspended starts, and the start hook.
 * CheckName runs as the thread function and turns the name the thread sees into its exit code;
 * ExitCodeOf waits for a thread, reads that code and closes the handle. The name test depends on
 * order: the main thread reads "unnamed" before any name is set and null after one has been set.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "kernel_test_support.h"
#include "platform/kernel/sync_objects.h"
#include "platform/kernel/thread_start.h"
#include "platform/kernel/wait_group.h"

using kernel_test::KernelTest;

namespace {

// Exit code 0 when the thread saw the expected name (null expects no name).
DWORD CheckName(LPVOID expected)
{
    const char* name = GetCurrentThreadName();
    const char* want = static_cast<const char*>(expected);
    if (!want)
        return name == nullptr ? 0 : 1;
    return name && std::strcmp(name, want) == 0 ? 0 : 1;
}

DWORD ExitCodeOf(HANDLE thread)
{
    EXPECT_EQ(WaitForSingleObject(thread, km_test::kThreadWaitMs), WAIT_OBJECT_0);
    // 12345 stays if GetExitCodeThread writes nothing, so a failed read cannot pass as exit code
    // 0.
    DWORD code = 12345;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    return code;
}

TEST_F(KernelTest, ThreadNamesAreSetPerThread)
{
    EXPECT_STREQ(GetCurrentThreadName(), "unnamed");  // no name slot yet
    // Static so the name outlives the thread that reads it.
    static const char kName[] = "Takeover";
    DWORD id = 0;
    HANDLE named = StartThread(CheckName, const_cast<char*>(kName), &id, kName);
    ASSERT_NE(named, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(ExitCodeOf(named), 0u);
    // After a name was set somewhere, a thread without one reads null.
    EXPECT_EQ(ExitCodeOf(StartThread(CheckName, nullptr)), 0u);
    EXPECT_EQ(GetCurrentThreadName(), nullptr);
}

TEST_F(KernelTest, PriorityStartsRunAndSuspendedStartsWait)
{
    // Static because the lambda must capture nothing to convert to a thread function pointer.
    static std::atomic<int> ran{0};
    auto count = [](LPVOID) -> DWORD {
        ran.fetch_add(1);
        return 3;
    };
    EXPECT_EQ(ExitCodeOf(StartThreadPri(count, nullptr, 32, "pri")), 3u);
    EXPECT_EQ(ran.load(), 1);

    HANDLE suspended = StartThreadSuspended(count, nullptr, "held");
    ASSERT_NE(suspended, nullptr);
    EXPECT_EQ(WaitForSingleObject(suspended, 50), WAIT_TIMEOUT);
    EXPECT_TRUE(IsThreadRunning(suspended));
    EXPECT_EQ(ran.load(), 1);
    // ResumeThread returns the suspend count before the call: 1 for a thread started suspended.
    EXPECT_EQ(ResumeThread(suspended), 1u);
    EXPECT_EQ(WaitForSingleObject(suspended, km_test::kThreadWaitMs), WAIT_OBJECT_0);
    EXPECT_FALSE(IsThreadRunning(suspended));
    EXPECT_EQ(ran.load(), 2);
    CloseHandle(suspended);
    EXPECT_FALSE(IsThreadRunning(nullptr));
}

TEST_F(KernelTest, StartHookCanRefuseTheThreadFunction)
{
    static std::atomic<int> ran{0}, exits{0};
    // An init hook returning 0 refuses the thread: its body never runs and its exit code is
    // 0xFFFFFFFF.
    SetThreadInitProcs([]() -> int { return 0; }, [] { exits.fetch_add(1); });
    auto body = [](LPVOID) -> DWORD {
        ran.fetch_add(1);
        return 0;
    };
    EXPECT_EQ(ExitCodeOf(StartThread(body, nullptr, "refused")), 0xFFFFFFFFu);
    EXPECT_EQ(ran.load(), 0);
    SetThreadInitProcs([]() -> int { return 1; }, [] { exits.fetch_add(1); });
    EXPECT_EQ(ExitCodeOf(StartThread(body, nullptr, "allowed")), 0u);
    EXPECT_EQ(ran.load(), 1);
    // Over the refused and the allowed thread together, the exit hook ran once.
    EXPECT_EQ(exits.load(), 1);
    // Clears both hooks so threads started later run without them.
    SetThreadInitProcs(nullptr, nullptr);
}

}  // namespace
