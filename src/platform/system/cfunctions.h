// CFunctions: the table of emulated Win32 functions through which shared code calls
// them by slot (85 slots, 46 filled; the unused slots stay null so the layout keeps
// its slot numbers). `cf` is the one instance, constant-initialised at load time.
#pragma once

#include "platform/system/computer_name.h"
#include "platform/time/win_time.h"
#include "platform/system/win_types.h"

// The Win32 structure types are only declared, as incomplete types: the slots take them by
// pointer, so their layouts are not needed here, and SHFILEINFOW likewise appears only as
// SHFILEINFOW*.
typedef struct _SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
typedef struct _WIN32_FIND_DATAW* LPWIN32_FIND_DATAW;
typedef struct _SHFILEINFOW SHFILEINFOW;
typedef struct _OVERLAPPED* LPOVERLAPPED;
// HKEY points to an incomplete struct and is never dereferenced here; PHKEY receives the keys that
// slots 27 and 28 open or create.
typedef struct HKEY__* HKEY;
typedef HKEY* PHKEY;
// REGSAM is the access mask and LSTATUS the status returned by the registry slots 27 to 36.
typedef DWORD REGSAM;
typedef LONG LSTATUS;
// The three outputs of slot 19.
typedef ULARGE_INTEGER* PULARGE_INTEGER;

// A slot's number is its position in the object: members are laid out in declaration order, one
// pointer each. A new function takes the place of one of the pUnused slots so that every other
// member keeps its number; the default member initialisers leave each slot null until the
// constructor sets it.
class CFunctions {
public:
    // Zero-fills the table and sets the filled slots; the argument is not used.
    constexpr explicit CFunctions(const char* unused);

    // The text of a last-error value with the code appended (ResolveError).
    wchar_t* ResolveError(DWORD code) const;

    // Static, so it takes no room in the object and sizeof counts only the pointer members: 44 for
    // slots 0 to 43 (two of them unused), the 37-element array for 44 to 80, and 4 for 81 to 84.
    static constexpr int kSlotCount = 85;

