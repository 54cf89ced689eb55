// The emulated Win32 registry: a tree of keys and typed values kept in memory, loaded
// from the user's registry file at start-up and written back in the background after
// every change (reg_dumper.h). The functions return a Win32 error code as their result
// and leave the last error alone.
//
// Lock order: the registry lock (the recursive mutex of gp_regHandles) is taken first by
// every function below and held to its end; inside it the lists' own locks, the handle
// table lock and the wait lock (SetEvent) may be taken, never the reverse.
#pragma once

#include "platform/errors/win_error_codes.h"
#include "platform/kernel/linked_value_list.h"
#include "platform/time/win_time.h"
#include "platform/system/win_types.h"

typedef struct HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef DWORD REGSAM;
typedef LONG LSTATUS;
typedef struct _SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7
#define REG_QWORD 11

#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2

#define REG_NOTIFY_CHANGE_NAME 1
#define REG_NOTIFY_CHANGE_ATTRIBUTES 2
#define REG_NOTIFY_CHANGE_LAST_SET 4
#define REG_NOTIFY_CHANGE_SECURITY 8

class RegDumper;
class RegKey;
struct RegHandle;

// The handle list; an HKEY is the index of its entry (the first handle is 2). Its
// recursive mutex is the registry lock.
extern LinkedValueList<RegHandle*>* gp_regHandles;
extern RegKey* gp_regRoot;
extern HKEY g_hRegRoot;
extern RegDumper* gp_regDumper;

// The five predefined keys, children of the hidden root, opened at start-up (3 to 7).
extern HKEY HKEY_CLASSES_ROOT;
extern HKEY HKEY_CURRENT_USER;
extern HKEY HKEY_LOCAL_MACHINE;
extern HKEY HKEY_USERS;
extern HKEY HKEY_CURRENT_CONFIG;

// Paths are relative to the key; "\" and "/" separate components, empty components are
// skipped, a component has at most 260 characters, names compare ignoring case.
// RegCreateKeyExW creates nothing when a key would stand deeper than RegKey::kMaxLevels
// (the root is level 1, the predefined keys level 2) and returns 1450, as Windows does
// for a key past its depth bound.
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM access,
                        LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
LSTATUS RegCloseKey(HKEY key);
// A null value name means "". With a data buffer that is too small: size set to the
// length needed, 234.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName);
// Only a key without subkeys, and never one of the predefined keys.
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
// nameLength counts characters with the terminator; when the name does not fit, 234
// and nameLength set to the characters needed including the terminator.
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved, LPWSTR keyClass,
                      LPDWORD classLength, LPFILETIME lastWriteTime);
LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved, LPDWORD type,
                      LPBYTE data, LPDWORD dataSize);
// One armed monitor per handle. Synchronous requests wait (outside the registry lock)
// until the change or the handle's close; one on a handle whose monitor is still armed
// returns at once.
LSTATUS RegNotifyChangeKeyValue(HKEY key, BOOL watchSubtree, DWORD filter, HANDLE event, BOOL asynchronous);

// Start-up and shut-down (reg_init.cpp). registry_staticInit loads the tree from the
// main file, else the backup, else starts empty, and starts the writer. Empty or null
// paths keep the registry in memory only.
void registry_staticInit(const wchar_t* mainPath, const wchar_t* backupPath);
// Stops the writer after a last write of any pending change; 1 when a writer was
// running, else 0.
int closeRegistry();
// Frees the whole registry after closeRegistry (tools and tests); registry_staticInit
// may then run again. Handles of the old registry become invalid.
void registry_staticFree();

// Used by the registry functions and the start-up (registry.cpp).
HKEY allocateRegHandle(RegKey* key);
