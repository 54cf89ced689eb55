// The table that maps xtcp handles to connection records: 256 buckets (a handle's bucket
// is the XOR of its four bytes), each an array of entries that grows by doubling.
// Removed entries are marked deleted and reused by later inserts; once an hour, at a
// look-up, a bucket with at least half its entries deleted is compacted.
//
// Times are milliseconds on the monotonic clock in 32 bits, compared by signed
// difference. The caller serialises every call (the interface's lock).
#pragma once

#include <cstdint>

namespace xtcp {

struct xtcpConnection;

class XtcpHandleTable {
public:
    static constexpr int kBuckets = 256;
    static constexpr int kInitialCapacity = 8;
    static constexpr uint32_t kCompactionIntervalMs = 3600000;

    explicit XtcpHandleTable(uint32_t nowMs);
    ~XtcpHandleTable();
    XtcpHandleTable(const XtcpHandleTable&) = delete;
    XtcpHandleTable& operator=(const XtcpHandleTable&) = delete;

    // False only when a bucket cannot grow (no memory).
    bool Insert(int handle, xtcpConnection* conn, uint32_t nowMs);
    xtcpConnection* Find(int handle, uint32_t nowMs);
    // The record of the removed handle, or null when it is not in the table.
    xtcpConnection* Remove(int handle, uint32_t nowMs);
    int LiveCount() const { return live_; }
    // Any live handle (for closing what is left at shutdown); 0 when none.
    int AnyHandle() const;

    struct Entry {
        int handle;
        uint32_t deleted;
        xtcpConnection* conn;
    };
    struct Bucket {
        Entry* entries;
        int capacity;
        int used;        // entries in use, deleted ones included
        int freeHint;    // the first deleted entry, or used when none
        int deleted;
        uint32_t nextCompaction;
    };
    // For tests: a bucket as it stands.
    const Bucket& BucketOf(int handle) const { return buckets_[BucketIndex(handle)]; }
    static int BucketIndex(int handle);

private:
    // The compaction check, then the index of the handle's live entry, or -1.
    int Locate(Bucket& b, int handle, uint32_t nowMs);

    Bucket buckets_[kBuckets];
    int live_ = 0;
};

}  // namespace xtcp