    /* 0 */ void (*OutputDebugStringW)(LPCWSTR text) = nullptr;
    /* 1 */ HANDLE (*CreateEventW)(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) = nullptr;
    /* 2 */ HANDLE (*OpenEventW)(DWORD access, BOOL inherit, LPCWSTR name) = nullptr;
    /* 3 */ HANDLE (*CreateFileW)(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition,
                                  DWORD flags, HANDLE templateFile) = nullptr;
    /* 4 */ DWORD (*GetFileAttributesW)(LPCWSTR path) = nullptr;
    /* 5 */ BOOL (*SetFileAttributesW)(LPCWSTR path, DWORD attributes) = nullptr;
    /* 6 */ BOOL (*MoveFileW)(LPCWSTR from, LPCWSTR to) = nullptr;
    /* 7 */ BOOL (*DeleteFileW)(LPCWSTR path) = nullptr;
    /* 8 */ BOOL (*CopyFileW)(LPCWSTR from, LPCWSTR to, BOOL failIfExists) = nullptr;
    /* 9 */ BOOL (*RemoveDirectoryW)(LPCWSTR path) = nullptr;
    /* 10 */ DWORD (*GetTempPathW)(DWORD size, LPWSTR buffer) = nullptr;
    /* 11 */ UINT (*GetTempFileNameW)(LPCWSTR directory, LPCWSTR prefix, UINT unique, LPWSTR out) = nullptr;
    /* 12 */ HANDLE (*FindFirstFileW)(LPCWSTR pattern, LPWIN32_FIND_DATAW data) = nullptr;
    /* 13 */ BOOL (*FindNextFileW)(HANDLE search, LPWIN32_FIND_DATAW data) = nullptr;
    /* 14 */ DWORD_PTR (*SHGetFileInfoW)(LPCWSTR path, DWORD attributes, SHFILEINFOW* info, UINT size,
                                         UINT flags) = nullptr;
    /* 15 */ DWORD (*SearchPathW)(LPCWSTR path, LPCWSTR file, LPCWSTR extension, DWORD size, LPWSTR buffer,
                                  LPWSTR* filePart) = nullptr;
    /* 16 */ BOOL (*CreateDirectoryExW)(LPCWSTR templateDirectory, LPCWSTR path, LPSECURITY_ATTRIBUTES) = nullptr;
    /* 17 */ BOOL (*CreateDirectoryW)(LPCWSTR path, LPSECURITY_ATTRIBUTES) = nullptr;
    /* 18 */ void* pUnused18 = nullptr;
    /* 19 */ BOOL (*GetDiskFreeSpaceExW)(LPCWSTR path, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                                         PULARGE_INTEGER totalFree) = nullptr;
    /* 20 */ BOOL (*SetCurrentDirectoryW)(LPCWSTR path) = nullptr;
    /* 21 */ HANDLE (*CreateMutexW)(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) = nullptr;
    /* 22 */ BOOL (*GetComputerNameW)(LPWSTR buffer, LPDWORD size) = nullptr;
    /* 23 */ BOOL (*GetComputerNameA)(LPSTR buffer, LPDWORD size) = nullptr;
    /* 24 */ BOOL (*GetComputerNameExW)(COMPUTER_NAME_FORMAT format, LPWSTR buffer, LPDWORD size) = nullptr;
    /* 25 */ BOOL (*GetComputerNameExA)(COMPUTER_NAME_FORMAT format, LPSTR buffer, LPDWORD size) = nullptr;
    /* 26 */ BOOL (*InternetGetConnectedState)(LPDWORD flags, DWORD reserved) = nullptr;
    /* 27 */ LSTATUS (*RegCreateKeyExW)(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                                       REGSAM access, LPSECURITY_ATTRIBUTES, PHKEY result,
                                       LPDWORD disposition) = nullptr;
    /* 28 */ LSTATUS (*RegOpenKeyExW)(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result) = nullptr;
    /* 29 */ LSTATUS (*RegDeleteKeyW)(HKEY key, LPCWSTR subKey) = nullptr;
    /* 30 */ LSTATUS (*RegEnumKeyExW)(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                                     LPWSTR keyClass, LPDWORD classLength, LPFILETIME lastWriteTime) = nullptr;
    /* 31 */ LSTATUS (*RegEnumValueW)(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                                     LPDWORD type, LPBYTE data, LPDWORD dataSize) = nullptr;
    /* 32 */ LSTATUS (*RegSetValueExW)(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                                      DWORD size) = nullptr;
    /* 33 */ LSTATUS (*RegQueryValueExW)(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                        LPDWORD size) = nullptr;
    /* 34 */ LSTATUS (*RegDeleteValueW)(HKEY key, LPCWSTR valueName) = nullptr;
    /* 35 */ LSTATUS (*RegNotifyChangeKeyValue)(HKEY key, BOOL watchSubtree, DWORD filter, HANDLE event,
                                               BOOL asynchronous) = nullptr;
    /* 36 */ LSTATUS (*RegCloseKey)(HKEY key) = nullptr;
    /* 37 */ int (*WideCharToMultiByte)(UINT codePage, DWORD flags, LPCWSTR wideText, int wideLength, LPSTR out,
                                       int outSize, LPCSTR defaultChar, LPBOOL usedDefault) = nullptr;
    /* 38 */ int (*MultiByteToWideChar)(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR wideOut,
                                       int wideOutSize) = nullptr;
    /* 39 */ wchar_t* (*lstrcpynW)(wchar_t* dst, const wchar_t* src, int n) = nullptr;
    /* 40 */ HANDLE (*OpenThread)(DWORD access, BOOL inherit, DWORD threadId) = nullptr;
    /* 41 */ void* pUnused41 = nullptr;
    /* 42 */ int (*GetTimeFormatW)(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR out,
                                   int outLength) = nullptr;
    /* 43 */ int (*GetDateFormatW)(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR format, LPWSTR out,
                                   int outLength) = nullptr;
    /* 44..80 */ void* pUnused44to80[37] = {};
    /* 81 */ HANDLE (*CreateNamedPipeW)(LPCWSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances,
                                        DWORD outBufferSize, DWORD inBufferSize, DWORD defaultTimeout,
                                        LPSECURITY_ATTRIBUTES) = nullptr;
    /* 82 */ BOOL (*PeekNamedPipe)(HANDLE pipe, LPVOID buffer, DWORD size, LPDWORD read, LPDWORD available,
                                   LPDWORD leftThisMessage) = nullptr;
    /* 83 */ BOOL (*ConnectNamedPipe)(HANDLE pipe, LPOVERLAPPED overlapped) = nullptr;
    /* 84 */ BOOL (*DisconnectNamedPipe)(HANDLE pipe) = nullptr;
};

// Fails the build when a member is added or removed without giving up the same number of unused
// slots, or when a function pointer is not pointer-sized, since either would move the later slots
// off their numbers.
static_assert(sizeof(CFunctions) == CFunctions::kSlotCount * sizeof(void*), "one pointer per slot");

// Defined in cfunctions.cpp with constinit, so code running in other static constructors already
// finds every filled slot set.
extern CFunctions cf;
