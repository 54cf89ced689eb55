/*
 * Tests where the preferences file is placed and the registry that the kmtool binary keeps in that
 * file. A fixture gives each test a scratch directory to act as home, and it puts HOME back
 * afterwards, so a test may set or clear that variable freely. The location comes from HOME, or
 * from the password database when HOME is unset or relative. A forked child with a user id that
 * has no account entry covers the case where neither exists. The kmtool test drives the reg
 * command against the scratch home and compares the dump text it prints.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/preferences_location.h"
#include "platform/kernel/handle_table.h"
#include "platform/registry/registry.h"
#include "platform/support/run_command.h"
#include "platform/support/test_files.h"

namespace fs = std::filesystem;

namespace {

// SetUp records HOME so TearDown can restore it, or unset it when it was absent; m_hadHome tells
// an absent HOME apart from an empty one.
class TempHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The scratch path serves as the test's home; with an empty path, every path built on it
        // would be relative.
        ASSERT_FALSE(m_scratch.path().empty());
        m_home = m_scratch.path();
        const char* old = std::getenv("HOME");
        m_hadHome = old != nullptr;
        if (old)
            m_oldHome = old;
    }
    void TearDown() override
    {
        if (m_hadHome)
            ::setenv("HOME", m_oldHome.c_str(), 1);
        else
            ::unsetenv("HOME");
    }

    // Runs kmtool reg on the scratch home and returns its standard output. A wrong exit code fails
    // the test and reports the arguments and standard error, but the output is still returned.
    std::string Reg(const std::string& arguments, int expectedExit = 0)
    {
        // Only the home is quoted here; the caller passes the arguments as given, so it must quote
        // its own keys and values.
        CommandResult r = RunShell(std::string(KMTOOL_PATH) + " reg --home " + ShellQuote(m_home.string()) + " " +
                                   arguments);
        EXPECT_EQ(r.exitCode, expectedExit) << arguments << "\n" << r.err;
        return r.out;
    }

    test_files::TempDir m_scratch{"km-home"};
    fs::path m_home;
    std::string m_oldHome;
    bool m_hadHome = false;
};

TEST_F(TempHome, PreferencesLocationUnderHomeOrTheAccountsHome)
{
    ::setenv("HOME", m_home.c_str(), 1);
    // Asking for the location also creates the .zelvaro directory, since nothing else in this test
    // makes it before the stat below.
    EXPECT_STREQ(GetPreferencesLocation(false).GetString(), (m_home.wstring() + L"/.zelvaro/vuzerazoze.xml").c_str());
    EXPECT_STREQ(GetPreferencesLocation(true).GetString(),
                 (m_home.wstring() + L"/.zelvaro/vuzerazoze.bak.xml").c_str());
    struct stat info;
    ASSERT_EQ(::stat((m_home / ".zelvaro").c_str(), &info), 0);
    // Only the permission bits are compared: the directory must be open to its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Without a usable HOME the password database names the home.
    struct passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    const fs::path accountHome = entry->pw_dir;
    // The fallback creates .zelvaro in the real home, so the test skips where that home cannot be
    // written.
    if (::access(accountHome.c_str(), W_OK) != 0)
        GTEST_SKIP() << "the account's home is not writable here";
    // Recorded so that the directory is removed at the end only if this test created it.
    const bool existed = fs::exists(accountHome / ".zelvaro");
    // Both an unset HOME and a relative HOME must lead to the account's home.
    for (bool unset : {true, false}) {
        if (unset)
            ::unsetenv("HOME");
        else
            ::setenv("HOME", "relative/home", 1);
        CString path = GetPreferencesLocation(false);
        EXPECT_EQ(fs::path(path.GetString()), accountHome / ".zelvaro" / "vuzerazoze.xml");
    }
    if (!existed)
        ::rmdir((accountHome / ".zelvaro").c_str());  // leave the real home as it was
}

// Neither HOME nor an account entry: no location, and a registry started on it keeps
// its values in memory without a writer. Needs root to become a user with no entry.
TEST_F(TempHome, WithoutHomeOrAccountTheRegistryStaysInMemory)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to take a user id without an account entry";
    // Starting at an arbitrary id, the loop takes the first id with no account entry, so the child
    // has neither HOME nor a password entry.
    uid_t stranger = 54321;
    while (::getpwuid(stranger) != nullptr)
        ++stranger;
    // The identity change happens in a forked child, because setuid cannot be undone and would
    // otherwise strip root from the test process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::unsetenv("HOME");
        // The group is set before the user, because after setuid the process may no longer be
        // allowed to change its group. Each exit code from 10 to 13 marks the step that failed.
        if (::setgid(stranger) != 0 || ::setuid(stranger) != 0)
            ::_exit(10);
        const CString mainPath = GetPreferencesLocation(false), backupPath = GetPreferencesLocation(true);
        if (!mainPath.IsEmpty() || !backupPath.IsEmpty())
            ::_exit(11);
        EnsureHandleTable();
        registry_staticInit(mainPath.GetString(), backupPath.GetString());
        // A null writer means nothing goes to a file. The values written below must still read
        // back from memory.
        if (gp_regDumper != nullptr)
            ::_exit(12);
        HKEY key = nullptr;
        const DWORD value = 7;
        DWORD read = 0, size = sizeof read;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Memory", 0, nullptr, 0, 0, nullptr, &key, nullptr) != 0 ||
            RegSetValueExW(key, L"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) != 0 ||
            RegQueryValueExW(key, L"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size) != 0 || read != 7)
            ::_exit(13);
        ::_exit(0);
    }
    int status = 0;
    // Only a normal exit with status 0 passes. A crash fails the ASSERT, and the step codes fail
    // the EXPECT.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(TempHome, KmtoolSetsDumpsAndDeletes)
{
    // The ampersand here, and the angle brackets and quotes in the value name below, must be
    // escaped for the file to stay well-formed XML, which xmllint checks.
    const std::string key = ShellQuote("HKEY_CURRENT_USER\\Software\\Vendor & Co");
    Reg("set " + key + " " + ShellQuote("a<b>\"c\"'d'") + " sz " + ShellQuote("x & y\u00A0z"));
    Reg("set " + key + " flag dword 0x1f");
    // The largest unsigned 64-bit value, 2 to the 64 minus 1.
    Reg("set " + key + " big qword 18446744073709551615");
    Reg("set " + key + " raw binary 00ff10");
    Reg("set " + key + " list multi_sz 'one|two three'");
    Reg("set " + key + " none multi_sz ''");
    const std::string prefix = "HKEY_CURRENT_USER\\Software\\Vendor & Co\\";
    // The dump prints one line per value, in the order the values were set here, as key, name,
    // type and data. The dword 0x1f appears in decimal as 31, and an empty multi_sz has nothing
    // after the colon.
    EXPECT_EQ(Reg("dump"), prefix + "a<b>\"c\"'d' = sz:x & y\u00A0z\n" + prefix + "flag = dword:31\n" + prefix +
                               "big = qword:18446744073709551615\n" + prefix + "raw = binary:00ff10\n" + prefix +
                               "list = multi_sz:one|two three\n" + prefix + "none = multi_sz:\n");
    const fs::path file = m_home / ".zelvaro" / "vuzerazoze.xml";
    EXPECT_EQ(std::system(("xmllint --noout " + ShellQuote(file.string())).c_str()), 0);

    Reg("delete " + key + " flag");
    Reg("delete 'HKEY_CURRENT_USER\\Software'", 1);  // it has a subkey
    Reg("delete " + key + " missing", 1);
    // Each of these must fail with exit code 1: expand_sz is refused, 4294967296 is one past the
    // dword range, 0g is not hex, and Elsewhere has no root name.
    Reg("set " + key + " e expand_sz x", 1);
    Reg("set " + key + " n dword 4294967296", 1);
    Reg("set " + key + " n binary 0g", 1);
    Reg("set Elsewhere n sz x", 1);
    // The failed calls left the file unchanged, and flag is gone after its delete.
    EXPECT_EQ(Reg("dump").find("flag"), std::string::npos);
    Reg("delete " + key);
    // Deleting the key with no value name removes it together with all its values, which leaves
    // the dump empty.
    EXPECT_EQ(Reg("dump"), "");
}

}  // namespace
