/*
 * Stores wide-string keys in 1024 singly-linked bucket lists; every public call takes a recursive
 * CMutex that is either made here or shared by the caller. FindLocked returns the link pointing at
 * an item, so removal rewrites that link without a back pointer. Next copies item pointers into a
 * snapshot under the lock and walks it later without locking. CMapStrStr holds the same lock
 * across several base calls and owns the text copies it stores.
 */
#include "platform/maps/map_str_ptr.h"

#include <cstddef>
#include <cstdlib>
#include <cwctype>

#include "platform/errors/km_assert.h"
#include "platform/text/str_chars.h"
#include "platform/text/str_lib.h"

struct CMapEnum {
    int nCount;
    int nPos;
    CMapItem** items;  // nCount entries, in the same block right after this header
};

CMapStrPtr::CMapStrPtr(int caseSensitive)
{
    Init(caseSensitive, nullptr);
}

CMapStrPtr::CMapStrPtr(int caseSensitive, CMutex* lock)
{
    Init(caseSensitive, lock);
}

void CMapStrPtr::Init(int caseSensitive, CMutex* lock)
{
    // A map given no lock makes its own and later deletes it; a given lock is never deleted here.
    m_bOwnsLock = lock == nullptr;
    m_pLock = lock ? lock : new CMutex();
    m_ppBuckets = static_cast<CMapItem**>(std::calloc(kBucketCount, sizeof(CMapItem*)));
    KM_ASSERT(m_ppBuckets != nullptr);
    nItems = 0;
    m_bCaseSensitive = caseSensitive;
}

CMapStrPtr::~CMapStrPtr()
{
    {
        // The lock is taken in an inner scope so that the CMxLock releases it before an owned
        // CMutex is deleted.
        CMxLock lock(m_pLock);
        for (DWORD b = 0; b < kBucketCount; ++b) {
            CMapItem* item = m_ppBuckets[b];
            while (item) {
                CMapItem* next = item->pNext;
                DestroyItem(item);
                item = next;
            }
        }
        std::free(m_ppBuckets);
        m_ppBuckets = nullptr;
        nItems = 0;
    }
    if (m_bOwnsLock)
        delete m_pLock;
}

void CMapStrPtr::DestroyItem(CMapItem* item)
{
    StrWipeAndFree(item->key);
    std::free(item);
}

DWORD CMapStrPtr::Hash(const wchar_t* key) const
{
    DWORD h = 0;
    if (!key)
        return 0;
    for (DWORD i = 0; key[i]; ++i) {
        // Folded as StrEq folds, so that keys it finds equal land in one bucket.
        DWORD c = static_cast<DWORD>(m_bCaseSensitive ? key[i] : strlib::LowerFast(key[i]));
        if (i % 2 == 0)
            h ^= (h << 7) ^ c ^ (h >> 3);
        else
            h ^= ~((h << 11) ^ c ^ (h >> 5));
    }
    // The mask keeps h in 0..1023, which works only because the bucket count is a power of two.
    return h & (kBucketCount - 1);
}

// The link that points at the first matching item (so it can be unlinked), or null.
CMapItem** CMapStrPtr::FindLocked(const wchar_t* key, DWORD* bucket) const
{
    DWORD b = Hash(key);
    if (bucket)
        *bucket = b;
    for (CMapItem** link = &m_ppBuckets[b]; *link; link = &(*link)->pNext) {
        if (StrEq((*link)->key, key, m_bCaseSensitive))
            return link;
    }
    return nullptr;
}

void* CMapStrPtr::Get(const wchar_t* key) const
{
    if (!key)
        return nullptr;
    CMxLock lock(m_pLock);
    CMapItem** link = FindLocked(key, nullptr);
    return link ? (*link)->value : nullptr;
}

void* CMapStrPtr::Set(const wchar_t* key, void* value)
{
    if (!key)
        return nullptr;
    CMxLock lock(m_pLock);
    DWORD bucket = 0;
    if (CMapItem** link = FindLocked(key, &bucket)) {
        void* old = (*link)->value;
        (*link)->value = value;
        return old;
    }
    // A failed item allocation or key copy returns null, the same result as for a new key.
    CMapItem* item = static_cast<CMapItem*>(std::malloc(sizeof(CMapItem)));
    wchar_t* copy = item ? StrNew(key) : nullptr;
    if (!copy) {
        std::free(item);
        return nullptr;
    }
    *item = CMapItem{copy, value, m_ppBuckets[bucket]};
    m_ppBuckets[bucket] = item;
    ++nItems;
    return nullptr;
}

