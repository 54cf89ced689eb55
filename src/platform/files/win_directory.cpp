// File information, path search, temporary names, directories and free space.
#include "platform/files/win_directory.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/files/file_errors.h"
#include "platform/files/file_paths.h"
#include "platform/kernel/handle_table.h"
#include "platform/errors/last_error.h"
#include "platform/text/str_encode.h"
#include "platform/text/str_lib.h"

namespace {

constexpr wchar_t kTempPathWide[] = L"/tmp";
constexpr char kTempPath[] = "/tmp";
// The character count of both temporary path texts, not counting the terminator ("/tmp" is 4). The
// copies and size answers below rely on it.
constexpr DWORD kTempPathLength = 4;

const wchar_t* TypeName(mode_t mode)
{
    // Each S_IS macro tests only the file-type bits, and the first match wins. SHGetFileInfoW gets
    // its mode from stat, which follows links, so "Symbolic link" is not reached from there.
    if (S_ISFIFO(mode))
        return L"Pipe";
    if (S_ISCHR(mode))
        return L"Character device";
    if (S_ISDIR(mode))
        return L"Directory";
    if (S_ISBLK(mode))
        return L"Block device";
    if (S_ISREG(mode))
        return L"File";
    if (S_ISLNK(mode))
        return L"Symbolic link";
    if (S_ISSOCK(mode))
        return L"Socket";
    return L"Unknown";
}

}  // namespace

DWORD_PTR SHGetFileInfoW(LPCWSTR path, DWORD, SHFILEINFOW* info, UINT infoSize, UINT flags)
{
    if (!info || infoSize != sizeof(SHFILEINFOW)) {
        SetLastError(file_errors::kInvalidParameter);
        return 0;
    }
    std::string posixPath;
    // A mapping failure returns 0 with the error the mapper left.
    if (!CopyUnixFileName(path, &posixPath))
        return 0;
    if (flags & SHGFI_DISPLAYNAME) {
        // The display name is the part after the last slash of the mapped POSIX path. A path
        // without a slash is used whole.
        const size_t slash = posixPath.rfind('/');
        const std::string name = slash == std::string::npos ? posixPath : posixPath.substr(slash + 1);
        size_t length = 0;
        // A name for display only: cutting it to the record is harmless.
        StrDecodeUTF8(name.c_str(), info->szDisplayName, MAX_PATH, &length);
    }
    // Without the type-name flag, no stat is done. A display name can therefore be had even for a
    // path that does not exist.
    if (!(flags & SHGFI_TYPENAME))
        return 1;
    struct stat status;
    if (stat(posixPath.c_str(), &status) != 0) {
        file_errno2LastError();
        return 0;
    }
    // Bounded by the 80 WCHARs of szTypeName.
    StrSet(info->szTypeName, TypeName(status.st_mode), sizeof(info->szTypeName) / sizeof(WCHAR));
    return 1;
}

DWORD SearchPathW(LPCWSTR path, LPCWSTR fileName, LPCWSTR, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart)
{
    if (!fileName || !buffer) {
        SetLastError(file_errors::kInvalidParameter);
        return 0;
    }
    std::wstring found;
    // The file is checked only when a search path is given. A bare file name is returned as is,
    // even when no such file exists.
    if (path) {
        wchar_t* joined = StrPath(path, fileName);
        if (!joined) {
            SetLastError(file_errors::kNotEnoughMemory);
            return 0;
        }
        found = joined;
        StrFree(joined);
        // The joined Windows path is mapped and stat'ed only to confirm that it exists. A failing
        // stat sets the mapped errno.
        const char* mapped = UnixFileName(found.c_str());
        if (!mapped)
            return 0;
        struct stat info;
        if (stat(mapped, &info) != 0) {
            file_errno2LastError();
            return 0;
        }
    } else {
        found = fileName;
    }
    // found.size() excludes the terminator, so the buffer needs size()+1 characters. A
    // 10-character result needs bufferLength 11 or more. On refusal, no last error is set here.
    if (found.size() >= bufferLength)
        return 0;
    wcscpy(buffer, found.c_str());
    if (filePart) {
        // Only a backslash marks the file part. A result without one has filePart at the start of
        // the buffer.
        wchar_t* backslash = wcsrchr(buffer, L'\\');
        *filePart = backslash ? backslash + 1 : buffer;
    }
    return static_cast<DWORD>(found.size());
}

DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer)
{
    // The size check comes before the null check. So bufferLength 0 with a null buffer still
    // returns 5, the characters plus terminator that are needed.
    if (bufferLength <= kTempPathLength)
        return kTempPathLength + 1;
    if (!buffer) {
        SetLastError(file_errors::kInvalidParameter);
        return 0;
    }
    // sizeof kTempPath is 5, so the terminator is copied too. The value returned excludes it.
    memcpy(buffer, kTempPath, sizeof kTempPath);
    return kTempPathLength;
}

DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer)
{
    if (bufferLength <= kTempPathLength)
        return kTempPathLength + 1;
    if (!buffer) {
        SetLastError(file_errors::kInvalidParameter);
        return 0;
    }
    // kTempPathLength + 1 wide characters copies the terminator as well.
    wmemcpy(buffer, kTempPathWide, kTempPathLength + 1);
    return kTempPathLength;
}

UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefix, UINT unique, LPWSTR tempFileName)
{
    if (!pathName || !tempFileName) {
        SetLastError(file_errors::kInvalidParameter);
        return 0;
    }
    std::wstring base(pathName);
    // The directory is made to end in a slash: "C:\tmp" becomes "C:/tmp/". A prefix like "abcdef"
    // then adds only "abc".
    std::replace(base.begin(), base.end(), L'\\', L'/');
    if (base.empty() || base.back() != L'/')
        base += L'/';
    if (prefix)
        base.append(prefix, std::min<size_t>(3, wcslen(prefix)));

    // The name of a number into the caller's MAX_PATH buffer; false with 206.
    auto putName = [&](UINT number) {
        // 16 characters hold the widest suffix, "ffff.tmp", plus its terminator, because the
        // number never exceeds 0xFFFF.
        wchar_t suffix[16];
        swprintf(suffix, sizeof suffix / sizeof suffix[0], L"%x.tmp", number);
        const std::wstring name = base + suffix;
        // The size is compared without the terminator, so a name of MAX_PATH-1 characters still
        // fits.
        if (name.size() >= MAX_PATH) {
            SetLastError(file_errors::kFileNameTooLong);
            return false;
        }
        wmemcpy(tempFileName, name.c_str(), name.size() + 1);
        return true;
    };

    // Only the low 16 bits count: 0x12345 becomes 0x2345. 0x10000 becomes 0 and so takes the
    // file-creating path.
    unique &= 0xFFFF;
    if (unique)
        return putName(unique) ? unique : 0;

    // The search starts at a tick-derived number in 1..0xFFFF. Never 0, since 0 means "create a
    // file".
    UINT start = GetTickCount() & 0xFFFF;
    if (start == 0)
        start = 1;
    UINT number = start;
    do {
        if (!putName(number))
            return 0;
        // CREATE_NEW with share mode 0 fails when the name already exists. A success is therefore
        // a file made here; it is closed at once and left empty on disk.
        HANDLE file = CreateFileW(tempFileName, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return number;
        }
        const DWORD error = GetLastError();
        // Any other error ends the search with that error still set.
        if (error != file_errors::kAlreadyExists && error != file_errors::kSharingViolation)
            return 0;
        // 0xFFFF wraps to 1, skipping 0. The loop stops after trying all 65535 numbers once, back
        // at start.
        number = number == 0xFFFF ? 1 : number + 1;
    } while (number != start);
    SetLastError(file_errors::kFileExists);
    return 0;
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES)
{
    std::string posixPath;
    if (!CopyUnixFileName(path, &posixPath))
        return 0;
    struct stat info;
    // An existing path of any kind, not only a directory, is refused before mkdir is tried.
    if (stat(posixPath.c_str(), &info) == 0) {
        SetLastError(file_errors::kAlreadyExists);
        return 0;
    }
    // The 0777 mode is reduced by the process umask.
    if (mkdir(posixPath.c_str(), 0777) != 0) {
        file_errno2LastError();
        return 0;
    }
    return 1;
}

BOOL CreateDirectoryExW(LPCWSTR templateDirectory, LPCWSTR newDirectory, LPSECURITY_ATTRIBUTES)
{
    std::string newPath;
    std::string templatePath;
    if (!CopyUnixFileName(newDirectory, &newPath) || !CopyUnixFileName(templateDirectory, &templatePath))
        return 0;
    struct stat info;
    if (stat(newPath.c_str(), &info) == 0) {
        SetLastError(file_errors::kAlreadyExists);
        return 0;
    }
    // Any stat failure of the template is reported as path not found, not only a missing path.
    if (stat(templatePath.c_str(), &info) != 0) {
        SetLastError(file_errors::kPathNotFound);
        return 0;
    }
    // 07777 keeps the permission bits plus setuid, setgid and sticky, and mkdir then applies the
    // umask.
    if (mkdir(newPath.c_str(), info.st_mode & 07777) != 0) {
        file_errno2LastError();
        return 0;
    }
    return 1;
}

BOOL RemoveDirectoryW(LPCWSTR path)
{
    if (!path || !*path) {
        SetLastError(file_errors::kInvalidParameter);
        return 0;
    }
    std::string posixPath;
    if (!CopyUnixFileName(path, &posixPath))
        return 0;
    // rmdir removes only an empty directory. For any refusal, the mapped errno is set.
    if (rmdir(posixPath.c_str()) != 0) {
        file_errno2LastError();
        return 0;
    }
    return 1;
}

BOOL SetCurrentDirectoryW(LPCWSTR path)
{
    // The working directory is shared by every thread of the browser; changing it would
    // move relative paths under the browser's own code.
    SetLastError(path ? file_errors::kNotSupported : file_errors::kInvalidParameter);
    return 0;
}

BOOL GetDiskFreeSpaceExW(LPCWSTR path, PULARGE_INTEGER freeBytesAvailable, PULARGE_INTEGER totalBytes,
                         PULARGE_INTEGER totalFreeBytes)
{
    std::string posixPath("/");
    if (path && !CopyUnixFileName(path, &posixPath))
        return 0;
    struct statvfs info;
    if (statvfs(posixPath.c_str(), &info) != 0) {
        file_errno2LastError();
        return 0;
    }
    // Block counts are in f_frsize units, with f_bsize used when that is 0. For example, 4096 ×
    // 1000 available blocks gives 4096000 free bytes. f_bavail counts only what unprivileged users
    // may take, while f_bfree counts all free blocks.
    const ULONGLONG unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    if (freeBytesAvailable)
        freeBytesAvailable->QuadPart = unit * info.f_bavail;
    if (totalBytes)
        totalBytes->QuadPart = unit * info.f_blocks;
    if (totalFreeBytes)
        totalFreeBytes->QuadPart = unit * info.f_bfree;
    return 1;
}
