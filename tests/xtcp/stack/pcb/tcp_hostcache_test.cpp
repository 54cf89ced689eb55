// The TCP host cache: look-up and insertion, the least recently used entry of a full
// bucket replaced, averaging of updates, and the purge of entries whose lifetime ran out.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../stack_test_support.h"
#include "xtcp/stack/pcb/tcp_hostcache.h"
#include "xtcp/stack/tcp/tcp_stat.h"

using namespace xtcp;

namespace {

class HostCache : public stacktest::StackTest {
protected:
    void SetUp() override
    {
        StackTest::SetUp();
        ASSERT_TRUE(tcp_hc_init());
    }
    void TearDown() override
    {
        StopClock();
        callout_stop(&tcp_hc_callout);
        tcp_hc_dealloc();
        StackTest::TearDown();
    }

    static in_conninfo Peer(uint32_t hostOrderAddress)
    {
        in_conninfo inc{};
        inc.inc_faddr.s_addr = htonl(hostOrderAddress);
        return inc;
    }
    static unsigned Bucket(const in_conninfo& inc)
    {
        const uint32_t a = inc.inc_faddr.s_addr;
        return (a ^ (a >> 7) ^ (a >> 17)) & 511;
    }
    // `count` peers that hash into one bucket.
    static std::vector<in_conninfo> SameBucket(int count)
    {
        std::vector<in_conninfo> peers;
        const unsigned wanted = Bucket(Peer(0x0A000001));
        for (uint32_t a = 0x0A000001; static_cast<int>(peers.size()) < count; ++a) {
            if (Bucket(Peer(a)) == wanted)
                peers.push_back(Peer(a));
        }
        return peers;
    }
    static uint32_t Mtu(const in_conninfo& inc) { return tcp_hc_getmtu(&inc); }
};

}  // namespace

TEST_F(HostCache, UnknownPeersGiveZeros)
{
    const in_conninfo peer = Peer(0xC0000201);
    hc_metrics_lite metrics;
    std::memset(&metrics, 0xAB, sizeof(metrics));
    tcp_hc_get(&peer, &metrics);
    const hc_metrics_lite zero{};
    EXPECT_EQ(std::memcmp(&metrics, &zero, sizeof(metrics)), 0);
    EXPECT_EQ(Mtu(peer), 0u);
    rmxp_tao tao{1, 2, 3};
    tcp_hc_gettao(&peer, &tao);
    EXPECT_EQ(tao.tao_cc, 0u);
    EXPECT_EQ(tao.tao_mssopt, 0);
    EXPECT_EQ(tcp_hostcache.cache_count.load(), 0u);
}

TEST_F(HostCache, UpdatesAverageWithTheStoredValues)
{
    const in_conninfo peer = Peer(0xC0000202);
    hc_metrics_lite update{};
    update.rmx_rtt = 100;
    update.rmx_ssthresh = 8000;
    update.rmx_cwnd = 4380;
    tcp_hc_update(&peer, &update);
    update = hc_metrics_lite{};
    update.rmx_rtt = 300;  // the rest 0: left alone
    tcp_hc_update(&peer, &update);
    update.rmx_rtt = 0;
    tcp_hc_update(&peer, &update);
    hc_metrics_lite stored;
    tcp_hc_get(&peer, &stored);
    EXPECT_EQ(stored.rmx_rtt, 200u);
    EXPECT_EQ(stored.rmx_ssthresh, 8000u);
    EXPECT_EQ(stored.rmx_cwnd, 4380u);
    EXPECT_EQ(stored.rmx_mtu, 0u) << "updates never touch the MTU";

    tcp_hc_updatemtu(&peer, 1400);
    EXPECT_EQ(Mtu(peer), 1400u);
    tcp_hc_updatetao(&peer, TCP_HC_TAO_MSSOPT, 0, 1348);
    tcp_hc_updatetao(&peer, TCP_HC_TAO_CC, 77, 0);
    rmxp_tao tao;
    tcp_hc_gettao(&peer, &tao);
    EXPECT_EQ(tao.tao_mssopt, 1348);
    EXPECT_EQ(tao.tao_cc, 77u);
    EXPECT_EQ(tcp_hostcache.cache_count.load(), 1u);
}

TEST_F(HostCache, TheThirtyFirstPeerOfABucketReplacesTheLeastRecentlyUsed)
{
    const std::vector<in_conninfo> peers = SameBucket(31);
    for (int i = 0; i < 30; ++i)
        tcp_hc_updatemtu(&peers[static_cast<size_t>(i)], 1000 + static_cast<unsigned long>(i));
    // Peer 0 is used again (moved to the front); peer 1 is now the oldest.
    tcp_hc_updatemtu(&peers[0], 1500);
    const uint32_t overflowsBefore = tcpstat.tcps_hc_bucketoverflow;
    tcp_hc_updatemtu(&peers[30], 1030);
    EXPECT_EQ(tcpstat.tcps_hc_bucketoverflow, overflowsBefore + 1);
    EXPECT_EQ(Mtu(peers[1]), 0u) << "the least recently used entry went";
    EXPECT_EQ(Mtu(peers[0]), 1500u);
    EXPECT_EQ(Mtu(peers[2]), 1002u);
    EXPECT_EQ(Mtu(peers[30]), 1030u);
    EXPECT_EQ(tcp_hostcache.cache_count.load(), 30u);
}

TEST_F(HostCache, ThePurgeRemovesEntriesUnusedForTheirLifetime)
{
    const in_conninfo idle = Peer(0xC0000203);
    const in_conninfo busy = Peer(0xC0000204);
    tcp_hc_updatemtu(&idle, 1300);
    tcp_hc_updatemtu(&busy, 1300);
    // 3600 s of lifetime, 300 s a pass: the idle entry survives 12 passes and goes in the
    // 13th; the busy one is used before every pass.
    for (int pass = 1; pass <= 13; ++pass) {
        EXPECT_EQ(Mtu(busy), 1300u);
        tcp_hc_purge(nullptr);
        if (pass < 13) {
            ASSERT_EQ(tcp_hostcache.cache_count.load(), 2u) << "pass " << pass;
        }
    }
    EXPECT_EQ(tcp_hostcache.cache_count.load(), 1u);
    EXPECT_EQ(Mtu(idle), 0u);
    EXPECT_EQ(Mtu(busy), 1300u);
    EXPECT_TRUE(callout_pending(&tcp_hc_callout)) << "the purge arms itself again";
}

TEST_F(HostCache, ThePurgeRunsOnTheTimerThreadEveryFiveMinutes)
{
    // Entries of no lifetime, which a pass removes (lifetimes are the test above): the
    // passes come at five minutes and again five minutes later. Each tick is a round of the
    // timer thread, slow under ThreadSanitizer: two passes, not the thirteen of an hour.
    tcp_hostcache.expire = 0;
    StartManualClock();
    Hold();
    const int pass = TCP_HOSTCACHE_PRUNE * hz;
    for (const uint32_t address : {0xC0000205u, 0xC0000206u}) {
        const in_conninfo peer = Peer(address);
        tcp_hc_updatemtu(&peer, 1300);
        ASSERT_EQ(clock_->Advance(pass - 1), pass - 1);
        EXPECT_EQ(tcp_hostcache.cache_count.load(), 1u) << "no pass before five minutes";
        ASSERT_EQ(clock_->Advance(1), 1);
        EXPECT_EQ(tcp_hostcache.cache_count.load(), 0u) << "a pass at five minutes";
        EXPECT_EQ(Mtu(peer), 0u);
    }
}
