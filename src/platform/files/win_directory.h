// The Win32 directory search and file-system helpers: FindFirstFileW/FindNextFileW
// over a WFindFile, file information, path search, temporary names, directories,
// copying and free space. Paths are Windows paths mapped with UnixFileName.
#pragma once

#include "platform/files/win_file.h"
#include "platform/time/win_time.h"
#include "platform/system/win_types.h"

typedef struct _WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;

typedef struct _SHFILEINFOW {
    HANDLE hIcon;
    int iIcon;
    DWORD dwAttributes;
    WCHAR szDisplayName[MAX_PATH];
    WCHAR szTypeName[80];
} SHFILEINFOW;

typedef ULARGE_INTEGER* PULARGE_INTEGER;

#define SHGFI_DISPLAYNAME 0x200u
#define SHGFI_TYPENAME 0x400u

// The pattern's last component is matched ignoring case ("*" any run, "?" one
// character) against the entries of its directory (the current one when the pattern
// has no directory part), read once; results come in character-code order of their
// names. INVALID_HANDLE_VALUE with 87 (null argument), 3 (directory unreadable),
// 2 (no entry matches), 8 (no handle free). An entry's details come from stat, or from
// the entry itself when it is a dangling link.
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW findData);
// The next entry; 0 with 18 when there is none left, with the mapped error when the
// entry vanished (that entry is used up), with 6 for a handle that is not a search.
BOOL FindNextFileW(HANDLE search, LPWIN32_FIND_DATAW findData);
BOOL FindClose(HANDLE search);
// Fills the record from a POSIX path: creation time from the status change, no hidden
// bit, the name is the last component. 0 with 87 for a null argument, with the mapped
// error when stat fails (the record is then untouched).
BOOL fillFindData(const char* posixPath, WIN32_FIND_DATAW* findData);

// Display name (last component of the path) and type name ("File", "Directory",
// "Pipe"...). 0 with 87 for a null record or a record size other than sizeof(SHFILEINFOW).
DWORD_PTR SHGetFileInfoW(LPCWSTR path, DWORD attributes, SHFILEINFOW* info, UINT infoSize, UINT flags);
// With a path: path and file name joined and checked to exist; without: the name as
// given. The length copied, or 0 when it does not fit the buffer (untouched then).
// filePart points at the character after the last backslash.
DWORD SearchPathW(LPCWSTR path, LPCWSTR fileName, LPCWSTR extension, DWORD bufferLength, LPWSTR buffer,
                  LPWSTR* filePart);
// "/tmp" and 4, or 5 and nothing written when the buffer holds 4 characters or fewer.
DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer);
DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer);
// directory + "/" + up to three prefix characters + hex number + ".tmp" into the
// buffer of MAX_PATH characters. A non-zero unique number is used as given and no file
// is made; with 0 a new empty file is created under the first free number. Returns the
// number, or 0 with the last error (87 null argument, 206 too long, the creation's
// error, 80 when every number is taken).
UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefix, UINT unique, LPWSTR tempFileName);
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
// The new directory gets the template's permission bits (less the umask).
BOOL CreateDirectoryExW(LPCWSTR templateDirectory, LPCWSTR newDirectory, LPSECURITY_ATTRIBUTES security);
BOOL RemoveDirectoryW(LPCWSTR path);
// The current directory belongs to the whole browser process: refused, 0 with 50.
BOOL SetCurrentDirectoryW(LPCWSTR path);
// Copies a regular file into a temporary file beside the target and renames it over
// the target, so a failed copy leaves the old target as it was. 0 with 87 (null or
// empty name, source not a regular file), 2 (source missing), 80 (target exists and
// failIfExists), 5 (source unreadable or no temporary file), 39 or the write's error.
BOOL CopyFileW(LPCWSTR source, LPCWSTR target, BOOL failIfExists);
// statvfs of the path ("/" when null); each output may be null.
BOOL GetDiskFreeSpaceExW(LPCWSTR path, PULARGE_INTEGER freeBytesAvailable, PULARGE_INTEGER totalBytes,
                         PULARGE_INTEGER totalFreeBytes);
