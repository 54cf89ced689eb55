/*
 * Fills the cf table at compile time with the emulation's versions of the Win32 functions and
 * exposes the error-text lookup as a member. Each filled slot holds the address of the global
 * function of the same name, except InternetGetConnectedState, which goes through a two-argument
 * wrapper so its signature matches the slot.
 */
#include "platform/system/cfunctions.h"

#include "platform/text/code_page.h"
#include "platform/system/debug_output.h"
#include "platform/errors/error_text.h"
#include "platform/net/net_interfaces.h"
#include "platform/registry/registry.h"
#include "platform/text/string_compare.h"
#include "platform/kernel/sync_objects.h"
#include "platform/files/win_directory.h"
#include "platform/files/win_file.h"
#include "platform/kernel/wthread.h"

namespace {

// InternetGetConnectedState has a default argument; the slot takes both.
BOOL ConnectedState(LPDWORD flags, DWORD reserved)
{
    return ::InternetGetConnectedState(flags, reserved);
}

}  // namespace

// The :: on each initialiser names the global function; without it the name would refer to the
// member slot itself. Every initialiser is a function address, a constant expression, which
// constinit on cf requires.
constexpr CFunctions::CFunctions(const char*)
    : OutputDebugStringW(::OutputDebugStringW),
      CreateEventW(::CreateEventW),
      OpenEventW(::OpenEventW),
      CreateFileW(::CreateFileW),
      GetFileAttributesW(::GetFileAttributesW),
      SetFileAttributesW(::SetFileAttributesW),
      MoveFileW(::MoveFileW),
      DeleteFileW(::DeleteFileW),
      CopyFileW(::CopyFileW),
      RemoveDirectoryW(::RemoveDirectoryW),
      GetTempPathW(::GetTempPathW),
      GetTempFileNameW(::GetTempFileNameW),
      FindFirstFileW(::FindFirstFileW),
      FindNextFileW(::FindNextFileW),
      SHGetFileInfoW(::SHGetFileInfoW),
      SearchPathW(::SearchPathW),
      CreateDirectoryExW(::CreateDirectoryExW),
      CreateDirectoryW(::CreateDirectoryW),
      GetDiskFreeSpaceExW(::GetDiskFreeSpaceExW),
      SetCurrentDirectoryW(::SetCurrentDirectoryW),
      CreateMutexW(::CreateMutexW),
      GetComputerNameW(::GetComputerNameW),
      GetComputerNameA(::GetComputerNameA),
      GetComputerNameExW(::GetComputerNameExW),
      GetComputerNameExA(::GetComputerNameExA),
      InternetGetConnectedState(ConnectedState),
      RegCreateKeyExW(::RegCreateKeyExW),
      RegOpenKeyExW(::RegOpenKeyExW),
      RegDeleteKeyW(::RegDeleteKeyW),
      RegEnumKeyExW(::RegEnumKeyExW),
      RegEnumValueW(::RegEnumValueW),
      RegSetValueExW(::RegSetValueExW),
      RegQueryValueExW(::RegQueryValueExW),
      RegDeleteValueW(::RegDeleteValueW),
      RegNotifyChangeKeyValue(::RegNotifyChangeKeyValue),
      RegCloseKey(::RegCloseKey),
      WideCharToMultiByte(::WideCharToMultiByte),
      MultiByteToWideChar(::MultiByteToWideChar),
      lstrcpynW(::lstrcpynW),
      OpenThread(::OpenThread),
      GetTimeFormatW(::GetTimeFormatW),
      GetDateFormatW(::GetDateFormatW),
      CreateNamedPipeW(::CreateNamedPipeW),
      PeekNamedPipe(::PeekNamedPipe),
      ConnectNamedPipe(::ConnectNamedPipe),
      DisconnectNamedPipe(::DisconnectNamedPipe)
{
}

wchar_t* CFunctions::ResolveError(DWORD code) const
{
    // The :: is needed because this member hides the global function it forwards to.
    return ::ResolveError(code);
}

// Constant initialisation: the table is ready before any static constructor runs.
constinit CFunctions cf(nullptr);
