/*
 * Routes each registry call made by the settings tree to the given CRegCallback when there is one,
 * else to the matching function in cf when that is set, and returns kNotImplemented when neither
 * exists. Argument slots the tree never uses are filled here with zero reserved and option words
 * and null class, security, disposition, timestamp and data pointers, so callers pass only what
 * they need. The choice is made on each call, so a tree built with a callback never touches cf.
 */
#include "base/settings/setting_registry.h"

#include "platform/registry/registry.h"

namespace setting_registry {

bool IsLocalMachine(HKEY key)
{
    // A null key never counts as HKEY_LOCAL_MACHINE.
    return key != nullptr && key == HKEY_LOCAL_MACHINE;
}

bool CanNotify(CRegCallback* callback)
{
    // True whenever a callback exists, whether or not its notification later succeeds; without a
    // callback, true only when cf has the function.
    return callback || cf.RegNotifyChangeKeyValue;
}

LSTATUS Notify(CRegCallback* callback, HKEY key, BOOL watchSubtree, DWORD filter, HANDLE event, BOOL asynchronous)
{
    if (callback)
        return callback->RegNotifyChangeKeyValue(key, watchSubtree, filter, event, asynchronous);
    return cf.RegNotifyChangeKeyValue ? cf.RegNotifyChangeKeyValue(key, watchSubtree, filter, event, asynchronous)
                                      : kNotImplemented;
}

LSTATUS Close(CRegCallback* callback, HKEY key)
{
    if (callback)
        return callback->RegCloseKey(key);
    return cf.RegCloseKey ? cf.RegCloseKey(key) : kNotImplemented;
}

LSTATUS Open(CRegCallback* callback, HKEY key, LPCWSTR subKey, REGSAM access, PHKEY result)
{
    if (callback)
        return callback->RegOpenKeyExW(key, subKey, 0, access, result);
    return cf.RegOpenKeyExW ? cf.RegOpenKeyExW(key, subKey, 0, access, result) : kNotImplemented;
}

LSTATUS DeleteValue(CRegCallback* callback, HKEY key, LPCWSTR valueName)
{
    if (callback)
        return callback->RegDeleteValueW(key, valueName);
    return cf.RegDeleteValueW ? cf.RegDeleteValueW(key, valueName) : kNotImplemented;
}

LSTATUS DeleteKey(CRegCallback* callback, HKEY key, LPCWSTR subKey)
{
    if (callback)
        return callback->RegDeleteKeyW(key, subKey);
    return cf.RegDeleteKeyW ? cf.RegDeleteKeyW(key, subKey) : kNotImplemented;
}

// No disposition is requested, so callers cannot tell a new key from an existing one.
LSTATUS Create(CRegCallback* callback, HKEY key, LPCWSTR subKey, REGSAM access, PHKEY result)
{
    if (callback)
        return callback->RegCreateKeyExW(key, subKey, 0, nullptr, 0, access, nullptr, result, nullptr);
    return cf.RegCreateKeyExW ? cf.RegCreateKeyExW(key, subKey, 0, nullptr, 0, access, nullptr, result, nullptr)
                              : kNotImplemented;
}

// Class and last-write time are not requested; only the subkey names come back.
LSTATUS EnumKey(CRegCallback* callback, HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength)
{
    if (callback)
        return callback->RegEnumKeyExW(key, index, name, nameLength, nullptr, nullptr, nullptr, nullptr);
    return cf.RegEnumKeyExW ? cf.RegEnumKeyExW(key, index, name, nameLength, nullptr, nullptr, nullptr, nullptr)
                            : kNotImplemented;
}

// Data and size are passed as null, so enumeration yields names and types only; values are read
// with Query.
LSTATUS EnumValue(CRegCallback* callback, HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD type)
{
    if (callback)
        return callback->RegEnumValueW(key, index, name, nameLength, nullptr, type, nullptr, nullptr);
    return cf.RegEnumValueW ? cf.RegEnumValueW(key, index, name, nameLength, nullptr, type, nullptr, nullptr)
                            : kNotImplemented;
}

LSTATUS Query(CRegCallback* callback, HKEY key, LPCWSTR valueName, LPDWORD type, LPBYTE data, LPDWORD size)
{
    if (callback)
        return callback->RegQueryValueExW(key, valueName, nullptr, type, data, size);
    return cf.RegQueryValueExW ? cf.RegQueryValueExW(key, valueName, nullptr, type, data, size) : kNotImplemented;
}

LSTATUS SetValue(CRegCallback* callback, HKEY key, LPCWSTR valueName, DWORD type, const BYTE* data, DWORD size)
{
    if (callback)
        return callback->RegSetValueExW(key, valueName, 0, type, data, size);
    return cf.RegSetValueExW ? cf.RegSetValueExW(key, valueName, 0, type, data, size) : kNotImplemented;
}

}  // namespace setting_registry
