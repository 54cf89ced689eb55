// CMapStrPtr: a locked hash map from wide-string keys to pointers (the handle table's
// named objects), and CMapStrStr, the same with wide-string values owned by the map
// (the XML parser's attributes). 1024 buckets of singly-linked items, new items at the
// head; keys compare and hash case-insensitively unless the map is case-sensitive.
#pragma once

#include "platform/locks/cmutex.h"
#include "platform/system/win_types.h"

// One entry: the map's own copy of the key, wiped when the item is destroyed.
struct CMapItem {
    wchar_t* key;
    void* value;
    CMapItem* pNext;
};

// A snapshot of the items, taken under the lock by Next(nullptr).
struct CMapEnum;

class CMapStrPtr {
public:
    static constexpr DWORD kBucketCount = 1024;

    explicit CMapStrPtr(int caseSensitive);
    // Shares the caller's lock, which must be recursive and outlive the map.
    CMapStrPtr(int caseSensitive, CMutex* lock);
    virtual ~CMapStrPtr();
    CMapStrPtr(const CMapStrPtr&) = delete;
    CMapStrPtr& operator=(const CMapStrPtr&) = delete;

    DWORD Hash(const wchar_t* key) const;
    void* Get(const wchar_t* key) const;
    // Null key: nothing, null. Existing key: the new value, the old one returned.
    // New key: a new item, null returned.
    void* Set(const wchar_t* key, void* value);
    // Removes the first matching item and returns its value; null when absent.
    void* Del(const wchar_t* key);
    // Removes the first item with this key and this value: 1 when one was removed.
    int DelChecked(const wchar_t* key, const void* value);
    bool Has(const wchar_t* key) const;
    int Count() const;

    // Null starts an enumeration (null when the map is empty); otherwise advances, and
    // past the last item frees the enumerator and returns null. Items must not be removed
    // by others meanwhile; removing the current item is allowed.
    CMapEnum* Next(CMapEnum* enumerator) const;
    const wchar_t* GetKey(const CMapEnum* enumerator) const;
    void* GetValue(const CMapEnum* enumerator) const;

protected:
    void Init(int caseSensitive, CMutex* lock);
    const CMutex* Lock() const { return m_pLock; }

private:
    CMapItem** FindLocked(const wchar_t* key, DWORD* bucket) const;
    static void DestroyItem(CMapItem* item);

    // The map's lock, or the owner's shared one; recursive, taken for every operation.
    CMutex* m_pLock;
    bool m_bOwnsLock;
    CMapItem** m_ppBuckets;
    int nItems;
    int m_bCaseSensitive;
};

class CMapStrStr : private CMapStrPtr {
public:
    explicit CMapStrStr(int caseSensitive, CMutex* lock = nullptr);
    ~CMapStrStr() override;

    // Stores a copy of text; the replaced value is wiped and freed.
    void Set(const wchar_t* key, const wchar_t* text);
    // The stored text (owned by the map), or null.
    const wchar_t* Get(const wchar_t* key) const;
    // Set only when the key is absent.
    void SetNoOverwrite(const wchar_t* key, const wchar_t* text);
    void Del(const wchar_t* key);
    void Clear();

    using CMapStrPtr::Count;
    using CMapStrPtr::Has;
    using CMapStrPtr::GetKey;
    using CMapStrPtr::Next;
    const wchar_t* GetValue(const CMapEnum* enumerator) const
    {
        return static_cast<const wchar_t*>(CMapStrPtr::GetValue(enumerator));
    }
};
