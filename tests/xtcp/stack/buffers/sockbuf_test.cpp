// Socket buffers: appending with coalescing, dropping, reservation limits and free space.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../stack_test_support.h"
#include "xtcp/stack/buffers/sockbuf.h"
#include "xtcp/stack/buffers/socket.h"

using namespace xtcp;
using stacktest::Bytes;

namespace {

class Sockbuf : public stacktest::StackTest {
protected:
    void SetUp() override
    {
        StackTest::SetUp();
        sb_ = sockbuf{};
        ASSERT_TRUE(sockbuf_init(&sb_, "so_rcv"));
        MtxLocker hold(&sb_.sb_mtx);
        ASSERT_EQ(sbreserve_locked(&sb_, 131072, nullptr, nullptr), 1);
    }
    void TearDown() override
    {
        sbrelease(&sb_, nullptr);
        sockbuf_destroy_lock(&sb_);
        sockbuf_destroy_wakeup(&sb_);
        StackTest::TearDown();
    }

    // A chain of `size` bytes of `fill`, as input would append it (a packet-header mbuf
    // first, plain ones after).
    static mbuf* Segment(int size, char fill = 'x', short type = MT_DATA)
    {
        std::vector<char> bytes(static_cast<size_t>(size), fill);
        mbuf* m = size > 0 ? m_devget(bytes.data(), size, 0, nullptr) : m_gethdr(M_DONTWAIT, MT_DATA);
        for (mbuf* n = m; n; n = n->m_next)
            n->m_type = type;
        return m;
    }

    std::vector<int> Lengths() const { return stacktest::Lengths(sb_.sb_mb); }

    sockbuf sb_;
};

}  // namespace

TEST_F(Sockbuf, SmallSegmentsAreCopiedIntoTheLastMbuf)
{
    struct Case {
        std::vector<int> appends;
        std::vector<int> lengths;  // mbufs in the buffer afterwards
        unsigned clusters = 0;     // of them with a cluster
    };
    const Case cases[] = {
        {{100, 100}, {200}},               // fits behind the first
        {{100, 600}, {100, 600}, 1},       // more than 512: linked as its own mbuf
        {{100, 512}, {100, 512}, 1},       // 512 does not fit behind 100 in a header mbuf
        {{600, 512}, {1112}, 1},           // but behind 600 in a cluster
        {{1500, 600}, {1500, 600}, 2},
        {{200, 10}, {210}},
        {{200, 11}, {200, 11}},            // no room left behind 200
        {{1}, {1}},
        {{0}, {}},                         // an empty mbuf is dropped
    };
    for (const Case& c : cases) {
        unsigned total = 0;
        for (int size : c.appends) {
            sbappendstream(&sb_, Segment(size));
            total += static_cast<unsigned>(size);
        }
        EXPECT_EQ(Lengths(), c.lengths) << c.appends.size() << " appends, first " << c.appends[0];
        EXPECT_EQ(sb_.sb_cc, total);
        EXPECT_EQ(sb_.sb_mbcnt, MSIZE * c.lengths.size() + MCLBYTES * c.clusters) << "storage: mbufs and clusters";
        EXPECT_EQ(sb_.sb_lastrecord, sb_.sb_mb);
        if (!c.lengths.empty()) {
            mbuf* last = sb_.sb_mb;
            while (last->m_next)
                last = last->m_next;
            EXPECT_EQ(sb_.sb_mbtail, last);
        }
        sbflush(&sb_);
        EXPECT_EQ(sb_.sb_mb, nullptr);
        EXPECT_EQ(sb_.sb_mbcnt, 0u);
    }
}

TEST_F(Sockbuf, OnlyMbufsOfOneTypeAndWithoutARecordMarkAreJoined)
{
    sbappendstream(&sb_, Segment(50, 'a'));
    sbappendstream(&sb_, Segment(50, 'b', MT_OOBDATA));
    EXPECT_EQ(Lengths(), (std::vector<int>{50, 50}));

    mbuf* marked = Segment(30, 'c', MT_OOBDATA);
    marked->m_flags |= M_EOR;
    sbappendstream(&sb_, marked);
    sbappendstream(&sb_, Segment(20, 'd', MT_OOBDATA));
    // The marked bytes joined the previous mbuf, which now carries the mark and so takes
    // nothing more.
    EXPECT_EQ(Lengths(), (std::vector<int>{50, 80, 20}));

    // Control data is counted apart.
    sbappendstream(&sb_, Segment(7, 'e', 5));
    EXPECT_EQ(sb_.sb_ctl, 7u);
    EXPECT_EQ(sb_.sb_cc, 157u);
    sbdrop(&sb_, 157);
    EXPECT_EQ(sb_.sb_ctl, 0u);
    EXPECT_EQ(sb_.sb_cc, 0u);
}

