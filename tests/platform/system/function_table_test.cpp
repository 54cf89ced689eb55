/*
 * Checks the table `cf` of function pointers: which slots are set, that slots named after a
 * function point at that function, and that calls made through the table act like direct calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/system/cfunctions.h"
#include "platform/text/code_page.h"
#include "platform/system/debug_output.h"
#include "platform/net/net_interfaces.h"
#include "platform/registry/registry.h"
#include "platform/kernel/sync_objects.h"
#include "platform/files/win_directory.h"
#include "platform/files/win_file.h"
#include "platform/kernel/wthread.h"

namespace {

TEST(FunctionTable, FillsExactlyTheListedSlots)
{
    const int filled[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                          16, 17, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
                          33, 34, 35, 36, 37, 38, 39, 40, 42, 43, 81, 82, 83, 84};
    ASSERT_EQ(sizeof filled / sizeof filled[0], 46u);
    // Copies the table into an array of kSlotCount pointers, so every slot can be walked by index
    // whatever its name.
    void* slots[CFunctions::kSlotCount];
    std::memcpy(slots, &cf, sizeof slots);
    int next = 0;
    // filled is sorted, so one cursor moves along it beside the slot index; for example, slot 18
    // is not listed and must be null, while slot 19 is listed and must be set.
    for (int slot = 0; slot < CFunctions::kSlotCount; ++slot) {
        const bool listed = next < 46 && filled[next] == slot;
        if (listed)
            ++next;
        EXPECT_EQ(slots[slot] != nullptr, listed) << "slot " << slot;
    }
    // Spot checks that a slot holds the function of its name.
    EXPECT_EQ(cf.OutputDebugStringW, &OutputDebugStringW);
    EXPECT_EQ(cf.CreateFileW, &CreateFileW);
    EXPECT_EQ(cf.CreateMutexW, &CreateMutexW);
    EXPECT_EQ(cf.RegCreateKeyExW, &RegCreateKeyExW);
    EXPECT_EQ(cf.RegCloseKey, &RegCloseKey);
    EXPECT_EQ(cf.MultiByteToWideChar, &MultiByteToWideChar);
    EXPECT_EQ(cf.OpenThread, &OpenThread);
    EXPECT_EQ(cf.DisconnectNamedPipe, &DisconnectNamedPipe);

    // The two start values differ, so equal values after the calls show that both calls wrote the
    // same state.
    DWORD viaTable = 0xFFFF;
    DWORD direct = 0xEEEE;
    EXPECT_EQ(cf.InternetGetConnectedState(&viaTable, 0), InternetGetConnectedState(&direct, 0));
    EXPECT_EQ(viaTable, direct);
    EXPECT_EQ(std::wstring(cf.ResolveError(6)), L"The handle is invalid. (6)");
}

}  // namespace
