/*
 * Tests the emulated handle table directly and through the Win32-style calls built on it. The
 * direct tests drive a local HandleTable holding a Plain object: handles start at 1, a freed slot
 * joins the back of the free queue, a full table refuses, and a second free of the same slot is
 * rejected. The KernelTest cases use the process table that SetUp ensures, checking CloseHandle's
 * refusals, how names of named events are registered, and how CloneHandle moves an object to a new
 * value. The last test retires the process table and checks that the emulated calls then fail,
 * while a table pointer taken earlier still answers lookups.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kernel_test_support.h"
#include "platform/kernel/handle_table.h"
#include "platform/errors/last_error.h"
#include "platform/kernel/sync_objects.h"
#include "platform/kernel/wait_group.h"
#include "platform/kernel/wthread.h"

using kernel_test::H;
using kernel_test::KernelTest;

namespace {

// A concrete WObject for the table tests to store; its constructor arguments are passed through
// unchanged.
class Plain : public WObject {
public:
    Plain() : WObject(1, 0, nullptr) {}
};

TEST(HandleTable, HandsOutFromOneAndReusesFirstInFirstOut)
{
    HandleTable table;
    Plain object;
    EXPECT_EQ(table.allocateHandle(&object, 0), H(1));
    EXPECT_EQ(table.freeHandle(H(1)), &object);
    EXPECT_EQ(table.allocateHandle(&object, 0), H(2));  // 1 waits behind every other free slot
    EXPECT_EQ(table.getWObject(H(2)), &object);
    EXPECT_EQ(table.getWObject(H(1)), nullptr);
}

TEST(HandleTable, FullTableRefusesAndReusesExactlyTheFreedSlot)
{
    HandleTable table;
    Plain object;
    // Fills every slot in order, so values run from 1 to kSlotCount and 1234 below names a slot
    // holding the object.
    for (int i = 1; i <= HandleTable::kSlotCount; ++i)
        ASSERT_EQ(table.allocateHandle(&object, 0), H(static_cast<uintptr_t>(i)));
    EXPECT_EQ(table.allocateHandle(&object, 0), nullptr);

    // Freeing returns the object the slot held; freeing a free slot returns null instead.
    EXPECT_EQ(table.freeHandle(H(1234)), &object);
    // The only free slot: freeing it twice must not corrupt the free list.
    EXPECT_EQ(table.freeHandle(H(1234)), nullptr);
    // With exactly one free slot, the next allocation must return it whatever the queue order.
    EXPECT_EQ(table.allocateHandle(&object, 0), H(1234));
    EXPECT_EQ(table.allocateHandle(&object, 0), nullptr);
}

TEST_F(KernelTest, CloseHandleRefusesInvalidValues)
{
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    ASSERT_TRUE(CloseHandle(event));
    // Zero, 65537, INVALID_HANDLE_VALUE, 65536 and an already closed handle must each fail;
    // clearing the error first shows that CloseHandle itself sets error 6.
    const HANDLE invalid[] = {H(0), H(65537), INVALID_HANDLE_VALUE, H(65536), event};
    for (HANDLE handle : invalid) {
        SetLastError(0);
        EXPECT_EQ(CloseHandle(handle), 0) << handle;
        EXPECT_EQ(GetLastError(), 6u) << handle;
    }
}

TEST_F(KernelTest, ClosingOneHandleOfANamedObjectUnregistersTheNameOnly)
{
    HANDLE first = CreateEventW(nullptr, TRUE, FALSE, L"kernel-test-named");
    HANDLE second = OpenEventW(0, FALSE, L"kernel-test-named");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Closing the creating handle removes the name even though the second handle keeps the event
    // alive and usable.
    ASSERT_TRUE(CloseHandle(first));
    EXPECT_TRUE(SetEvent(second));
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    SetLastError(0);
    // The name is gone, so a lookup by it fails with error 6.
    EXPECT_EQ(OpenEventW(0, FALSE, L"kernel-test-named"), nullptr);
    EXPECT_EQ(GetLastError(), 6u);

    // A new object may take the name; closing the old object's last handle must
    // not take the name away from it.
    HANDLE fresh = CreateEventW(nullptr, TRUE, FALSE, L"kernel-test-named");
    ASSERT_NE(fresh, nullptr);
    ASSERT_TRUE(CloseHandle(second));
    // The name now belongs to fresh, so signalling through reopened must signal fresh.
    HANDLE reopened = OpenEventW(0, FALSE, L"kernel-test-named");
    ASSERT_NE(reopened, nullptr);
    ASSERT_TRUE(SetEvent(reopened));
    EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_OBJECT_0);
    CloseHandle(reopened);
    CloseHandle(fresh);
}

TEST_F(KernelTest, CloneHandleMovesTheObjectToANewValue)
{
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    ASSERT_NE(event, nullptr);
    // CloneHandle returns the new value as an int, or -1 on failure; the event was created
    // signalled, so a zero-time wait through the new value succeeds.
    const int moved = CloneHandle(event);
    ASSERT_GT(moved, 0);
    EXPECT_NE(H(static_cast<uintptr_t>(moved)), event);
    // The old value no longer refers to any object.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(H(static_cast<uintptr_t>(moved)), 0), WAIT_OBJECT_0);
    EXPECT_EQ(CloneHandle(event), -1);
    EXPECT_TRUE(CloseHandle(H(static_cast<uintptr_t>(moved))));
}

}  // namespace

namespace {

// After shutdown has retired the table, the emulated calls fail instead of touching
// it; a call that found the table just before still completes on it.
TEST(HandleTable, CallsAfterShutdownFailCleanly)
{
    // Taken before retiring so the test can show that a holder of the pointer can still use the
    // table.
    HandleTable* held = EnsureHandleTable();
    HANDLE kept = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(kept, nullptr);
    // Retiring clears gp_handleTable, and EnsureHandleTable returns null afterwards instead of
    // building a new table.
    RetireHandleTable();
    EXPECT_EQ(gp_handleTable.load(), nullptr);
    ASSERT_NE(held->getWObject(kept), nullptr);
    EXPECT_TRUE(held->getWObject(kept)->isEvent());
    EXPECT_EQ(EnsureHandleTable(), nullptr);
    EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, nullptr), nullptr);
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, L"after-shutdown"), nullptr);
    EXPECT_EQ(OpenEventW(0, FALSE, L"after-shutdown"), nullptr);
    EXPECT_EQ(CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr), nullptr);
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(H(1)));
    EXPECT_EQ(GetLastError(), 6u);
    EXPECT_EQ(WaitForSingleObject(H(1), 0), WAIT_FAILED);
    EXPECT_EQ(CloneHandle(H(1)), -1);
}

}  // namespace