TEST_F(Sockbuf, DropRemovesFromTheFront)
{
    sbappendstream(&sb_, stacktest::ChainOf(Bytes(1000, 'x'), {}));
    ASSERT_EQ(Lengths(), (std::vector<int>{210, 234, 234, 234, 88}));
    sbdrop(&sb_, 300);
    EXPECT_EQ(Lengths(), (std::vector<int>{144, 234, 234, 88}));
    EXPECT_EQ(sb_.sb_cc, 700u);
    EXPECT_EQ(sb_.sb_mbcnt, 4u * MSIZE);
    sbdrop(&sb_, 144 + 234);
    EXPECT_EQ(Lengths(), (std::vector<int>{234, 88}));
    sbdrop(&sb_, 322);
    EXPECT_EQ(sb_.sb_mb, nullptr);
    EXPECT_EQ(sb_.sb_mbtail, nullptr);
    EXPECT_EQ(sb_.sb_lastrecord, nullptr);
    EXPECT_EQ(sb_.sb_mbcnt, 0u);
}

TEST_F(Sockbuf, ReservationStopsAt233016)
{
    MtxLocker hold(&sb_.sb_mtx);
    EXPECT_EQ(sbreserve_locked(&sb_, 233017, nullptr, nullptr), 0);
    EXPECT_EQ(sb_.sb_hiwat, 131072u) << "a refused reservation changes nothing";
    EXPECT_EQ(sbreserve_locked(&sb_, 233016, nullptr, nullptr), 1);
    EXPECT_EQ(sb_.sb_hiwat, 233016u);
    EXPECT_EQ(sb_.sb_mbmax, 262144u);
    EXPECT_EQ(sbreserve_locked(&sb_, 1000, nullptr, nullptr), 1);
    EXPECT_EQ(sb_.sb_mbmax, 8000u);
    sb_.sb_lowat = 2048;
    EXPECT_EQ(sbreserve_locked(&sb_, 1000, nullptr, nullptr), 1);
    EXPECT_EQ(sb_.sb_lowat, 1000) << "the low-water mark never stands above the high-water mark";
}

TEST_F(Sockbuf, FreeSpaceIsTheSmallerOfBytesAndStorage)
{
    EXPECT_EQ(sbspace(&sb_), 131072);
    sb_.sb_cc = 131072;  // a full buffer, whatever its storage
    EXPECT_EQ(sbspace(&sb_), 0);
    sb_.sb_cc = 1000;
    sb_.sb_mbcnt = 262144 - 256;  // one mbuf of storage left
    EXPECT_EQ(sbspace(&sb_), 256);
    sb_.sb_mbcnt = 262144 + 512;
    EXPECT_EQ(sbspace(&sb_), -512);
    sb_.sb_cc = 0;
    sb_.sb_mbcnt = 0;
}

TEST_F(Sockbuf, ManyOneByteSegmentsShareMbufs)
{
    // Coalescing keeps a stream of tiny segments far from the storage limit.
    for (int i = 0; i < 10000; ++i)
        sbappendstream(&sb_, Segment(1, static_cast<char>('a' + i % 26)));
    EXPECT_EQ(sb_.sb_cc, 10000u);
    EXPECT_LT(sb_.sb_mbcnt, 10000u / 200 * MSIZE + MSIZE * 2);
    std::vector<char> out(10000);
    ASSERT_TRUE(m_copydata(sb_.sb_mb, 0, 10000, out.data()));
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(out[static_cast<size_t>(i)], static_cast<char>('a' + i % 26));
}

TEST_F(Sockbuf, AWakeUpIsKeptForTheNextWait)
{
    // An event given while nobody waits ends the next wait at once, even a long one.
    mtx_lock(&sb_.sb_mtx);
    sowakeup(nullptr, &sb_);
    EXPECT_EQ(waitForCondition(&sb_, 2147483647), 0);
    EXPECT_EQ(waitForCondition(&sb_, 20), ETIMEDOUT) << "the event was taken by the first wait";
    mtx_lock(&sb_.sb_mtx);
    sowakeup(nullptr, &sb_);
    EXPECT_EQ(waitForCondition(&sb_, -1), 0);
}
