/*
 * Checks the platform's start-up and shutdown. The cf function table must fill exactly a listed
 * set of slots, with the functions their names say. Constructing and deleting WStaticInit must
 * create and free the handle table and the registry with its writer, without changing the process
 * locale, TZ or umask. The start-up test reruns this binary as a child process with a fresh
 * temporary HOME, where only ChildRun does any work. The parent then reads the registry file the
 * child left, to confirm the last change was written at shutdown.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/cfunctions.h"
#include "platform/code_page.h"
#include "platform/debug_output.h"
#include "platform/handle_table.h"
#include "platform/net_interfaces.h"
#include "platform/registry.h"
#include "platform/sync_objects.h"
#include "platform/wait_group.h"
#include "platform/win_directory.h"
#include "platform/win_file.h"
#include "platform/wstatic_init.h"
#include "platform/wthread.h"
#include "run_command.h"

namespace {

// Its presence marks the child process, and its value is the temporary home.
const char kChildVariable[] = "KM_STATIC_INIT_CHILD_HOME";

// Copies cf into an array of pointers and walks every slot against the sorted list, advancing next
// on each match; slot 18 is not listed, for instance, so it must be null.
TEST(FunctionTable, FillsExactlyTheListedSlots)
{
    const int filled[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                          16, 17, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
                          33, 34, 35, 36, 37, 38, 39, 40, 42, 43, 81, 82, 83, 84};
    ASSERT_EQ(sizeof filled / sizeof filled[0], 46u);
    void* slots[CFunctions::kSlotCount];
    std::memcpy(slots, &cf, sizeof slots);
    int next = 0;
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

    // The two out-values start different, so equality afterwards shows that both calls wrote the
    // same state.
    DWORD viaTable = 0xFFFF;
    DWORD direct = 0xEEEE;
    EXPECT_EQ(cf.InternetGetConnectedState(&viaTable, 0), InternetGetConnectedState(&direct, 0));
    EXPECT_EQ(viaTable, direct);
    EXPECT_EQ(std::wstring(cf.ResolveError(6)), L"The handle is invalid. (6)");
}

std::string ReadFile(const std::filesystem::path& path)
{
    return ReadWholeFile(path);
}

// Start-up and shutdown in a fresh process whose HOME is a temporary directory: the
// handle table and thread ids start afresh there, and the registry file is real.
TEST(StaticInit, StartupAndShutdownInAChildProcess)
{
    // The child runs this same binary, so this test skips itself there instead of starting another
    // child.
    if (std::getenv(kChildVariable))
        GTEST_SKIP() << "running as the child";
    char pattern[] = "/tmp/km-static-init-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path home(pattern);
    // The child reaches this binary through /proc/<pid>/exe and runs only ChildRun. Both paths are
    // shell-quoted.
    const std::string command = std::string(kChildVariable) + "=" + ShellQuote(home.string()) + " HOME=" +
                                ShellQuote(home.string()) + " /proc/" + std::to_string(getpid()) +
                                "/exe --gtest_filter=StaticInit.ChildRun";
    const CommandResult child = RunShell(command);
    EXPECT_EQ(child.exitCode, 0) << child.out << child.err;
    // Exit code 0 would also follow a skipped ChildRun, so the output must show one passed test.
    EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;

    // The change made just before shutdown was written by the writer's last pass.
    const std::string file = ReadFile(home / ".zelvaro" / "vuzerazoze.xml");
    EXPECT_NE(file.find("LastChange"), std::string::npos) << file;
    EXPECT_NE(file.find("written at shutdown"), std::string::npos) << file;
    std::filesystem::remove_all(home);
}

TEST(StaticInit, ChildRun)
{
    const char* homeText = std::getenv(kChildVariable);
    if (!homeText)
        GTEST_SKIP() << "only as the child of StartupAndShutdownInAChildProcess";
    // A fresh process has no handle table until WStaticInit makes one.
    ASSERT_EQ(gp_handleTable, nullptr);
    const std::filesystem::path directory = std::filesystem::path(homeText) / ".zelvaro";
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    const std::wstring mainPath = (directory / "vuzerazoze.xml").wstring();
    const std::wstring backupPath = (directory / "vuzerazoze.bak.xml").wstring();

    const std::string localeBefore = setlocale(LC_ALL, nullptr);
    const mode_t umaskBefore = umask(022);
    umask(umaskBefore);

    WStaticInit* emulation = new WStaticInit(mainPath.c_str(), backupPath.c_str());
    ASSERT_NE(gp_handleTable, nullptr);
    EXPECT_EQ(std::string(setlocale(LC_ALL, nullptr)), localeBefore);
    EXPECT_EQ(std::getenv("TZ"), nullptr);
    EXPECT_EQ(umask(umaskBefore), umaskBefore);

    // The registry writer is the first user of the fresh tables: its change event is
    // handle 1 and its thread (handle 2) has thread id 1.
    WObject* first = gp_handleTable->getWObject(reinterpret_cast<HANDLE>(1));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isEvent());
    EXPECT_STREQ(first->getName(), L"RegistryChangedEvent");
    EXPECT_EQ(GetThreadId(reinterpret_cast<HANDLE>(2)), 1u);
    // Ours come next.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(event), 3u);
    DWORD threadId = 0;
    // Thread id 2 follows the writer thread's id 1.
    HANDLE thread = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 7; }, nullptr, 0, &threadId);
    EXPECT_EQ(threadId, 2u);
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    CloseHandle(thread);
    CloseHandle(event);

    // A change just before shutdown reaches the file through the writer's last pass.
    HKEY key = nullptr;
    ASSERT_EQ(cf.RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\StartupTest", 0, nullptr, 0, 6, nullptr, &key,
                                 nullptr),
              ERROR_SUCCESS);
    const wchar_t text[] = L"written at shutdown";
    ASSERT_EQ(cf.RegSetValueExW(key, L"LastChange", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
              ERROR_SUCCESS);
    cf.RegCloseKey(key);

    // Deletion must leave gp_handleTable null again, which the following check confirms.
    delete emulation;
    EXPECT_EQ(gp_handleTable, nullptr);
}

}  // namespace
