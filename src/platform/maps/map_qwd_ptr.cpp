/*
 * Keeps 64-bit keys in a bucket array of doubly-linked node lists, reached under one CMutex that
 * each public call holds for its whole run. Set links a new node at the head of bucket key %
 * bucket count, then lets GrowLocked rehash every node into a larger array sized by
 * NextBucketCount. This happens once the item count passes three quarters of the buckets. The item
 * count is atomic so that GetCount can read it without the lock.
 */
#include "platform/maps/map_qwd_ptr.h"

#include <cstdlib>

#include "platform/errors/km_assert.h"

namespace {

template <class T>
T** NewBuckets(DWORD count)
{
    return static_cast<T**>(std::calloc(count, sizeof(T*)));
}

}  // namespace

// A bucket count of 0 becomes 1, so the modulo in every lookup never divides by zero.
CMapQwdPtr::CMapQwdPtr(DWORD bucketCount) : m_ppBuckets(nullptr), m_nBuckets(bucketCount ? bucketCount : 1), m_nItems(0)
{
    m_ppBuckets = NewBuckets<Node>(m_nBuckets);
    KM_ASSERT(m_ppBuckets != nullptr);
}

CMapQwdPtr::~CMapQwdPtr()
{
    Clear();
    std::free(m_ppBuckets);
}

DWORD CMapQwdPtr::NextBucketCount(DWORD n)
{
    // Computed in 64 bits so that 3*n cannot overflow. n 11 wants 17 and gets 17; n 17 wants 26
    // and gets 29; n 9899 wants 14849, which is past the table and is returned as is. Results
    // above 0xFFFFFFFF are capped.
    ULONGLONG wanted = (3ull * n) / 2 + 1;
    for (DWORD size : kGrowthTable) {
        if (size >= wanted)
            return size;
    }
    return wanted > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(wanted);
}

CMapQwdPtr::Node* CMapQwdPtr::FindLocked(ULONGLONG key) const
{
    for (Node* node = m_ppBuckets[key % m_nBuckets]; node; node = node->pNext) {
        if (node->key == key)
            return node;
    }
    return nullptr;
}

BOOL CMapQwdPtr::Set(ULONGLONG key, void* value)
{
    CMxLock lock(&m_lock);
    if (Node* node = FindLocked(key)) {
        node->value = value;
    } else {
        node = static_cast<Node*>(std::malloc(sizeof(Node)));
        if (!node)
            return FALSE;
        Node*& head = m_ppBuckets[key % m_nBuckets];
        *node = Node{nullptr, head, key, value};
        if (head)
            head->pPrev = node;
        head = node;
        m_nItems.fetch_add(1, std::memory_order_relaxed);
    }
    GrowLocked();
    return TRUE;
}

void CMapQwdPtr::GrowLocked()
{
    ULONGLONG items = static_cast<ULONGLONG>(m_nItems.load(std::memory_order_relaxed));
    // With 11 buckets the limit is 33/4 = 8, so the ninth item grows the map to 17. With a single
    // bucket the limit is 0, so the first item grows it to 11.
    if (items <= (3ull * m_nBuckets) / 4)
        return;
    DWORD count = NextBucketCount(m_nBuckets);
    // At the capped count, NextBucketCount returns the current size, so no new array is made and
    // the map stops growing.
    Node** buckets = count > m_nBuckets ? NewBuckets<Node>(count) : nullptr;
    if (!buckets)
        return;  // keep the old array: slower, still correct
    for (DWORD b = 0; b < m_nBuckets; ++b) {
        Node* node = m_ppBuckets[b];
        while (node) {
            Node* next = node->pNext;
            Node*& head = buckets[node->key % count];
            node->pPrev = nullptr;
            node->pNext = head;
            if (head)
                head->pPrev = node;
            head = node;
            node = next;
        }
    }
    std::free(m_ppBuckets);
    m_ppBuckets = buckets;
    m_nBuckets = count;
}

void* CMapQwdPtr::Get(ULONGLONG key) const
{
    CMxLock lock(&m_lock);
    Node* node = FindLocked(key);
    return node ? node->value : nullptr;
}

bool CMapQwdPtr::Has(const void* value) const
{
    CMxLock lock(&m_lock);
    for (DWORD b = 0; b < m_nBuckets; ++b) {
        for (Node* node = m_ppBuckets[b]; node; node = node->pNext) {
            if (node->value == value)
                return true;
        }
    }
    return false;
}

void* CMapQwdPtr::Del(ULONGLONG key)
{
    CMxLock lock(&m_lock);
    Node* node = FindLocked(key);
    if (!node)
        return nullptr;
    if (node->pPrev)
        node->pPrev->pNext = node->pNext;
    else
        m_ppBuckets[key % m_nBuckets] = node->pNext;
    if (node->pNext)
        node->pNext->pPrev = node->pPrev;
    void* value = node->value;
    std::free(node);
    m_nItems.fetch_sub(1, std::memory_order_relaxed);
    return value;
}

void CMapQwdPtr::Clear()
{
    CMxLock lock(&m_lock);
    for (DWORD b = 0; b < m_nBuckets; ++b) {
        Node* node = m_ppBuckets[b];
        while (node) {
            Node* next = node->pNext;
            std::free(node);
            node = next;
        }
        m_ppBuckets[b] = nullptr;
    }
    m_nItems.store(0, std::memory_order_relaxed);
}

DWORD CMapQwdPtr::GetBucketCount() const
{
    CMxLock lock(&m_lock);
    return m_nBuckets;
}
