/*
 * Maps connection handles to records through 256 fixed buckets, each a growable array scanned
 * linearly. Remove fills a gap from the array's end when that entry is live, and otherwise marks
 * the slot deleted. Insert reuses deleted slots through freeHint before appending. Compaction
 * happens only inside Locate, so it runs on Find and Remove, never on Insert.
 */
#include "xtcp/stack/api/xtcp_handles.h"

#include <cstdlib>

namespace xtcp {

namespace {

bool reached(uint32_t now, uint32_t when)
{
    // Wrap-safe: with now 0x10 and when 0xFFFFFFF0 the difference is 0x20, so the time counts as
    // reached.
    return static_cast<int32_t>(now - when) >= 0;
}

}  // namespace

int XtcpHandleTable::BucketIndex(int handle)
{
    const auto h = static_cast<uint32_t>(handle);
    // Handle 300 (0x12C) lands in bucket 0x2C ^ 0x01 = 45.
    return static_cast<int>((h ^ (h >> 8) ^ (h >> 16) ^ (h >> 24)) & 0xFF);
}

XtcpHandleTable::XtcpHandleTable(uint32_t nowMs)
{
    for (Bucket& b : buckets_)
        b = Bucket{nullptr, 0, 0, 0, 0, nowMs + kCompactionIntervalMs};
}

XtcpHandleTable::~XtcpHandleTable()
{
    for (Bucket& b : buckets_)
        std::free(b.entries);
}

int XtcpHandleTable::AnyHandle() const
{
    for (const Bucket& b : buckets_) {
        for (int i = 0; i < b.used; ++i) {
            if (!b.entries[i].deleted)
                return b.entries[i].handle;
        }
    }
    return 0;
}

bool XtcpHandleTable::Insert(int handle, xtcpConnection* conn, uint32_t)
{
    Bucket& b = buckets_[BucketIndex(handle)];
    int at;
    if (b.deleted > 0) {
        at = b.freeHint;
        --b.deleted;
        int next = at + 1;
        // Moves the hint on to the next deleted slot after the reused one, or to used when none is
        // left.
        while (b.deleted > 0 && next < b.used && !b.entries[next].deleted)
            ++next;
        b.freeHint = b.deleted > 0 ? next : b.used;
    } else {
        if (b.used == b.capacity) {
            // Capacity goes 0, 8, 16, 32; if realloc fails the old array stays valid and the
            // bucket is unchanged.
            const int capacity = b.capacity ? b.capacity * 2 : kInitialCapacity;
            auto* grown = static_cast<Entry*>(std::realloc(b.entries, sizeof(Entry) * static_cast<size_t>(capacity)));
            if (!grown)
                return false;
            b.entries = grown;
            b.capacity = capacity;
        }
        at = b.used++;
        b.freeHint = b.used;
    }
    b.entries[at] = Entry{handle, 0, conn};
    ++live_;
    return true;
}

int XtcpHandleTable::Locate(Bucket& b, int handle, uint32_t nowMs)
{
    if (reached(nowMs, b.nextCompaction)) {
        b.nextCompaction = nowMs + kCompactionIntervalMs;
        // Used 10 with 5 deleted compacts to 5 entries; nextCompaction is reset even when nothing
        // is compacted, so each bucket is checked at most once an hour.
        if (b.deleted >= b.used / 2) {
            // The live entries move down in their order over the deleted ones.
            int kept = 0;
            for (int i = 0; i < b.used; ++i) {
                if (!b.entries[i].deleted)
                    b.entries[kept++] = b.entries[i];
            }
            b.used = kept;
            b.deleted = 0;
            b.freeHint = b.used;
        }
    }
    for (int i = 0; i < b.used; ++i) {
        if (!b.entries[i].deleted && b.entries[i].handle == handle)
            return i;
    }
    return -1;
}

xtcpConnection* XtcpHandleTable::Find(int handle, uint32_t nowMs)
{
    Bucket& b = buckets_[BucketIndex(handle)];
    const int i = Locate(b, handle, nowMs);
    return i < 0 ? nullptr : b.entries[i].conn;
}

xtcpConnection* XtcpHandleTable::Remove(int handle, uint32_t nowMs)
{
    Bucket& b = buckets_[BucketIndex(handle)];
    const int i = Locate(b, handle, nowMs);
    if (i < 0)
        return nullptr;
    xtcpConnection* conn = b.entries[i].conn;
    const int last = --b.used;
    // When i is the last index itself, the copy lands on itself and the shrink of used alone
    // removes it.
    if (!b.entries[last].deleted) {
        // The last entry fills the gap.
        b.entries[i] = b.entries[last];
    } else {
        // A deleted entry left the end: this one becomes deleted in its place.
        b.entries[i].deleted = 1;
        b.entries[i].conn = nullptr;
        if (b.freeHint > i)
            b.freeHint = i;
    }
    if (b.deleted == 0)
        b.freeHint = b.used;
    --live_;
    return conn;
}

}  // namespace xtcp
