// The registry calls of the settings tree: through the tree's CRegCallback when it has
// one, else through the function table. A missing function gives 120.
#pragma once

#include "base/settings/reg_callback.h"
#include "platform/system/cfunctions.h"

namespace setting_registry {

constexpr LSTATUS kNotImplemented = 120;
// The access with which the tree opens a key to read it (KEY_READ).
constexpr REGSAM kReadAccess = 0x20019;

// Whether the key is HKEY_LOCAL_MACHINE (the only root watched for changes).
bool IsLocalMachine(HKEY key);

LSTATUS Notify(CRegCallback* callback, HKEY key, BOOL watchSubtree, DWORD filter, HANDLE event, BOOL asynchronous);
bool CanNotify(CRegCallback* callback);
LSTATUS Close(CRegCallback* callback, HKEY key);
LSTATUS Open(CRegCallback* callback, HKEY key, LPCWSTR subKey, REGSAM access, PHKEY result);
LSTATUS DeleteValue(CRegCallback* callback, HKEY key, LPCWSTR valueName);
LSTATUS DeleteKey(CRegCallback* callback, HKEY key, LPCWSTR subKey);
LSTATUS Create(CRegCallback* callback, HKEY key, LPCWSTR subKey, REGSAM access, PHKEY result);
LSTATUS EnumKey(CRegCallback* callback, HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength);
LSTATUS EnumValue(CRegCallback* callback, HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD type);
LSTATUS Query(CRegCallback* callback, HKEY key, LPCWSTR valueName, LPDWORD type, LPBYTE data, LPDWORD size);
LSTATUS SetValue(CRegCallback* callback, HKEY key, LPCWSTR valueName, DWORD type, const BYTE* data, DWORD size);

}  // namespace setting_registry