void* CMapStrPtr::Del(const wchar_t* key)
{
    if (!key)
        return nullptr;
    CMxLock lock(m_pLock);
    CMapItem** link = FindLocked(key, nullptr);
    if (!link)
        return nullptr;
    CMapItem* item = *link;
    *link = item->pNext;
    void* value = item->value;
    DestroyItem(item);
    --nItems;
    return value;
}

int CMapStrPtr::DelChecked(const wchar_t* key, const void* value)
{
    if (!key)
        return 0;
    CMxLock lock(m_pLock);
    for (CMapItem** link = &m_ppBuckets[Hash(key)]; *link; link = &(*link)->pNext) {
        CMapItem* item = *link;
        // An item with the same key but another value is passed over, and the search goes on.
        if (item->value == value && StrEq(item->key, key, m_bCaseSensitive)) {
            *link = item->pNext;
            DestroyItem(item);
            --nItems;
            return 1;
        }
    }
    return 0;
}

bool CMapStrPtr::Has(const wchar_t* key) const
{
    if (!key)
        return false;
    CMxLock lock(m_pLock);
    return FindLocked(key, nullptr) != nullptr;
}

int CMapStrPtr::Count() const
{
    CMxLock lock(m_pLock);
    return nItems;
}

CMapEnum* CMapStrPtr::Next(CMapEnum* pEnum) const
{
    if (pEnum) {
        if (++pEnum->nPos < pEnum->nCount)
            return pEnum;
        std::free(pEnum);
        return nullptr;
    }
    CMxLock lock(m_pLock);
    if (nItems <= 0)
        return nullptr;
    pEnum = static_cast<CMapEnum*>(
        std::malloc(sizeof(CMapEnum) + static_cast<size_t>(nItems) * sizeof(CMapItem*)));
    if (!pEnum)
        return nullptr;
    pEnum->items = reinterpret_cast<CMapItem**>(pEnum + 1);
    pEnum->nCount = 0;
    pEnum->nPos = 0;
    for (DWORD b = 0; b < kBucketCount; ++b) {
        // The nCount < nItems test keeps the copy within the nItems slots allocated.
        for (CMapItem* item = m_ppBuckets[b]; item && pEnum->nCount < nItems; item = item->pNext)
            pEnum->items[pEnum->nCount++] = item;
    }
    KM_ASSERT(pEnum->nCount == this->nItems);
    return pEnum;
}

const wchar_t* CMapStrPtr::GetKey(const CMapEnum* pEnum) const
{
    // No range check: valid only for an enumerator that Next has just returned.
    return pEnum ? pEnum->items[pEnum->nPos]->key : nullptr;
}

void* CMapStrPtr::GetValue(const CMapEnum* pEnum) const
{
    return pEnum ? pEnum->items[pEnum->nPos]->value : nullptr;
}

CMapStrStr::CMapStrStr(int caseSensitive, CMutex* lock) : CMapStrPtr(caseSensitive, lock) {}

CMapStrStr::~CMapStrStr()
{
    Clear();
}

void CMapStrStr::Set(const wchar_t* key, const wchar_t* text)
{
    if (!key)
        return;
    wchar_t* copy = StrNew(text);
    CMxLock lock(Lock());
    // The text is copied before the lock is taken. The value that Set replaces, null when the key
    // was new, goes to StrWipeAndFree.
    StrWipeAndFree(static_cast<wchar_t*>(CMapStrPtr::Set(key, copy)));
    // Base Set returns null both for a new key and for a failed store, so reading the key back
    // tells whether copy was kept.
    if (copy && CMapStrPtr::Get(key) != copy)
        StrWipeAndFree(copy);  // the item could not be stored
}

const wchar_t* CMapStrStr::Get(const wchar_t* key) const
{
    return static_cast<const wchar_t*>(CMapStrPtr::Get(key));
}

void CMapStrStr::SetNoOverwrite(const wchar_t* key, const wchar_t* text)
{
    CMxLock lock(Lock());
    // Has and Set run under one hold of the recursive lock, so no other thread can add the key in
    // between.
    if (!Has(key))
        Set(key, text);
}

void CMapStrStr::Del(const wchar_t* key)
{
    StrWipeAndFree(static_cast<wchar_t*>(CMapStrPtr::Del(key)));
}

void CMapStrStr::Clear()
{
    CMxLock lock(Lock());
    // Deleting the current item is allowed because the snapshot keeps its own pointers and the
    // freed item is not read again. The final Next frees the enumerator.
    for (CMapEnum* e = Next(nullptr); e; e = Next(e))
        Del(GetKey(e));
}
