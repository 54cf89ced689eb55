/*
 * Tests the file layer: mapping between Windows and POSIX path names, mapping errno to Win32
 * codes, and CreateFileW with the handles it returns. Each test works in its own TempDir and
 * checks results, last-error codes and the file left on disk, reading that file directly rather
 * than through a handle. Later tests cover access modes, 64-bit sizes and positions, times read
 * from the open descriptor, attributes, and moving and deleting. The Open helper converts a POSIX
 * path with WinPath and passes the rest straight to CreateFileW.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "file_test_support.h"
#include "platform/files/file_errors.h"
#include "platform/files/file_paths.h"
#include "platform/kernel/handle_table.h"
#include "platform/errors/last_error.h"
#include "platform/kernel/sync_objects.h"
#include "platform/files/win_file.h"

using file_test::Exists;
using file_test::ReadBytes;
using file_test::ReadToEnd;
using file_test::TempDir;
using file_test::WinPath;
using file_test::WriteBytes;

namespace {

HANDLE Open(const std::string& path, DWORD access, DWORD disposition, DWORD share = 0, DWORD attributes = 0)
{
    // No security attributes and no template; share and attributes default to 0.
    return CreateFileW(WinPath(path).c_str(), access, share, nullptr, disposition, attributes, nullptr);
}

}  // namespace

TEST(UnixFileName, MapsWindowsPaths)
{
    // Set so the pipe case maps into a known directory; reset to the default at the end.
    SetNamedPipeDirectory("/run/km-pipes");
    // Backslashes become slashes and everything else, drive letters included, is kept; wide
    // characters become UTF-8.
    struct Case {
        const wchar_t* windows;
        const char* posix;
        bool pipe;
    } cases[] = {
        {L"\\tmp\\a\\b.txt", "/tmp/a/b.txt", false},
        {L"relative\\x", "relative/x", false},
        {L"C:\\dir\\f", "C:/dir/f", false},
        {L"/already/posix", "/already/posix", false},
        {L"\\\\.\\pipe\\server", "/run/km-pipes/server", true},
        {L"\\tmp\\\u00e9t\u00e9", "/tmp/\xc3\xa9t\xc3\xa9", false},
    };
    for (const Case& c : cases) {
        // pipe is preset to the opposite of the expected value so the check shows UnixFileName
        // wrote it.
        bool pipe = !c.pipe;
        const char* mapped = UnixFileName(c.windows, &pipe);
        ASSERT_NE(mapped, nullptr) << c.posix;
        EXPECT_STREQ(mapped, c.posix);
        EXPECT_EQ(pipe, c.pipe) << c.posix;
    }
    SetNamedPipeDirectory(nullptr);
}

TEST(UnixFileName, RefusesWhatItCannotMapFaithfully)
{
    // kFilePathBufferBytes - 1 single-byte characters are the longest name that maps; one more
    // gives 206.
    const std::wstring longest(kFilePathBufferBytes - 1, L'a');
    ASSERT_NE(UnixFileName(longest.c_str()), nullptr);
    // Each é takes two UTF-8 bytes, so kFilePathBufferBytes / 2 of them need kFilePathBufferBytes
    // bytes, as many as the one-too-long ASCII name. 0x110000 is past the last Unicode code point
    // and gives 123.
    struct Case {
        std::wstring path;
        DWORD error;
    } cases[] = {
        {longest + L"b", 206},                          // one byte more than the buffer
        {std::wstring(kFilePathBufferBytes / 2, L'\u00e9'), 206},  // two bytes per character
        {L"\\\\.\\pipe\\a\\..\\..\\etc", 123},          // a pipe name must not leave its directory
        {L"\\\\.\\pipe\\..", 123},
        {L"\\\\.\\pipe\\", 123},
        {std::wstring(L"bad") + static_cast<wchar_t>(0x110000), 123},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(UnixFileName(c.path.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    SetLastError(0);
    // A null name is refused with 87.
    EXPECT_EQ(UnixFileName(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), 87u);
}

TEST(WindowsFileName, MapsBackAndRefusesLongPaths)
{
    // The reverse map turns slashes into backslashes.
    EXPECT_STREQ(WindowsFileName("/tmp/x/y"), L"\\tmp\\x\\y");
    // Exactly kWindowsPathChars characters map; one more gives null with 206.
    const std::string fits(kWindowsPathChars, 'a');
    ASSERT_NE(WindowsFileName(fits.c_str()), nullptr);
    EXPECT_EQ(wcslen(WindowsFileName(fits.c_str())), kWindowsPathChars);
    EXPECT_EQ(WindowsFileName((fits + "a").c_str()), nullptr);
    EXPECT_EQ(GetLastError(), 206u);
}

TEST(FileErrno, MapsTheTableAndLeavesOthers)
{
    // errno values in the table map to fixed codes, several to one code, such as EPERM, EACCES and
    // EROFS to 5.
    const struct {
        int error;
        DWORD code;
    } cases[] = {{EPERM, 5},  {EACCES, 5},  {EROFS, 5},     {ENOENT, 2},   {EIO, 1117},      {ENOEXEC, 11},
                 {EBADF, 6},  {EBUSY, 33},  {EEXIST, 183},  {EXDEV, 17},   {ENOTDIR, 3},     {EISDIR, 82},
                 {EINVAL, 87}, {ENFILE, 4}, {EMFILE, 4},    {ENOSPC, 39},  {ESPIPE, 25},     {ENAMETOOLONG, 206},
                 {ENOTEMPTY, 145}, {EDQUOT, 1816}, {EPIPE, 109}};
    for (const auto& c : cases) {
        errno = c.error;
        file_errno2LastError();
        EXPECT_EQ(GetLastError(), c.code) << c.error;
    }
    // 1234 is a stale code that must be replaced. An errno outside the table is carried in the low
    // bits under the 0xCFFF0000 prefix, as ETIMEDOUT is here.
    SetLastError(1234);
    errno = ETIMEDOUT;
    file_errno2LastError();
    EXPECT_EQ(GetLastError(), 0xCFFF0000u | ETIMEDOUT);
}

// Every disposition against a missing and an existing file.
TEST(CreateFileW, Dispositions)
{
    // 0 and 6 lie outside CREATE_NEW to TRUNCATE_EXISTING (1 to 5) and are refused with 87 without
    // touching the file.
    struct Case {
        DWORD disposition;
        bool exists;
        bool opens;
        DWORD error;
        const char* contentAfter;  // null: no file afterwards
    } cases[] = {
        {CREATE_NEW, false, true, 0, ""},
        {CREATE_NEW, true, false, 183, "old"},
        {CREATE_ALWAYS, false, true, 0, ""},
        {CREATE_ALWAYS, true, true, 0, ""},
        {OPEN_EXISTING, false, false, 2, nullptr},
        {OPEN_EXISTING, true, true, 0, "old"},
        {OPEN_ALWAYS, false, true, 0, ""},
        {OPEN_ALWAYS, true, true, 0, "old"},
        {TRUNCATE_EXISTING, false, false, 2, nullptr},
        {TRUNCATE_EXISTING, true, true, 0, ""},
        {0, true, false, 87, "old"},
        {6, true, false, 87, "old"},
    };
    for (const Case& c : cases) {
        // A fresh directory per case so no case sees another's file.
        TempDir dir;
        const std::string path = dir / "f";
        // An existing file holds "old"; otherwise the path does not exist before the call.
        if (c.exists)
            WriteBytes(path, "old");
        SetLastError(0);
        HANDLE file = Open(path, GENERIC_WRITE, c.disposition);
        const std::string label = std::to_string(c.disposition) + (c.exists ? " existing" : " missing");
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens) << label;
        if (file != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(file));
        } else {
            EXPECT_EQ(GetLastError(), c.error) << label;
        }
        // A null contentAfter means the path must not exist; "" means an empty file was created or
        // the old one truncated, as CREATE_ALWAYS does to an existing file.
        EXPECT_EQ(Exists(path), c.contentAfter != nullptr) << label;
        if (c.contentAfter) {
            EXPECT_EQ(ReadBytes(path), c.contentAfter) << label;
        }
    }
}

TEST(CreateFileW, AccessModes)
{
    TempDir dir;
    const std::string path = dir / "f";
    WriteBytes(path, "0123456789");

    // Write-only, not truncated: reading fails, writing starts at the beginning.
    HANDLE file = Open(path, GENERIC_WRITE, OPEN_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char byte;
    // count is preset to 7 so the check shows a failed read writes 0.
    DWORD count = 7;
    EXPECT_FALSE(ReadFile(file, &byte, 1, &count, nullptr));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(WriteFile(file, "ab", 2, &count, nullptr));
    EXPECT_EQ(count, 2u);
    CloseHandle(file);
    // OPEN_ALWAYS on an existing file keeps its data and the handle starts at offset 0, so ab
    // replaces the first two bytes.
    EXPECT_EQ(ReadBytes(path), "ab23456789");

    // Append data alone: write-only at the end, whatever the position.
    file = Open(path, FILE_APPEND_DATA, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Moving to the start makes no difference: the append write still goes to the end.
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_BEGIN), 0u);
    EXPECT_TRUE(WriteFile(file, "Z", 1, &count, nullptr));
    EXPECT_FALSE(ReadFile(file, &byte, 1, &count, nullptr));
    CloseHandle(file);
    EXPECT_EQ(ReadBytes(path), "ab23456789Z");

    // Read-only: writing fails with the handle error, reading works to the end.
    file = Open(path, GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(WriteFile(file, "x", 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), 6u);
    EXPECT_EQ(ReadToEnd(file), "ab23456789Z");
    EXPECT_TRUE(ReadFile(file, &byte, 1, &count, nullptr));  // at the end: 1 with 0 bytes
    EXPECT_EQ(count, 0u);
    CloseHandle(file);
}

TEST(CreateFileW, ReadOnlyAttributeAndSharedLocks)
{
    TempDir dir;
    HANDLE file = Open(dir / "ro", GENERIC_WRITE, CREATE_NEW, 0, FILE_ATTRIBUTE_READONLY);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    struct stat info;
    ASSERT_EQ(stat((dir / "ro").c_str(), &info), 0);
    // FILE_ATTRIBUTE_READONLY at creation clears every write bit of the mode.
    EXPECT_EQ(info.st_mode & 0222, 0u);

    WriteBytes(dir / "shared", "x");
    // Two readers that both allow shared reading may hold the file at once.
    HANDLE first = Open(dir / "shared", GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
    HANDLE second = Open(dir / "shared", GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
    EXPECT_NE(first, INVALID_HANDLE_VALUE);
    EXPECT_NE(second, INVALID_HANDLE_VALUE);
    CloseHandle(first);
    CloseHandle(second);
}

TEST(CreateFileW, LongPathsFailWith206AndNeverNameAnotherFile)
{
    TempDir dir;
    // A path that only a cut would make fit: the cut prefix is a real directory.
    std::string path = dir.path() + "/";
    // Padded with a so the whole path is kFilePathBufferBytes - 1 bytes, the longest that maps.
    path += std::string(kFilePathBufferBytes - path.size() - 1, 'a');
    ASSERT_NE(UnixFileName(WinPath(path).c_str()), nullptr);
    SetLastError(0);
    // One byte more: CREATE_ALWAYS must fail with 206 rather than create a file at a shortened
    // name.
    EXPECT_EQ(Open(path + "x", GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), 206u);

    const std::string narrow(kWindowsPathChars + 1, 'n');
    // CreateFileA refuses a name longer than kWindowsPathChars with 206 as well, while a normal
    // name creates the file.
    EXPECT_EQ(CreateFileA(narrow.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), 206u);
    const std::string viaA = dir / "a.txt";
    HANDLE file = CreateFileA(viaA.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_TRUE(Exists(viaA));
}

TEST(FileHandles, WrongOrClosedHandlesGive6)
{
    HANDLE event = CreateEventW(nullptr, 1, 0, nullptr);
    ASSERT_NE(event, nullptr);
    char buffer[4];
    DWORD count = 9;
    // An event, null, INVALID_HANDLE_VALUE and an unused value: none of them is a file handle.
    const HANDLE notFiles[] = {event, nullptr, INVALID_HANDLE_VALUE, reinterpret_cast<HANDLE>(70000)};
    for (HANDLE handle : notFiles) {
        SetLastError(0);
        EXPECT_FALSE(ReadFile(handle, buffer, 4, &count, nullptr));
        // The preset 9 shows that a failed read writes 0.
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(GetLastError(), 6u);
        EXPECT_EQ(GetFileSize(handle, nullptr), INVALID_FILE_SIZE);
        EXPECT_EQ(GetLastError(), 6u);
        EXPECT_FALSE(GetFileTime(handle, nullptr, nullptr, nullptr));
        EXPECT_EQ(GetLastError(), 6u);
    }
    CloseHandle(event);

    TempDir dir;
    HANDLE file = Open(dir / "f", GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // A null buffer with a valid handle fails with 87, not 6.
    EXPECT_FALSE(ReadFile(file, nullptr, 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), 87u);
    EXPECT_TRUE(CloseHandle(file));
    // After CloseHandle the value is stale, so closing or writing again gives 6.
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_EQ(GetLastError(), 6u);
    EXPECT_FALSE(WriteFile(file, "x", 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), 6u);
}

// A write the file cannot take whole (a file-size limit in a child process) fails,
// says how much reached the file and carries its own error, instead of reporting the
// short write as success or leaving an earlier error behind.
TEST(FileHandles, AShortWriteToAFileIsAFailure)
{
    TempDir dir;
    const std::string path = dir / "limited";
    // The size limit and the signal setting are changed in a child so the test process keeps its
    // own.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);  // the child's own disposition: the write fails instead
        const rlimit limit{4096, 4096};
        // Files may grow to 4096 bytes, so the 8192-byte write stops after 4096.
        setrlimit(RLIMIT_FSIZE, &limit);
        HANDLE file = Open(path, GENERIC_WRITE, CREATE_NEW);
        const std::string data(8192, 'x');
        DWORD written = 0;
        SetLastError(5);  // a stale error the failure must replace
        const BOOL ok = file != INVALID_HANDLE_VALUE && WriteFile(file, data.data(), 8192, &written, nullptr);
        // The size limit has no Win32 code of its own: the failure carries its errno.
        const DWORD error = GetLastError();
        // Exit 0 only if the write failed, reported 4096 bytes and carries EFBIG; 1 for a reported
        // success or a wrong count, 2 for a wrong error. _exit skips the exit handlers inherited
        // from the parent.
        _exit(ok || written != 4096 ? 1 : error == (0xCFFF0000u | EFBIG) ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The parent checks that the file holds the 4096 bytes the child's write got in.
    EXPECT_EQ(ReadBytes(path).size(), 4096u);
}

// Sizes and positions beyond 4 GiB on a sparse file.
TEST(FilePositions, SixtyFourBitSizesAndPositions)
{
    TempDir dir;
    HANDLE file = Open(dir / "big", GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const LONGLONG fiveGiB = 5LL << 30;
    LARGE_INTEGER distance;
    // SetEndOfFile then extends the file to this position, 5 GiB + 3.
    distance.QuadPart = fiveGiB + 3;
    LARGE_INTEGER position;
    ASSERT_TRUE(SetFilePointerEx(file, distance, &position, FILE_BEGIN));
    EXPECT_EQ(position.QuadPart, fiveGiB + 3);
    ASSERT_TRUE(SetEndOfFile(file));

    DWORD high = 0;
    // 5 GiB + 3 = 2^32 + 0x40000003: low half 0x40000003, high half 1.
    EXPECT_EQ(GetFileSize(file, &high), 3u + static_cast<DWORD>(fiveGiB & 0xFFFFFFFF));
    EXPECT_EQ(high, 1u);
    LARGE_INTEGER size;
    ASSERT_TRUE(GetFileSizeEx(file, &size));
    EXPECT_EQ(size.QuadPart, fiveGiB + 3);

    // GetFileSize keeps the position.
    distance.QuadPart = 0;
    ASSERT_TRUE(SetFilePointerEx(file, distance, &position, FILE_CURRENT));
    EXPECT_EQ(position.QuadPart, fiveGiB + 3);

    // The 32-bit form with a high part: both halves in and out.
    LONG distanceHigh = -1;
    // Low -2 with high -1 is the 64-bit value -2; from the end at 5 GiB + 3 this gives 5 GiB + 1,
    // low 0x40000001, high 1.
    const DWORD low = SetFilePointer(file, -2, &distanceHigh, FILE_END);  // 64-bit -2
    EXPECT_EQ(low, static_cast<DWORD>((fiveGiB + 1) & 0xFFFFFFFF));
    EXPECT_EQ(distanceHigh, 1);

    // Without the high part the distance is a signed 32-bit value and the position must
    // stay below 4 GiB: refused, position unchanged.
    SetLastError(0);
    // The end lies past 4 GiB, so the form without a high part refuses with 87.
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), 87u);
    ASSERT_TRUE(SetFilePointerEx(file, LARGE_INTEGER{}, &position, FILE_CURRENT));
    EXPECT_EQ(position.QuadPart, fiveGiB + 1);

    EXPECT_EQ(SetFilePointer(file, 100, nullptr, FILE_BEGIN), 100u);
    // From 100, -10 gives 90, while -100 would reach -10.
    EXPECT_EQ(SetFilePointer(file, -10, nullptr, FILE_CURRENT), 90u);
    EXPECT_EQ(SetFilePointer(file, -100, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);  // before the start
    EXPECT_EQ(GetLastError(), 87u);
    // 3 is none of FILE_BEGIN, FILE_CURRENT and FILE_END.
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, 3), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), 87u);

    // A position whose low part is all ones is a success with last error 0.
    distanceHigh = 0;
    // Low -1 with high 0 is +4294967295, whose low part equals INVALID_SET_FILE_POINTER; only the
    // last error of 0 tells it from a failure.
    EXPECT_EQ(SetFilePointer(file, -1, &distanceHigh, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(distanceHigh, 0);

    // Data written past 4 GiB reads back there.
    distance.QuadPart = fiveGiB;
    ASSERT_TRUE(SetFilePointerEx(file, distance, nullptr, FILE_BEGIN));
    DWORD count = 0;
    ASSERT_TRUE(WriteFile(file, "far", 3, &count, nullptr));
    ASSERT_TRUE(SetFilePointerEx(file, distance, nullptr, FILE_BEGIN));
    char back[3] = {};
    ASSERT_TRUE(ReadFile(file, back, 3, &count, nullptr));
    EXPECT_EQ(std::string(back, count), "far");
    CloseHandle(file);
}

TEST(FileTimes, ReadFromTheDescriptorAndSetBack)
{
    TempDir dir;
    const std::string path = dir / "t";
    HANDLE file = Open(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);

    // SYSTEMTIME fields in order: year, month, day of week, day, hour, minute, second,
    // milliseconds.
    SYSTEMTIME accessTime{2020, 2, 0, 29, 10, 20, 30, 0};
    SYSTEMTIME writeTime{2021, 7, 0, 4, 1, 2, 3, 0};
    FILETIME lastAccess, lastWrite;
    ASSERT_TRUE(SystemTimeToFileTime(&accessTime, &lastAccess));
    ASSERT_TRUE(SystemTimeToFileTime(&writeTime, &lastWrite));
    // Null creation time: only the access and write times are set.
    ASSERT_TRUE(SetFileTime(file, nullptr, &lastAccess, &lastWrite));

    FILETIME creation{}, readAccess{}, readWrite{};
    ASSERT_TRUE(GetFileTime(file, &creation, &readAccess, &readWrite));
    EXPECT_EQ(CompareFileTime(&readAccess, &lastAccess), 0);
    EXPECT_EQ(CompareFileTime(&readWrite, &lastWrite), 0);
    // The creation time reads back equal to the write time.
    EXPECT_EQ(CompareFileTime(&creation, &lastWrite), 0);

    // The descriptor, not the path: the times still come after the file was renamed.
    ASSERT_EQ(rename(path.c_str(), (dir / "moved").c_str()), 0);
    FILETIME afterMove{};
    ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &afterMove));
    EXPECT_EQ(CompareFileTime(&afterMove, &lastWrite), 0);

    // A null time keeps the file's own.
    FILETIME newWrite = lastAccess;
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &newWrite));
    // The access time keeps the value set earlier.
    ASSERT_TRUE(GetFileTime(file, nullptr, &readAccess, &readWrite));
    EXPECT_EQ(CompareFileTime(&readAccess, &lastAccess), 0);
    EXPECT_EQ(CompareFileTime(&readWrite, &newWrite), 0);

    // Whole seconds of the modification time, on the same scale as TimespecToFileTime.
    struct stat info;
    ASSERT_EQ(stat((dir / "moved").c_str(), &info), 0);
    // Nanoseconds dropped: the write time compares at whole seconds.
    const timespec whole{info.st_mtime, 0};
    FILETIME expected;
    TimespecToFileTime(&whole, &expected);
    EXPECT_EQ(CompareFileTime(&readWrite, &expected), 0);
    CloseHandle(file);
}

TEST(FileAttributes, KindsAndErrors)
{
    TempDir dir;
    WriteBytes(dir / "f", "x");
    // A directory gives 0x90 and a regular file 0x80; a missing path gives INVALID_FILE_ATTRIBUTES
    // with 2.
    EXPECT_EQ(GetFileAttributesW(WinPath(dir.path()).c_str()), 0x90u);
    EXPECT_EQ(GetFileAttributesW(WinPath(dir / "f").c_str()), 0x80u);
    SetLastError(0);
    EXPECT_EQ(GetFileAttributesW(WinPath(dir / "missing").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), 2u);
    EXPECT_TRUE(SetFileAttributesW(WinPath(dir / "f").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(SetFileAttributesW(WinPath(dir / "missing").c_str(), 0));
    // A file without write bits reads back as 0x01; this check is skipped for root.
    if (!file_test::RunningAsRoot()) {
        chmod((dir / "f").c_str(), 0444);
        EXPECT_EQ(GetFileAttributesW(WinPath(dir / "f").c_str()), 0x01u);
    }
}

TEST(MoveAndDelete, ReplaceAndReportErrors)
{
    TempDir dir;
    WriteBytes(dir / "a", "new");
    WriteBytes(dir / "b", "old");
    // MoveFileW replaces an existing target, so b then holds a's data; a missing source gives 2.
    EXPECT_TRUE(MoveFileW(WinPath(dir / "a").c_str(), WinPath(dir / "b").c_str()));
    EXPECT_FALSE(Exists(dir / "a"));
    EXPECT_EQ(ReadBytes(dir / "b"), "new");
    EXPECT_FALSE(MoveFileW(WinPath(dir / "a").c_str(), WinPath(dir / "c").c_str()));
    EXPECT_EQ(GetLastError(), 2u);

    EXPECT_TRUE(DeleteFileW(WinPath(dir / "b").c_str()));
    EXPECT_FALSE(Exists(dir / "b"));
    // Deleting again gives 2, and a null name gives 87.
    EXPECT_FALSE(DeleteFileW(WinPath(dir / "b").c_str()));
    EXPECT_EQ(GetLastError(), 2u);
    EXPECT_FALSE(DeleteFileW(nullptr));
    EXPECT_EQ(GetLastError(), 87u);
}
