#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "base/preferences_location.h"
#include "platform/system/cfunctions.h"
#include "platform/kernel/handle_table.h"
#include "platform/registry/registry.h"
#include "platform/kernel/sync_objects.h"
#include "platform/kernel/wait_group.h"
#include "platform/system/wstatic_init.h"
#include "platform/kernel/wthread.h"
#include "support/waits.h"

namespace {

const char kChildVariable[] = "KM_STATIC_INIT_CHILD";

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// Runs the command through the shell; its exit code and standard output.
std::pair<int, std::string> RunChild(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {-1, output};
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// Start-up and shutdown in a fresh process whose HOME is a temporary directory: the
// handle table and thread ids start afresh there, and the registry file is real.
TEST(StaticInit, StartupAndShutdownInAChildProcess)
{
    if (std::getenv(kChildVariable))
        GTEST_SKIP() << "running as the child";
    char pattern[] = "/tmp/km-static-init-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path home(pattern);
    const std::string command = std::string(kChildVariable) + "=1 HOME='" + home.string() + "' /proc/" +
                                std::to_string(getpid()) + "/exe --gtest_filter=StaticInit.ChildRun 2>&1";
    const auto [exitCode, output] = RunChild(command);
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    struct stat status {};
    ASSERT_EQ(stat((home / ".zelvaro").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // The change made just before shutdown was written by the writer's last pass.
    const std::string file = ReadFile(home / ".zelvaro" / "vuzerazoze.xml");
    EXPECT_NE(file.find("LastChange"), std::string::npos) << file;
    EXPECT_NE(file.find("written at shutdown"), std::string::npos) << file;
    std::filesystem::remove_all(home);
}

TEST(StaticInit, ChildRun)
{
    if (!std::getenv(kChildVariable))
        GTEST_SKIP() << "only as the child of StartupAndShutdownInAChildProcess";
    ASSERT_EQ(gp_handleTable.load(), nullptr);
    // As the plug-in's initialisation does it.
    const CString mainPath = GetPreferencesLocation(false);
    const CString backupPath = GetPreferencesLocation(true);
    ASSERT_FALSE(mainPath.IsEmpty());

    const std::string localeBefore = setlocale(LC_ALL, nullptr);
    const char* tzBefore = std::getenv("TZ");
    const std::string tzTextBefore = tzBefore ? tzBefore : "<unset>";
    const mode_t umaskBefore = umask(022);
    umask(umaskBefore);

    WStaticInit* emulation = new WStaticInit(mainPath.GetString(), backupPath.GetString());
    ASSERT_NE(gp_handleTable.load(), nullptr);
    EXPECT_EQ(std::string(setlocale(LC_ALL, nullptr)), localeBefore);
    const char* tzAfter = std::getenv("TZ");
    EXPECT_EQ(tzAfter ? std::string(tzAfter) : std::string("<unset>"), tzTextBefore);
    EXPECT_EQ(umask(umaskBefore), umaskBefore);

    // The registry writer is the first user of the fresh tables: its change event is
    // handle 1 and its thread (handle 2) has thread id 1.
    WObject* first = gp_handleTable.load()->getWObject(reinterpret_cast<HANDLE>(1));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isEvent());
    EXPECT_STREQ(first->getName(), L"RegistryChangedEvent");
    EXPECT_EQ(GetThreadId(reinterpret_cast<HANDLE>(2)), 1u);
    // Ours come next.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(event), 3u);
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 7; }, nullptr, 0, &threadId);
    EXPECT_EQ(threadId, 2u);
    EXPECT_EQ(WaitForSingleObject(thread, km_test::kThreadWaitMs), WAIT_OBJECT_0);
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

    // A thread that found the table just before shutdown finishes its call on it.
    HandleTable* held = gp_handleTable.load();
    HANDLE kept = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(kept, nullptr);

    delete emulation;
    EXPECT_EQ(gp_handleTable.load(), nullptr);
    EXPECT_EQ(WaitForSingleObject(kept, 0), WAIT_FAILED);
    ASSERT_NE(held->getWObject(kept), nullptr);
    EXPECT_TRUE(held->getWObject(kept)->isEvent());
}

}  // namespace
