// CMapQwdPtr: a locked hash map from 64-bit keys to pointers (the thread table maps
// thread ids to thread objects with it). Buckets are doubly-linked lists with new nodes
// at the head; the bucket array grows through a fixed table of sizes.
#pragma once

#include <atomic>

#include "platform/locks/cmutex.h"
#include "platform/system/win_types.h"

class CMapQwdPtr {
public:
    // The bucket counts the map grows through; beyond the last one it grows by half.
    static constexpr DWORD kGrowthTable[] = {11,  17,  29,  47,   71,   107,  163,  251,  379,
                                             569, 857, 1289, 1949, 2927, 4391, 6599, 9899};

    explicit CMapQwdPtr(DWORD bucketCount);
    ~CMapQwdPtr();
    CMapQwdPtr(const CMapQwdPtr&) = delete;
    CMapQwdPtr& operator=(const CMapQwdPtr&) = delete;

    // Stores value under key (a new node when the key is new), then grows when the map is
    // more than three quarters full. FALSE only when a new node could not be allocated.
    BOOL Set(ULONGLONG key, void* value);
    // The value, or null when the key is absent.
    void* Get(ULONGLONG key) const;
    // True when any node holds this value (scans every bucket).
    bool Has(const void* value) const;
    // Unlinks the node and returns its value; null when the key is absent.
    void* Del(ULONGLONG key);
    // Frees every node; the bucket count stays.
    void Clear();
    // Read without the lock.
    LONG GetCount() const { return m_nItems.load(std::memory_order_relaxed); }
    DWORD GetBucketCount() const;

    // The bucket count that follows n buckets.
    static DWORD NextBucketCount(DWORD n);

private:
    struct Node {
        Node* pPrev;
        Node* pNext;
        ULONGLONG key;
        void* value;
    };

    Node* FindLocked(ULONGLONG key) const;
    void GrowLocked();

    // Guards the buckets and nodes; a leaf lock (nothing else is taken while it is held).
    CMutex m_lock;
    Node** m_ppBuckets;
    DWORD m_nBuckets;
    std::atomic<LONG> m_nItems;
};
