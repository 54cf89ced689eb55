// Windows paths to POSIX paths and back, and the private directory that holds the
// FIFOs standing for named pipes.
#pragma once

#include <string>

#include "platform/system/win_types.h"

// Bytes of the per-thread buffers of UnixFileName and WindowsFileName.
constexpr size_t kFilePathBufferBytes = 1044;
// Characters of a Windows path, without the terminator (MAX_PATH - 1).
constexpr size_t kWindowsPathChars = 260;

// The UTF-8 POSIX path of a Windows path in the calling thread's buffer, valid until
// this thread calls again (copy it before mapping a second path). A path that starts
// with \\.\pipe\ names a FIFO in the pipe directory; every backslash becomes a slash;
// nothing else changes (drive letters stay, relative paths stay relative).
// Null with the last error: 87 for a null path, 206 when the result does not fit the
// buffer (a path is never cut: a cut path names another file), 123 for a character
// beyond Unicode or a pipe name that is not one plain component.
const char* UnixFileName(const wchar_t* windowsPath);
// The same; isPipeName tells whether the path was a pipe name.
const char* UnixFileName(const wchar_t* windowsPath, bool* isPipeName);
// The same into a string of the caller's, for a path that must outlive the next
// mapping; false with the error.
bool CopyUnixFileName(const wchar_t* windowsPath, std::string* out);

// The wide Windows form (slashes become backslashes) of a UTF-8 POSIX path in the
// calling thread's buffer: at most 260 characters. Null with 87 (null or not UTF-8)
// or 206 (longer).
const wchar_t* WindowsFileName(const char* posixPath);

// The directory of the pipe FIFOs: $XDG_RUNTIME_DIR/kmpipe when that variable holds an
// absolute path, else /tmp/kmpipe-<effective uid>.
std::string NamedPipeDirectory();
// Replaces the pipe directory for this process (tests); call before any pipe is used.
void SetNamedPipeDirectory(const char* directory);
// Creates the pipe directory with mode 0700 when missing; true when it is a real
// directory (not a link) owned by the effective user and closed to everyone else.
// False with the last error 5 (or the mapped error of mkdir) otherwise.
bool EnsureNamedPipeDirectory();
