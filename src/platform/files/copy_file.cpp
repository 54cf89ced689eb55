// CopyFileW: the copy is written to a temporary file beside the target and renamed over
// it only when complete, so a failed copy leaves the old target as it was.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/files/fd_io.h"
#include "platform/files/file_errors.h"
#include "platform/files/file_paths.h"
#include "platform/errors/last_error.h"
#include "platform/files/win_directory.h"

namespace {

constexpr size_t kCopyChunkBytes = 64 * 1024;

// Closes both descriptors and removes the temporary file, keeping the last error.
class CopyCleanup {
public:
    CopyCleanup() = default;
    ~CopyCleanup()
    {
        const int saved = errno;
        if (m_nSource >= 0)
            ::close(m_nSource);
        if (m_nTemporary >= 0)
            ::close(m_nTemporary);
        if (!m_temporaryPath.empty())
            unlink(m_temporaryPath.c_str());
        errno = saved;
    }
    CopyCleanup(const CopyCleanup&) = delete;
    CopyCleanup& operator=(const CopyCleanup&) = delete;

    int m_nSource = -1;
    int m_nTemporary = -1;
    std::string m_temporaryPath;  // cleared once renamed over the target
};

// Maps a failed write: a full disk or quota keeps its own code, anything else is 39.
void SetWriteError()
{
    const DWORD code = FileErrnoToWin32(errno);
    SetLastError(code == file_errors::kNotEnoughQuota ? code : file_errors::kHandleDiskFull);
}

// Renames without replacing; false with errno (EEXIST when the target is there).
bool RenameNoReplace(const char* from, const char* to)
{
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: link() refuses an existing target just as well.
    if (link(from, to) != 0)
        return false;
    unlink(from);
    return true;
}

}  // namespace

BOOL CopyFileW(LPCWSTR source, LPCWSTR target, BOOL failIfExists)
{
    if (!source || !*source || !target || !*target) {
        SetLastError(file_errors::kInvalidParameter);
        return 0;
    }
    std::string sourcePath;
    std::string targetPath;
    if (!CopyUnixFileName(source, &sourcePath) || !CopyUnixFileName(target, &targetPath))
        return 0;
    struct stat info;
    if (stat(sourcePath.c_str(), &info) != 0) {
        SetLastError(file_errors::kFileNotFound);
        return 0;
    }
    if (!S_ISREG(info.st_mode)) {
        SetLastError(file_errors::kInvalidParameter);
        return 0;
    }
    struct stat targetInfo;
    if (failIfExists && lstat(targetPath.c_str(), &targetInfo) == 0) {
        SetLastError(file_errors::kFileExists);
        return 0;
    }

    CopyCleanup cleanup;
    // Non-blocking: a FIFO swapped in for the source must not hold the caller.
    cleanup.m_nSource = ::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (cleanup.m_nSource < 0 || fstat(cleanup.m_nSource, &info) != 0) {
        SetLastError(file_errors::kAccessDenied);
        return 0;
    }
    if (!S_ISREG(info.st_mode)) {
        SetLastError(file_errors::kInvalidParameter);
        return 0;
    }
    std::vector<char> temporaryName(targetPath.begin(), targetPath.end());
    const char kSuffix[] = ".XXXXXX";
    temporaryName.insert(temporaryName.end(), kSuffix, kSuffix + sizeof kSuffix);
    cleanup.m_nTemporary = mkostemp(temporaryName.data(), O_CLOEXEC);
    if (cleanup.m_nTemporary < 0) {
        SetLastError(file_errors::kAccessDenied);
        return 0;
    }
    cleanup.m_temporaryPath = temporaryName.data();
    // The source's permission bits, set exactly (no umask, no set-id bits).
    if (fchmod(cleanup.m_nTemporary, info.st_mode & 0777) != 0) {
        SetLastError(file_errors::kAccessDenied);
        return 0;
    }

    std::vector<char> chunk(kCopyChunkBytes);
    for (;;) {
        const ssize_t got = ReadRetrying(cleanup.m_nSource, chunk.data(), chunk.size());
        if (got < 0) {
            SetLastError(file_errors::kAccessDenied);
            return 0;
        }
        if (got == 0)
            break;
        if (!WriteAll(cleanup.m_nTemporary, chunk.data(), static_cast<size_t>(got))) {
            SetWriteError();
            return 0;
        }
    }
    // On disk before it replaces the target: a crash must not leave an empty target.
    const int temporary = cleanup.m_nTemporary;
    cleanup.m_nTemporary = -1;
    const bool synced = fsync(temporary) == 0;
    const int syncError = errno;
    const bool closed = ::close(temporary) == 0;
    if (!synced || !closed) {
        if (!synced)
            errno = syncError;
        SetWriteError();
        return 0;
    }

    const bool renamed = failIfExists ? RenameNoReplace(cleanup.m_temporaryPath.c_str(), targetPath.c_str())
                                      : rename(cleanup.m_temporaryPath.c_str(), targetPath.c_str()) == 0;
    if (!renamed) {
        if (errno == EEXIST)
            SetLastError(file_errors::kFileExists);
        else
            file_errno2LastError();
        return 0;
    }
    cleanup.m_temporaryPath.clear();
    return 1;
}
