/*
 * Translates the errno values that the file layer's POSIX calls leave into Win32 error codes with
 * one switch, and sets the thread's last error from errno through that switch.
 */
#include "platform/files/file_errors.h"

#include <cerrno>

#include "platform/errors/last_error.h"

DWORD FileErrnoToWin32(int error)
{
    using namespace file_errors;
    switch (error) {
    // A read-only file system is reported the same way as missing permission, as access denied.
    case EPERM:
    case EACCES:
    case EROFS:
        return kAccessDenied;
    case ENOENT:
        return kFileNotFound;
    case EIO:
        return kIoDevice;
    case ENOEXEC:
        return ERROR_BAD_FORMAT;
    case EBADF:
        return kInvalidHandle;
    case EBUSY:
        return kLockViolation;
    case EEXIST:
        return kAlreadyExists;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    // ENOTDIR means a component in the middle of the path is not a directory, which Win32 reports
    // as a missing path.
    case ENOTDIR:
        return kPathNotFound;
    case EISDIR:
        return kCannotMake;
    case EINVAL:
        return kInvalidParameter;
    case ENFILE:
    case EMFILE:
        return kTooManyOpenFiles;
    case ENOSPC:
        return kHandleDiskFull;
    case ESPIPE:
        return kSeek;
    case ENAMETOOLONG:
        return kFileNameTooLong;
    case ENOTEMPTY:
        return kDirNotEmpty;
    case EDQUOT:
        return kNotEnoughQuota;
    case EPIPE:  // the reader of a FIFO is gone
        return kBrokenPipe;
    default:
        // 0 is reserved for an errno with no entry; file_errno2LastError tests for it.
        return 0;
    }
}

void file_errno2LastError()
{
    const DWORD code = FileErrnoToWin32(errno);
    if (code)
        SetLastError(code);
}
