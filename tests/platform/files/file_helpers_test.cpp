/*
 * These tests check the Windows-style file calls against real files in a scratch directory:
 * copying, temporary names and paths, directory creation and removal, path search, shell file info
 * and disk space. Paths are passed in Windows form with backslashes, and results are checked with
 * POSIX calls and std::filesystem. Failure cases check the last error each call sets and that
 * files on disk keep their content. Entry counts show that no temporary or partial file is left
 * behind.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "file_test_support.h"
#include "platform/kernel/handle_table.h"
#include "platform/errors/last_error.h"
#include "platform/files/win_directory.h"

using file_test::Exists;
using file_test::ReadBytes;
using file_test::TempDir;
using file_test::WinPath;
using file_test::WriteBytes;

namespace {

std::string RandomBytes(size_t size)
{
    // The fixed seed restarts on every call, so a given size always gives the same bytes and a
    // failure can be reproduced.
    std::mt19937 generator(12345);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator());
    return bytes;
}

// Only the top level is counted; entries inside subdirectories are not.
size_t EntryCount(const std::string& directory)
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory))
        ++count;
    return count;
}

}  // namespace

TEST(CopyFileW, CopiesBytesAndPermissions)
{
    TempDir dir;
    const struct {
        const char* name;
        size_t size;
    } sources[] = {{"empty", 0}, {"small", 5}, {"large", 300 * 1024 + 17}};
    for (const auto& source : sources) {
        const std::string bytes = RandomBytes(source.size);
        WriteBytes(dir / source.name, bytes);
        chmod((dir / source.name).c_str(), 0640);
        const std::string target = dir / (std::string(source.name) + ".copy");
        WriteBytes(target, "previous target content that is longer than some sources");
        ASSERT_TRUE(CopyFileW(WinPath(dir / source.name).c_str(), WinPath(target).c_str(), 0)) << source.name;
        EXPECT_EQ(ReadBytes(target), bytes) << source.name;
        struct stat info;
        ASSERT_EQ(stat(target.c_str(), &info), 0);
        // The source's 0640 must carry over to the copy; the mask keeps the permission and special
        // bits only.
        EXPECT_EQ(info.st_mode & 07777, 0640u);
    }
    // Only the sources and their copies: no temporary file is left behind.
    EXPECT_EQ(EntryCount(dir.path()), 6u);
}

TEST(CopyFileW, FailuresLeaveTheTargetAlone)
{
    TempDir dir;
    WriteBytes(dir / "source", "new content");
    WriteBytes(dir / "target", "old content");
    mkdir((dir / "directory").c_str(), 0755);
    // Expected errors: 80 when the target exists and failIfExists is set, 2 for a missing source,
    // 87 for a directory source or an empty path, and 5 for a target in a missing directory.
    struct Case {
        std::wstring source;
        std::wstring target;
        BOOL failIfExists;
        DWORD error;
    } cases[] = {
        {WinPath(dir / "source"), WinPath(dir / "target"), 1, 80},
        {WinPath(dir / "missing"), WinPath(dir / "target"), 0, 2},
        {WinPath(dir / "directory"), WinPath(dir / "target"), 0, 87},
        {L"", WinPath(dir / "target"), 0, 87},
        {WinPath(dir / "source"), L"", 0, 87},
        {WinPath(dir / "source"), WinPath(dir / "no-such-dir/target"), 0, 5},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(CopyFileW(c.source.c_str(), c.target.c_str(), c.failIfExists));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(ReadBytes(dir / "target"), "old content");
        EXPECT_EQ(ReadBytes(dir / "source"), "new content");
    }
    EXPECT_FALSE(CopyFileW(nullptr, WinPath(dir / "target").c_str(), 0));
    EXPECT_EQ(GetLastError(), 87u);
    // Three entries remain (source, target, directory), so no failed case left a partial copy.
    EXPECT_EQ(EntryCount(dir.path()), 3u);

    // With the flag set onto a new name the copy is made.
    EXPECT_TRUE(CopyFileW(WinPath(dir / "source").c_str(), WinPath(dir / "fresh").c_str(), 1));
    EXPECT_EQ(ReadBytes(dir / "fresh"), "new content");
}

// A copy that fails half-way through writing (a file-size limit in a child process):
// the old target stays whole and the partial copy is removed.
TEST(CopyFileW, AFailedWriteLeavesTheOldTarget)
{
    TempDir dir;
    WriteBytes(dir / "source", RandomBytes(256 * 1024));
    WriteBytes(dir / "target", "old content");
    const std::wstring source = WinPath(dir / "source");
    const std::wstring target = WinPath(dir / "target");
    // The child lowers its file-size limit to 64 KiB and ignores SIGXFSZ, so the write past the
    // limit returns an error instead of killing the process. The exit status reports whether
    // CopyFileW failed with error 39, and _exit skips the exit handlers the child inherited.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);  // the child's own disposition: the write fails instead
        const rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        const BOOL copied = CopyFileW(source.c_str(), target.c_str(), 0);
        _exit(!copied && GetLastError() == 39 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(dir / "target"), "old content");
    EXPECT_EQ(EntryCount(dir.path()), 2u);
}

// A nonzero number is used as given and creates no file. Only its low 16 bits appear, in
// lower-case hex after the first three prefix characters: "abcd" with 0x1F gives abc1f.tmp, and
// 0x1ABCD returns 0xABCD. The name comes back with forward slashes, an empty directory gives
// "/p2.tmp", and a null prefix adds nothing.
TEST(GetTempFileNameW, NamesAndCreatedFiles)
{
    TempDir dir;
    wchar_t name[MAX_PATH];
    // A number given is used as it is and makes no file.
    const std::wstring directory = WinPath(dir.path());
    EXPECT_EQ(GetTempFileNameW(directory.c_str(), L"abcd", 0x1F, name), 0x1Fu);
    EXPECT_EQ(std::wstring(name), file_test::Wide(dir.path()) + L"/abc1f.tmp");
    EXPECT_EQ(EntryCount(dir.path()), 0u);
    EXPECT_EQ(GetTempFileNameW(L"/tmp/", nullptr, 0x1ABCD, name), 0xABCDu);
    EXPECT_STREQ(name, L"/tmp/abcd.tmp");
    EXPECT_EQ(GetTempFileNameW(L"", L"p", 2, name), 2u);
    EXPECT_STREQ(name, L"/p2.tmp");

    // Number 0: a new empty file under a free number each time.
    const UINT first = GetTempFileNameW(directory.c_str(), L"km", 0, name);
    ASSERT_NE(first, 0u);
    char hex[16];
    snprintf(hex, sizeof hex, "km%x.tmp", first);
    EXPECT_TRUE(Exists(dir / hex));
    EXPECT_EQ(ReadBytes(dir / hex), "");
    const UINT second = GetTempFileNameW(directory.c_str(), L"km", 0, name);
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_EQ(EntryCount(dir.path()), 2u);
}

TEST(GetTempFileNameW, FailuresReturn0WithTheError)
{
    wchar_t name[MAX_PATH];
    EXPECT_EQ(GetTempFileNameW(nullptr, L"x", 0, name), 0u);
    EXPECT_EQ(GetLastError(), 87u);
    EXPECT_EQ(GetTempFileNameW(L"/tmp", L"x", 0, nullptr), 0u);
    EXPECT_EQ(GetLastError(), 87u);
    // 253 + "/" + "x" + "1.tmp" is 260 characters: no room for the terminator.
    const std::wstring longDirectory(MAX_PATH - 7, L'd');
    // The one-shorter directory gives 259 characters plus the terminator, exactly MAX_PATH, so it
    // succeeds. The directory need not exist, because a given number makes no file.
    EXPECT_EQ(GetTempFileNameW(longDirectory.substr(1).c_str(), L"x", 1, name), 1u);
    EXPECT_EQ(GetTempFileNameW(longDirectory.c_str(), L"x", 1, name), 0u);
    EXPECT_EQ(GetLastError(), 206u);
    SetLastError(0);
    // With number 0 a file must be created, so a missing directory fails with 2.
    EXPECT_EQ(GetTempFileNameW(L"/no/such/directory", L"x", 0, name), 0u);
    EXPECT_EQ(GetLastError(), 2u);
}

TEST(GetTempPath, BufferLengths)
{
    wchar_t wide[8] = L"xxxxxxx";
    // When the buffer is too small, the return is the length needed with the terminator (5 for
    // "/tmp") and the buffer is untouched. When it fits, the return is the length without the
    // terminator (4).
    EXPECT_EQ(GetTempPathW(4, wide), 5u);
    EXPECT_STREQ(wide, L"xxxxxxx");
    EXPECT_EQ(GetTempPathW(5, wide), 4u);
    EXPECT_STREQ(wide, L"/tmp");
    char narrow[8] = "xxxxxxx";
    EXPECT_EQ(GetTempPathA(3, narrow), 5u);
    EXPECT_EQ(GetTempPathA(8, narrow), 4u);
    EXPECT_STREQ(narrow, "/tmp");
}

TEST(Directories, CreateRemoveAndTemplates)
{
    TempDir dir;
    const std::wstring created = WinPath(dir / "made");
    // Expected errors: 183 for an existing directory and 2 for a missing parent.
    EXPECT_TRUE(CreateDirectoryW(created.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryW(created.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), 183u);
    EXPECT_FALSE(CreateDirectoryW(WinPath(dir / "no/such").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), 2u);

    mkdir((dir / "template").c_str(), 0700);
    // The template's mode is 0710. The copy must have full owner bits and none for others; group
    // bits are not checked. A missing template gives 3.
    chmod((dir / "template").c_str(), 0710);
    EXPECT_TRUE(CreateDirectoryExW(WinPath(dir / "template").c_str(), WinPath(dir / "copied").c_str(), nullptr));
    struct stat info;
    ASSERT_EQ(stat((dir / "copied").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0700, 0700u);
    EXPECT_EQ(info.st_mode & 0007, 0u);
    EXPECT_FALSE(CreateDirectoryExW(WinPath(dir / "template").c_str(), WinPath(dir / "copied").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), 183u);
    EXPECT_FALSE(CreateDirectoryExW(WinPath(dir / "none").c_str(), WinPath(dir / "other").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), 3u);

    WriteBytes(dir / "made/file", "x");
    // A directory that still holds a file fails with 145, and an empty path fails with 87.
    EXPECT_FALSE(RemoveDirectoryW(created.c_str()));
    EXPECT_EQ(GetLastError(), 145u);
    ASSERT_EQ(unlink((dir / "made/file").c_str()), 0);
    EXPECT_TRUE(RemoveDirectoryW(created.c_str()));
    EXPECT_FALSE(Exists(dir / "made"));
    EXPECT_FALSE(RemoveDirectoryW(L""));
    EXPECT_EQ(GetLastError(), 87u);

    // The working directory is the browser's: never changed.
    const auto before = std::filesystem::current_path();
    // The call fails with 50 even for an existing directory.
    EXPECT_FALSE(SetCurrentDirectoryW(WinPath(dir.path()).c_str()));
    EXPECT_EQ(GetLastError(), 50u);
    EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST(SearchPathW, JoinsChecksAndFits)
{
    TempDir dir;
    WriteBytes(dir / "here.txt", "x");
    wchar_t buffer[MAX_PATH];
    wchar_t* filePart = nullptr;
    // The directory and name are joined in Windows form, and the return is the length without the
    // terminator. filePart points at the name inside the buffer.
    const DWORD length = SearchPathW(WinPath(dir.path()).c_str(), L"here.txt", nullptr, MAX_PATH, buffer, &filePart);
    const std::wstring expected = WinPath(dir / "here.txt");
    EXPECT_EQ(length, expected.size());
    EXPECT_EQ(std::wstring(buffer), expected);
    ASSERT_NE(filePart, nullptr);
    EXPECT_STREQ(filePart, L"here.txt");

    SetLastError(0);
    EXPECT_EQ(SearchPathW(WinPath(dir.path()).c_str(), L"gone.txt", nullptr, MAX_PATH, buffer, &filePart), 0u);
    EXPECT_EQ(GetLastError(), 2u);
    wchar_t small[4] = L"abc";
    // "name" needs 5 characters with its terminator, so a 4-character buffer gives 0 and is left
    // as it was. "nam" fits and returns 3.
    EXPECT_EQ(SearchPathW(nullptr, L"name", nullptr, 4, small, nullptr), 0u);
    EXPECT_STREQ(small, L"abc");
    EXPECT_EQ(SearchPathW(nullptr, L"nam", nullptr, 4, small, nullptr), 3u);
    EXPECT_STREQ(small, L"nam");
}

TEST(SHGetFileInfoW, DisplayAndTypeNames)
{
    TempDir dir;
    WriteBytes(dir / "doc.txt", "x");
    mkfifo((dir / "fifo").c_str(), 0600);
    struct Case {
        std::string path;
        const wchar_t* display;
        const wchar_t* type;
    } cases[] = {
        {dir / "doc.txt", L"doc.txt", L"File"},
        {dir.path(), nullptr, L"Directory"},
        {dir / "fifo", L"fifo", L"Pipe"},
        {"/dev/null", L"null", L"Character device"},
    };
    // The type name follows the kind of file, and the display name is the last path component. The
    // directory's display name is not checked.
    for (const Case& c : cases) {
        SHFILEINFOW info{};
        ASSERT_EQ(SHGetFileInfoW(WinPath(c.path).c_str(), 0, &info, sizeof info, SHGFI_DISPLAYNAME | SHGFI_TYPENAME),
                  1u);
        if (c.display) {
            EXPECT_STREQ(info.szDisplayName, c.display);
        }
        EXPECT_STREQ(info.szTypeName, c.type);
    }
    SHFILEINFOW info{};
    // The display name is taken from the path alone, so it works for a missing file, but the type
    // name needs the file and fails with 2. A size one short, or a null info pointer, fails with
    // 87.
    EXPECT_EQ(SHGetFileInfoW(WinPath(dir / "missing").c_str(), 0, &info, sizeof info, SHGFI_DISPLAYNAME), 1u);
    EXPECT_STREQ(info.szDisplayName, L"missing");
    EXPECT_EQ(SHGetFileInfoW(WinPath(dir / "missing").c_str(), 0, &info, sizeof info, SHGFI_TYPENAME), 0u);
    EXPECT_EQ(GetLastError(), 2u);
    EXPECT_EQ(SHGetFileInfoW(WinPath(dir.path()).c_str(), 0, &info, sizeof info - 1, SHGFI_TYPENAME), 0u);
    EXPECT_EQ(GetLastError(), 87u);
    EXPECT_EQ(SHGetFileInfoW(WinPath(dir.path()).c_str(), 0, nullptr, sizeof info, SHGFI_TYPENAME), 0u);
    EXPECT_EQ(GetLastError(), 87u);
}

TEST(GetDiskFreeSpaceExW, AgreesWithStatvfs)
{
    TempDir dir;
    ULARGE_INTEGER available, total, free;
    ASSERT_TRUE(GetDiskFreeSpaceExW(WinPath(dir.path()).c_str(), &available, &total, &free));
    struct statvfs info;
    ASSERT_EQ(statvfs(dir.path().c_str(), &info), 0);
    // Total must equal f_frsize × f_blocks, with available ≤ free ≤ total. A null path must still
    // report a nonzero total, and a missing path fails with 2.
    EXPECT_EQ(total.QuadPart, static_cast<ULONGLONG>(info.f_frsize) * info.f_blocks);
    EXPECT_LE(available.QuadPart, free.QuadPart);
    EXPECT_LE(free.QuadPart, total.QuadPart);
    EXPECT_TRUE(GetDiskFreeSpaceExW(nullptr, nullptr, &total, nullptr));
    EXPECT_GT(total.QuadPart, 0u);
    EXPECT_FALSE(GetDiskFreeSpaceExW(WinPath(dir / "missing").c_str(), &available, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), 2u);
}
