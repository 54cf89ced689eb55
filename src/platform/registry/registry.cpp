// The ten registry functions over the in-memory tree, and the handle list.
#include "platform/registry/registry.h"

#include <cstring>
#include <string>

#include "platform/kernel/handle_table.h"
#include "platform/registry/reg_dumper.h"
#include "platform/registry/reg_tree.h"
#include "platform/kernel/sync_objects.h"
#include "platform/kernel/wait_group.h"

LinkedValueList<RegHandle*>* gp_regHandles = nullptr;
// RegDeleteKeyW refuses any key whose parent is this root, so its direct children cannot be
// deleted.
RegKey* gp_regRoot = nullptr;
HKEY g_hRegRoot = nullptr;
RegDumper* gp_regDumper = nullptr;
HKEY HKEY_CLASSES_ROOT = nullptr;
HKEY HKEY_CURRENT_USER = nullptr;
HKEY HKEY_LOCAL_MACHINE = nullptr;
HKEY HKEY_USERS = nullptr;
HKEY HKEY_CURRENT_CONFIG = nullptr;

namespace {

// The component bound that both WalkPath and CheckCreatable enforce.
constexpr size_t kMaxComponent = 260;

// An HKEY is the handle list index cast to a pointer; IndexOf and KeyOf convert back and forth.
int IndexOf(HKEY key) { return static_cast<int>(reinterpret_cast<intptr_t>(key)); }

HKEY KeyOf(int index) { return reinterpret_cast<HKEY>(static_cast<intptr_t>(index)); }

// The handle's entry, or null for anything that is not a live handle.
RegHandle* LookUp(HKEY key)
{
    intptr_t raw = reinterpret_cast<intptr_t>(key);
    // Values below 2 or above INT32_MAX are rejected before the cast to int. So null, 1 and
    // pointer-sized values that would truncate cannot alias an entry.
    if (!gp_regHandles || raw < 2 || raw > INT32_MAX)
        return nullptr;
    return gp_regHandles->value(static_cast<int>(raw));
}

bool IsPermanent(HKEY key)
{
    // The six handles that RegCloseKey never closes.
    return key == g_hRegRoot || key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE ||
           key == HKEY_USERS || key == HKEY_CURRENT_CONFIG;
}

void WakeWriter()
{
    // With no writer there is nothing to wake.
    if (gp_regDumper)
        gp_regDumper->registryChanged();
}

// Holds the registry lock when the registry exists.
class RegistryLock {
public:
    RegistryLock()
    {
        // With no handle list nothing is locked and the destructor does nothing; LookUp then fails
        // every call.
        if (gp_regHandles)
            gp_regHandles->Lock();
        m_pList = gp_regHandles;
    }
    ~RegistryLock()
    {
        if (m_pList)
            m_pList->Unlock();
    }
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;

private:
    LinkedValueList<RegHandle*>* m_pList;
};

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Before the first key of a path is created: whether the rest of the path (from the
// component below the existing key at parentLevel) can be created as a whole, so that a
// refused path leaves no keys behind. 161 for a component over 260 characters, 1450
// when the deepest key would pass the depth bound.
LSTATUS CheckCreatable(const wchar_t* rest, int parentLevel)
{
    // Counted as long long so that adding parentLevel cannot overflow. Empty components are not
    // counted: for "a\\b//c" the count is 3, so from a parent at level 2 the deepest key stands at
    // level 5.
    long long components = 0;
    size_t length = 0;
    for (const wchar_t* p = rest;; ++p) {
        if (*p && !IsSeparator(*p)) {
            if (++length > kMaxComponent)
                return ERROR_BAD_PATHNAME;
            continue;
        }
        if (length)
            ++components;
        length = 0;
        if (!*p)
            break;
    }
    // E.g. a parent at level 511 with 2 components to create reaches level 513, which is over 512,
    // so the path is refused.
    return parentLevel + components > RegKey::kMaxLevels ? ERROR_NO_SYSTEM_RESOURCES : ERROR_SUCCESS;
}

// Walks the path from the key. With create set, missing components are created (the
// parent is marked changed and the writer woken) and *created records it. The key a
// walk starts from counts as walked: a deleted one gives 1018, so nothing can be hung
// below a key that is about to be freed.
LSTATUS WalkPath(RegKey* start, const wchar_t* path, bool create, RegKey** found, bool* created)
{
    if (start->isDeleted())
        return ERROR_KEY_DELETED;
    RegKey* current = start;
    std::wstring component;
    bool checked = false;  // the rest of the path was found creatable
    // The loop also handles the terminating NUL, which flushes the last component.
    for (const wchar_t* p = path;; ++p) {
        wchar_t c = *p;
        if (c != 0 && !IsSeparator(c)) {
            // Fails on a component's 261st character, before any lookup of it; this holds for
            // opening as well as creating.
            if (component.size() >= kMaxComponent)
                return ERROR_BAD_PATHNAME;
            component += c;
            continue;
        }
        if (!component.empty()) {
            RegKey* next = current->findKey(component.c_str());
            if (!next) {
                if (!create)
                    return ERROR_FILE_NOT_FOUND;
                if (!checked) {
                    // p minus the component's size points at the start of the first missing
                    // component. So one check covers it and every component after it, and all of
                    // those are missing too because a new key has no children.
                    LSTATUS status = CheckCreatable(p - component.size(), current->getLevel());
                    if (status != ERROR_SUCCESS)
                        return status;
                    checked = true;
                }
                next = new RegKey(component.c_str());
                // The name was just not found, so this cannot be a duplicate. addKey's reference
                // is the parent's.
                current->addKey(next);
                current->changed(REG_NOTIFY_CHANGE_NAME, 0);
                WakeWriter();
                if (created)
                    *created = true;
            } else if (next->isDeleted()) {
                return ERROR_KEY_DELETED;
            }
            current = next;
            component.clear();
        }
        if (c == 0)
            break;
    }
    *found = current;
    return ERROR_SUCCESS;
}

// Frees a deleted key that no handle refers to any more.
void ReleaseKey(RegKey* key)
{
    // Freed only when it is both deleted and unreferenced. The count includes the parent's list,
    // so a live key is never freed here.
    if (key->release() == 0 && key->isDeleted()) {
        if (RegKey* parent = key->getParent())
            parent->removeKey(key);
        delete key;
    }
}

// An enumerated name into the caller's buffer of *nameLength characters: the length
// without the terminator, or ERROR_MORE_DATA with the room it needs.
LSTATUS CopyName(const wchar_t* source, LPWSTR name, LPDWORD nameLength)
{
    const DWORD length = static_cast<DWORD>(std::wcslen(source));
    // E.g. with *nameLength 5, "abcd" (4) fits and *nameLength becomes 4. "abcde" (5) does not
    // fit: *nameLength becomes 6 and the result is ERROR_MORE_DATA.
    if (length >= *nameLength) {
        *nameLength = length + 1;
        return ERROR_MORE_DATA;
    }
    std::memcpy(name, source, length * sizeof(wchar_t));
    name[length] = 0;
    *nameLength = length;
    return ERROR_SUCCESS;
}

LSTATUS QueryValue(const RegValue* value, LPDWORD type, LPBYTE data, LPDWORD size)
{
    // Refused before anything is written.
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    if (type)
        *type = value->getType();
    if (data) {
        // Too small: nothing is copied and only the needed size is reported; *type is already set.
        if (*size < value->getLength()) {
            *size = value->getLength();
            return ERROR_MORE_DATA;
        }
        if (value->getLength())
            std::memcpy(data, value->getData(), value->getLength());
    }
    // With data null this is a size query: *size gets the length and the result is success.
    if (size)
        *size = value->getLength();
    return ERROR_SUCCESS;
}

// The handle's key, or the error for a bad handle or a deleted key.
LSTATUS LiveKey(HKEY key, RegKey** out)
{
    // Used by the functions that act on the handle's own key. The path functions use LookUp and
    // leave the deleted check to WalkPath.
    RegHandle* handle = LookUp(key);
    if (!handle)
        return ERROR_INVALID_HANDLE;
    if (handle->key->isDeleted())
        return ERROR_KEY_DELETED;
    *out = handle->key;
    return ERROR_SUCCESS;
}

}  // namespace

HKEY allocateRegHandle(RegKey* key)
{
    // Each handle holds one reference on its key, given back through ReleaseKey in RegCloseKey.
    // The index append returns becomes the HKEY.
    RegHandle* handle = new RegHandle{key, nullptr};
    key->addRef();
    return KeyOf(gp_regHandles->append(handle));
}

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM, PHKEY result)
{
    RegistryLock lock;
    RegHandle* handle = LookUp(key);
    if (!handle)
        return ERROR_INVALID_HANDLE;
    if (!subKey || !result)
        return ERROR_INVALID_PARAMETER;
    RegKey* found = nullptr;
    // Nothing is created; an empty path gives a second handle on the same key.
    LSTATUS status = WalkPath(handle->key, subKey, false, &found, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    *result = allocateRegHandle(found);
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY result,
                        LPDWORD disposition)
{
    RegistryLock lock;
    RegHandle* handle = LookUp(key);
    if (!handle)
        return ERROR_INVALID_HANDLE;
    if (!subKey || !result)
        return ERROR_INVALID_PARAMETER;
    RegKey* found = nullptr;
    bool created = false;
    // created is set only when at least one component had to be made.
    LSTATUS status = WalkPath(handle->key, subKey, true, &found, &created);
    if (status != ERROR_SUCCESS)
        return status;
    *result = allocateRegHandle(found);
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key)
{
    RegistryLock lock;
    RegHandle* handle = LookUp(key);
    if (!handle)
        return ERROR_INVALID_HANDLE;
    if (IsPermanent(key))
        return ERROR_SUCCESS;  // shared by every caller: closing one must not break the others
    // Removed from the list first, so the HKEY no longer resolves.
    gp_regHandles->remove(IndexOf(key));
    if (handle->monitor) {
        // Signals the event unless it already fired, which wakes a synchronous waiter in
        // RegNotifyChangeKeyValue.
        handle->monitor->close();
        delete handle->monitor;
    }
    // Gives back the handle's reference; a deleted key is freed here when this was its last one.
    ReleaseKey(handle->key);
    delete handle;
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size)
{
    RegistryLock lock;
    RegKey* regKey = nullptr;
    LSTATUS status = LiveKey(key, &regKey);
    if (status != ERROR_SUCCESS)
        return status;
    // A null name looks up the "" value.
    const RegValue* value = regKey->findValue(valueName ? valueName : L"");
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    return QueryValue(value, type, data, size);
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    RegistryLock lock;
    RegKey* regKey = nullptr;
    LSTATUS status = LiveKey(key, &regKey);
    if (status != ERROR_SUCCESS)
        return status;
    const wchar_t* name = valueName ? valueName : L"";
    RegValue* value = regKey->findValue(name);
    bool isNew = value == nullptr;
    // A new value is attached only after setValue accepted the data, so a refused type leaves no
    // empty value behind. An existing value is left as it was on failure.
    if (isNew)
        value = new RegValue(name);
    status = value->setValue(type, data, size);
    if (status != ERROR_SUCCESS) {
        if (isNew)
            delete value;
        return status;
    }
    if (isNew)
        regKey->addValue(value);
    // Monitors of this key and, when watching the subtree, its ancestors' see the change.
    regKey->changed(REG_NOTIFY_CHANGE_LAST_SET, 0);
    WakeWriter();
    return ERROR_SUCCESS;
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName)
{
    RegistryLock lock;
    RegKey* regKey = nullptr;
    LSTATUS status = LiveKey(key, &regKey);
    if (status != ERROR_SUCCESS)
        return status;
    // A null or empty name gives ERROR_FILE_NOT_FOUND without a lookup.
    RegValue* value = valueName && *valueName ? regKey->findValue(valueName) : nullptr;
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    regKey->removeValue(value);
    delete value;
    regKey->changed(REG_NOTIFY_CHANGE_LAST_SET, 0);
    WakeWriter();
    return ERROR_SUCCESS;
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey)
{
    RegistryLock lock;
    RegHandle* handle = LookUp(key);
    if (!handle)
        return ERROR_INVALID_HANDLE;
    if (!subKey)
        return ERROR_INVALID_PARAMETER;
    RegKey* target = nullptr;
    // An empty subKey targets the handle's own key.
    LSTATUS status = WalkPath(handle->key, subKey, false, &target, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    // hasSubkeys counts deleted subkeys still held by handles, so those also block deletion.
    if (target->hasSubkeys())
        return ERROR_KEY_HAS_CHILDREN;
    RegKey* parent = target->getParent();
    // The hidden root has no parent, and a key whose parent is gp_regRoot is one of the predefined
    // keys.
    if (!parent || parent == gp_regRoot)
        return ERROR_ACCESS_DENIED;
    // Marked first, so enumeration skips the key and WalkPath refuses it from now on. Then the
    // parent is notified and the key's monitors are signalled. Last, the parent's reference is
    // dropped: the key is freed now if no handle is open, else at its last RegCloseKey.
    target->setDeleted();
    parent->changed(REG_NOTIFY_CHANGE_NAME, 0);
    target->closeMonitors();
    ReleaseKey(target);  // the parent's reference
    WakeWriter();
    return ERROR_SUCCESS;
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD, LPWSTR, LPDWORD,
                      LPFILETIME lastWriteTime)
{
    RegistryLock lock;
    RegKey* regKey = nullptr;
    LSTATUS status = LiveKey(key, &regKey);
    if (status != ERROR_SUCCESS)
        return status;
    if (!name || !nameLength)
        return ERROR_INVALID_PARAMETER;
    // Deleted subkeys are skipped, and stepping through indices in order costs constant time each.
    const RegKey* subkey = regKey->liveKeyAt(index);
    if (!subkey)
        return ERROR_NO_MORE_ITEMS;
    status = CopyName(subkey->getName(), name, nameLength);
    if (status != ERROR_SUCCESS)
        return status;
    if (lastWriteTime)
        *lastWriteTime = subkey->getStamp();
    return ERROR_SUCCESS;
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize)
{
    RegistryLock lock;
    RegKey* regKey = nullptr;
    LSTATUS status = LiveKey(key, &regKey);
    if (status != ERROR_SUCCESS)
        return status;
    if (!name || !nameLength)
        return ERROR_INVALID_PARAMETER;
    const RegValue* value = regKey->valueAt(index);
    if (!value)
        return ERROR_NO_MORE_ITEMS;
    status = CopyName(value->getName(), name, nameLength);
    if (status != ERROR_SUCCESS)
        return status;
    // The name is already copied when the data check fails, so ERROR_MORE_DATA may come with the
    // name written.
    return QueryValue(value, type, data, dataSize);
}

LSTATUS RegNotifyChangeKeyValue(HKEY key, BOOL watchSubtree, DWORD filter, HANDLE event, BOOL asynchronous)
{
    // Created only for a synchronous request, and waited on after the lock is released.
    HANDLE ownEvent = nullptr;
    {
        RegistryLock lock;
        RegHandle* handle = LookUp(key);
        if (!handle)
            return ERROR_INVALID_HANDLE;
        if (handle->key->isDeleted())
            return ERROR_KEY_DELETED;
        // The armed monitor keeps its own event and filter; the ones passed now are ignored.
        if (handle->monitor && !handle->monitor->hasFired())
            return ERROR_SUCCESS;  // the armed monitor stays; nothing new to wait for
        if (!asynchronous) {
            // Manual-reset and not signalled at first.
            ownEvent = CreateEventW(nullptr, 1, 0, nullptr);
            if (!ownEvent)
                return 8;  // not enough memory (no handle left)
            event = ownEvent;
        }
        // Here the old monitor has fired, so closing it does not signal its event again.
        if (handle->monitor) {
            handle->monitor->close();
            delete handle->monitor;
        }
        // Owned by the handle and listed in the key, which offers it each change.
        handle->monitor = new RegMonitor(handle->key, event, filter, watchSubtree);
        handle->key->addMonitor(handle->monitor);
    }
    if (ownEvent) {
        // The lock was released at the block's end, so other threads can make the change that
        // fires this event.
        WaitForSingleObject(ownEvent, INFINITE);
        CloseHandle(ownEvent);
    }
    return ERROR_SUCCESS;
}
