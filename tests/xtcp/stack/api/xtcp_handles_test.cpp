// The handle table: buckets by the XOR of a handle's bytes, arrays that grow by doubling,
// removal that keeps the live entries packed, and the hourly compaction check.
#include <gtest/gtest.h>

#include "xtcp/stack/api/xtcp_handles.h"

using xtcp::XtcpHandleTable;
using xtcp::xtcpConnection;

namespace {

xtcpConnection* Record(int i)
{
    return reinterpret_cast<xtcpConnection*>(static_cast<uintptr_t>(0x1000 + 16 * i));
}

// Handles that all fall into bucket 1: their middle bytes cancel out.
int InBucketOne(int k)
{
    return k << 16 | k << 8 | 1;
}

}  // namespace

TEST(XtcpHandles, ABucketIsTheXorOfTheFourBytes)
{
    EXPECT_EQ(XtcpHandleTable::BucketIndex(0x01020304), 1 ^ 2 ^ 3 ^ 4);
    EXPECT_EQ(XtcpHandleTable::BucketIndex(1), 1);
    EXPECT_EQ(XtcpHandleTable::BucketIndex(256), 1);
    EXPECT_EQ(XtcpHandleTable::BucketIndex(0x7FFFFFFF), 0x7F ^ 0xFF ^ 0xFF ^ 0xFF);
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(XtcpHandleTable::BucketIndex(InBucketOne(k)), 1);
}

TEST(XtcpHandles, EntriesGrowByDoublingAndRemovalKeepsThemPacked)
{
    XtcpHandleTable table(0);
    for (int k = 0; k < 20; ++k)
        ASSERT_TRUE(table.Insert(InBucketOne(k), Record(k), 0));
    const XtcpHandleTable::Bucket& b = table.BucketOf(1);
    EXPECT_EQ(b.capacity, 32) << "8, 16, 32";
    EXPECT_EQ(b.used, 20);
    EXPECT_EQ(table.LiveCount(), 20);
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(table.Find(InBucketOne(k), 0), Record(k));
    EXPECT_EQ(table.Find(2, 0), nullptr);

    // The last entry fills the removed one's place.
    EXPECT_EQ(table.Remove(InBucketOne(3), 0), Record(3));
    EXPECT_EQ(b.used, 19);
    EXPECT_EQ(b.entries[3].handle, InBucketOne(19));
    EXPECT_EQ(b.deleted, 0);
    EXPECT_EQ(b.freeHint, b.used);
    EXPECT_EQ(table.Remove(InBucketOne(3), 0), nullptr) << "gone";
    EXPECT_EQ(table.Find(InBucketOne(3), 0), nullptr);
    EXPECT_EQ(table.Remove(InBucketOne(18), 0), Record(18)) << "the last entry itself";
    EXPECT_EQ(b.used, 18);
    EXPECT_EQ(table.LiveCount(), 18);
    EXPECT_EQ(table.Find(InBucketOne(19), 0), Record(19));
    for (int k = 0; k < 20; ++k) {
        if (k != 3 && k != 18)
            table.Remove(InBucketOne(k), 0);
    }
    EXPECT_EQ(table.LiveCount(), 0);
    EXPECT_EQ(table.AnyHandle(), 0);
}

TEST(XtcpHandles, TheCompactionCheckComesOnceAnHourOnTheWrappingClock)
{
    const uint32_t start = 0xFFFFFF00u;  // the 32-bit millisecond clock wraps in between
    XtcpHandleTable table(start);
    ASSERT_TRUE(table.Insert(7, Record(7), start));
    const XtcpHandleTable::Bucket& b = table.BucketOf(7);
    EXPECT_EQ(b.nextCompaction, start + XtcpHandleTable::kCompactionIntervalMs);
    table.Find(7, start + 1000);
    EXPECT_EQ(b.nextCompaction, start + XtcpHandleTable::kCompactionIntervalMs);
    const uint32_t later = start + XtcpHandleTable::kCompactionIntervalMs + 5;
    EXPECT_EQ(table.Find(7, later), Record(7));
    EXPECT_EQ(b.nextCompaction, later + XtcpHandleTable::kCompactionIntervalMs);
    EXPECT_EQ(table.AnyHandle(), 7);
}
