// The emulated Win32 file functions: files opened by Windows paths become WFile
// objects behind HANDLEs; named pipes are FIFOs in a private per-user directory
// (see file_paths.h). Sizes and positions are 64-bit. Failures give the Win32 failure
// result and a last error, mostly mapped from errno (file_errors.h).
#pragma once

#include "platform/time/win_time.h"
#include "platform/system/win_types.h"

typedef struct _SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
// Accepted and ignored: every operation is synchronous.
typedef struct _OVERLAPPED* LPOVERLAPPED;
typedef LONG* PLONG;
typedef LARGE_INTEGER* PLARGE_INTEGER;

#define MAX_PATH 260

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#define FILE_READ_DATA 0x0001u
#define FILE_WRITE_DATA 0x0002u
#define FILE_APPEND_DATA 0x0004u
#define SYNCHRONIZE 0x00100000u

#define FILE_SHARE_READ 0x1u
#define FILE_SHARE_WRITE 0x2u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_ATTRIBUTE_READONLY 0x01u
#define FILE_ATTRIBUTE_HIDDEN 0x02u
#define FILE_ATTRIBUTE_DIRECTORY 0x10u
#define FILE_ATTRIBUTE_NORMAL 0x80u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u

// CreateFileW: a new HANDLE to the opened file, or INVALID_HANDLE_VALUE with the last
// error (2 missing, 183 CREATE_NEW on an existing file, 87 a bad disposition, 33 a
// shared lock refused, 206 a path too long, 4 no handle free). A pipe name opens the
// FIFO's writing end (waiting for the server's ConnectNamedPipe) and needs OPEN_EXISTING
// (else 12) and write access (else 5); a node there that is not the user's FIFO gives 5.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);
// The path is UTF-8 of at most 260 characters (longer: 206).
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);
// One read of at most count bytes (a file or either end of a pipe); 1 with the count
// (0 at the end of the data), or 0 with the error and a count of 0.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD countRead, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID data, DWORD count, LPDWORD countWritten, LPOVERLAPPED overlapped);
// The low 32 bits of the size (the high ones through sizeHigh); 0xFFFFFFFF is a
// failure only when the last error is not 0. The position is kept.
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
// With distanceHigh the distance is 64-bit and the new position's high part comes back
// through it; without it the low part is signed and a position at or beyond 4 GiB is
// refused with 87 (the position stays). Returns the new position's low part, or
// 0xFFFFFFFF with a non-zero last error.
DWORD SetFilePointer(HANDLE file, LONG distanceLow, PLONG distanceHigh, DWORD method);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method);
// Truncates or extends the file at the current position.
BOOL SetEndOfFile(HANDLE file);
BOOL FlushFileBuffers(HANDLE file);
// From the open descriptor: creation and last write from the modification time, last
// access from the access time, whole seconds. Each output may be null.
BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite);
// Creation is ignored; a null time keeps the file's own.
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite);
// 0x80 when the caller may write the path, else 0x01; plus 0x10 for a directory;
// INVALID_FILE_ATTRIBUTES with the error for a missing path.
DWORD GetFileAttributesW(LPCWSTR path);
// Changes nothing; 1 when the path exists.
BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes);
// rename(): an existing target is replaced.
BOOL MoveFileW(LPCWSTR from, LPCWSTR to);
BOOL DeleteFileW(LPCWSTR path);

// A FIFO for the pipe name \\.\pipe\<name> (other names: 123), created with mode 0600
// in the private pipe directory; an existing node is used only when it is a FIFO of the
// effective user (else 5). INVALID_HANDLE_VALUE with the error on failure. Everything
// but the name is ignored. A FIFO is one-way: the client writes, the server reads.
HANDLE CreateNamedPipeW(LPCWSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances, DWORD outBufferSize,
                        DWORD inBufferSize, DWORD defaultTimeOut, LPSECURITY_ATTRIBUTES security);
// Waits (without a bound, as Win32 does) until a client opens the pipe for writing and
// keeps the reading end. 1 when connected; 0 with the error when the open fails, with
// 535 when already connected, with 6 for a handle that is not a pipe.
BOOL ConnectNamedPipe(HANDLE pipe, LPOVERLAPPED overlapped);
// Closes the server's end; the handle stays for the next ConnectNamedPipe.
BOOL DisconnectNamedPipe(HANDLE pipe);
// Counts set to 0; when the pipe is connected and has data, total available 1 and 1;
// else 0.
BOOL PeekNamedPipe(HANDLE pipe, LPVOID buffer, DWORD bufferSize, LPDWORD bytesRead, LPDWORD totalAvailable,
                   LPDWORD bytesLeftThisMessage);
