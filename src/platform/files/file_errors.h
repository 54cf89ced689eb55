// Win32 error codes of the file layer and the mapping of POSIX errno values to them.
#pragma once

#include "platform/system/win_types.h"

namespace file_errors {
constexpr DWORD kFileNotFound = 2;
constexpr DWORD kPathNotFound = 3;
constexpr DWORD kTooManyOpenFiles = 4;
constexpr DWORD kAccessDenied = 5;
constexpr DWORD kInvalidHandle = 6;
constexpr DWORD kNotEnoughMemory = 8;
constexpr DWORD kInvalidAccess = 12;
constexpr DWORD kNoMoreFiles = 18;
constexpr DWORD kSeek = 25;
constexpr DWORD kSharingViolation = 32;
constexpr DWORD kLockViolation = 33;
constexpr DWORD kHandleDiskFull = 39;
constexpr DWORD kNotSupported = 50;
constexpr DWORD kFileExists = 80;
constexpr DWORD kBrokenPipe = 109;
constexpr DWORD kCannotMake = 82;
constexpr DWORD kInvalidParameter = 87;
constexpr DWORD kInvalidName = 123;
constexpr DWORD kDirNotEmpty = 145;
constexpr DWORD kAlreadyExists = 183;
constexpr DWORD kFileNameTooLong = 206;
constexpr DWORD kPipeConnected = 535;
constexpr DWORD kIoDevice = 1117;
constexpr DWORD kNotEnoughQuota = 1816;
}  // namespace file_errors

// The Win32 code for an errno value, or 0 when the table has none.
DWORD FileErrnoToWin32(int error);
// Sets the last error from errno through the table; an errno the table lacks leaves
// the last error as it is (errno itself, read back as 0xCFFF0000 | n).
void file_errno2LastError();
