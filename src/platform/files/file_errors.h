// The file layer's names for the Win32 error codes it sets, and the mapping of POSIX errno
// values to them.
#pragma once

#include "platform/errors/win_error_codes.h"
#include "platform/system/win_types.h"

namespace file_errors {
constexpr DWORD kFileNotFound = ERROR_FILE_NOT_FOUND;
constexpr DWORD kPathNotFound = ERROR_PATH_NOT_FOUND;
constexpr DWORD kTooManyOpenFiles = ERROR_TOO_MANY_OPEN_FILES;
constexpr DWORD kAccessDenied = ERROR_ACCESS_DENIED;
constexpr DWORD kInvalidHandle = ERROR_INVALID_HANDLE;
constexpr DWORD kNotEnoughMemory = ERROR_NOT_ENOUGH_MEMORY;
constexpr DWORD kInvalidAccess = ERROR_INVALID_ACCESS;
constexpr DWORD kNoMoreFiles = ERROR_NO_MORE_FILES;
constexpr DWORD kSeek = ERROR_SEEK;
constexpr DWORD kSharingViolation = ERROR_SHARING_VIOLATION;
constexpr DWORD kLockViolation = ERROR_LOCK_VIOLATION;
constexpr DWORD kHandleDiskFull = ERROR_HANDLE_DISK_FULL;
constexpr DWORD kNotSupported = ERROR_NOT_SUPPORTED;
constexpr DWORD kFileExists = ERROR_FILE_EXISTS;
constexpr DWORD kBrokenPipe = ERROR_BROKEN_PIPE;
constexpr DWORD kCannotMake = ERROR_CANNOT_MAKE;
constexpr DWORD kInvalidParameter = ERROR_INVALID_PARAMETER;
constexpr DWORD kInvalidName = ERROR_INVALID_NAME;
constexpr DWORD kDirNotEmpty = ERROR_DIR_NOT_EMPTY;
constexpr DWORD kAlreadyExists = ERROR_ALREADY_EXISTS;
constexpr DWORD kFileNameTooLong = ERROR_FILENAME_EXCED_RANGE;
constexpr DWORD kPipeConnected = ERROR_PIPE_CONNECTED;
constexpr DWORD kIoDevice = ERROR_IO_DEVICE;
constexpr DWORD kNotEnoughQuota = ERROR_NOT_ENOUGH_QUOTA;
}  // namespace file_errors

// The Win32 code for an errno value, or 0 when the table has none.
DWORD FileErrnoToWin32(int error);
// Sets the last error from errno through the table; an errno the table lacks leaves
// the last error as it is (errno itself, read back as 0xCFFF0000 | n).
void file_errno2LastError();
