// The in-memory registry tree: keys (RegKey) holding named, typed values (RegValue) and
// subkeys, the armed change notifications (RegMonitor) and the object behind a registry
// handle (RegHandle). Everything here is used under the registry lock (see registry.h).
#pragma once

#include <string>

#include "platform/kernel/linked_value_list.h"
#include "platform/registry/reg_name_index.h"
#include "platform/time/win_time.h"
#include "platform/system/win_types.h"

class RegKey;

class RegValue {
public:
    static constexpr DWORD kInlineSize = 100;

    explicit RegValue(const wchar_t* name) : m_name(name ? name : L"") {}
    ~RegValue();
    RegValue(const RegValue&) = delete;
    RegValue& operator=(const RegValue&) = delete;

    const wchar_t* getName() const { return m_name.c_str(); }
    // 0 while no data were ever accepted.
    DWORD getType() const { return m_dwType; }
    DWORD getLength() const { return m_dwLength; }
    const BYTE* getData() const { return m_pbData ? m_pbData : m_inline; }
    bool isInline() const { return m_pbData == nullptr; }

    // Checks the data against the type; 87 (nothing changed) when they do not fit it,
    // else stores a copy and returns 0.
    LONG setValue(DWORD type, const BYTE* data, DWORD length);

private:
    std::wstring m_name;
    DWORD m_dwType = 0;
    DWORD m_dwLength = 0;
    BYTE* m_pbData = nullptr;  // data longer than kInlineSize
    BYTE m_inline[kInlineSize] = {};
};

// One armed change notification of a handle.
class RegMonitor {
public:
    RegMonitor(RegKey* key, HANDLE event, DWORD filter, BOOL watchSubtree)
        : m_pKey(key), m_hEvent(event), m_dwFilter(filter), m_bWatchSubtree(watchSubtree)
    {
    }

    // Offers a change; true when the monitor has fired (now or before).
    bool event(DWORD filter, int fromSubkey);
    // Signals the event unless it fired already, and disarms the monitor.
    void close();
    bool hasFired() const { return m_bFired; }

    int m_nListIndex = -1;  // entry in the key's monitor list while armed

private:
    RegKey* m_pKey;
    HANDLE m_hEvent;
    DWORD m_dwFilter;
    BOOL m_bWatchSubtree;
    bool m_bFired = false;
};

class RegKey {
public:
    // The deepest a key may stand, the root counting as level 1 (the Windows registry's
    // own bound): the file of a tree within it always stays loadable.
    static constexpr int kMaxLevels = 512;

    // Stamped now.
    explicit RegKey(const wchar_t* name);
    RegKey(const wchar_t* name, const FILETIME& stamp);
    // Frees the values, the monitors and the whole subtree (without recursion, so a
    // deep tree from a damaged file cannot exhaust the stack).
    ~RegKey();
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    const wchar_t* getName() const { return m_name.c_str(); }
    RegKey* getParent() const { return m_pParent; }
    const FILETIME& getStamp() const { return m_tstamp; }
    // 1 for a key without parent, else one more than its parent's.
    int getLevel() const { return m_nLevel; }

    // Subkeys, deleted ones included; names compare ignoring case. Constant time.
    RegKey* findKey(const wchar_t* name) const;
    RegValue* findValue(const wchar_t* name) const;
    // 0 for a name already present (the list is unchanged); else attaches the child,
    // sets its parent, raises its reference count and returns 1.
    int addKey(RegKey* key);
    int addValue(RegValue* value);
    // Detach without freeing.
    void removeKey(RegKey* key);
    void removeValue(RegValue* value);

    // Subkeys not deleted and values, in insertion order; null past the end. Asking for
    // the index after the last one asked (an enumeration) takes constant time.
    RegKey* liveKeyAt(DWORD index) const;
    RegValue* valueAt(DWORD index) const;
    bool hasSubkeys() const { return m_subkeys.count() > 0; }

    // A change here (fromSubkey 0: the key is stamped now) or below; offered to the
    // monitors, fired ones are disarmed, and passed up to the parent.
    void changed(DWORD filter, int fromSubkey);
    void addMonitor(RegMonitor* monitor);
    void removeMonitor(RegMonitor* monitor);
    // Signals and disarms every monitor (they stay owned by their handles).
    void closeMonitors();

    void setDeleted();
    bool isDeleted() const { return m_bDeleted; }
    void addRef() { ++m_nRefCount; }
    // Returns the count left.
    int release() { return --m_nRefCount; }

    const LinkedValueList<RegValue*>& values() const { return m_values; }
    const LinkedValueList<RegKey*>& subkeys() const { return m_subkeys; }

private:
    // Where the last enumeration step stood: position among the entries it counts and
    // the list entry there; entry -1 when a removal may have shifted the positions.
    struct Cursor {
        DWORD position = 0;
        int entry = -1;
    };

    RegKey* m_pParent = nullptr;
    std::wstring m_name;
    LinkedValueList<RegValue*> m_values{10};
    LinkedValueList<RegKey*> m_subkeys{10};
    LinkedValueList<RegMonitor*> m_monitors{10};
    RegNameIndex<RegValue> m_valueIndex;
    RegNameIndex<RegKey> m_subkeyIndex;
    mutable Cursor m_valueCursor;
    mutable Cursor m_subkeyCursor;  // counts the subkeys that are not deleted
    bool m_bDeleted = false;
    int m_nRefCount = 0;  // the parent's list plus one per open handle
    int m_nLevel = 1;
    FILETIME m_tstamp;
};

// The object behind a registry handle.
struct RegHandle {
    RegKey* key;
    RegMonitor* monitor;  // null until RegNotifyChangeKeyValue
};
