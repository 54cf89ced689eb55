// The SACK scoreboard and report on a bare control block: holes built, split and
// removed by the peer's blocks, the caps on holes, and the six-block report.
#include <gtest/gtest.h>

#include <vector>

#include "xtcp/stack/tcp/tcp_sack.h"
#include "xtcp/stack/tcp/tcp_var.h"

using namespace xtcp;

namespace {

// A hole as a start–end pair; the defaulted == lets vectors of holes be compared directly.
struct Hole {
    uint32_t start, end;
    bool operator==(const Hole&) const = default;
};

// The tests run on a bare control block with no connection around it: SACK is on, the MSS is 1000,
// and data from 500 to 100000 counts as sent but not acknowledged.
class Sack : public ::testing::Test {
protected:
    void SetUp() override
    {
        tp_.sack_enable = 1;
        tp_.t_maxseg = 1000;
        tp_.t_state = TCPS_ESTABLISHED;
        tp_.snd_una = 500;
        tp_.snd_max = 100000;
    }
    // Holes are allocated and also counted globally in tcp_sack_globalholes, so every test must
    // free them.
    void TearDown() override { tcp_free_sackholes(&tp_); }

    // Builds a SACK option of kind 5 and length 2 + 8 per block, each block's start and end
    // written big-endian, and passes it with a header acknowledging `ack`; the result is 0 when
    // the option is taken and 1 when it is ignored.
    int Option(uint32_t ack, const std::vector<std::pair<uint32_t, uint32_t>>& blocks)
    {
        std::vector<uint8_t> o = {5, static_cast<uint8_t>(2 + 8 * blocks.size())};
        for (const auto& [start, end] : blocks) {
            for (int shift = 24; shift >= 0; shift -= 8)
                o.push_back(static_cast<uint8_t>(start >> shift));
            for (int shift = 24; shift >= 0; shift -= 8)
                o.push_back(static_cast<uint8_t>(end >> shift));
        }
        tcphdr th{};
        th.th_ack = ack;
        return tcp_sack_option(&tp_, &th, o.data(), static_cast<int>(o.size()));
    }

    std::vector<Hole> Holes() const
    {
        std::vector<Hole> holes;
        for (sackhole* p = tp_.snd_holes; p; p = p->next)
            holes.push_back({p->start, p->end});
        return holes;
    }

    tcpcb tp_{};
};

}  // namespace

TEST_F(Sack, BlocksBuildSplitAndRemoveHoles)
{
    // The block [1000, 2000) above snd_una 500 leaves the hole [500, 1000), and rcv_lastsack
    // becomes 2000, the highest reported end.
    EXPECT_EQ(Option(500, {{1000, 2000}}), 0);
    EXPECT_EQ(Holes(), (std::vector<Hole>{{500, 1000}}));
    EXPECT_EQ(tp_.rcv_lastsack, 2000u);
    // A block beyond rcv_lastsack adds the gap between them, [2000, 3000), as a new hole.
    Option(500, {{3000, 4000}});
    EXPECT_EQ(Holes(), (std::vector<Hole>{{500, 1000}, {2000, 3000}}));
    Option(500, {{2400, 2600}});
    EXPECT_EQ(Holes(), (std::vector<Hole>{{500, 1000}, {2000, 2400}, {2600, 3000}})) << "split";
    Option(500, {{2600, 3000}});
    EXPECT_EQ(Holes(), (std::vector<Hole>{{500, 1000}, {2000, 2400}})) << "covered exactly";
    EXPECT_EQ(tp_.snd_numholes, 2);

    // A block below the advanced acknowledgement (a D-SACK) is ignored.
    tcphdr th{};
    th.th_ack = 800;
    // An acknowledgement of 800 trims the first hole to [800, 1000).
    tcp_del_sackholes(&tp_, &th);
    tp_.snd_una = 800;
    Option(900, {{700, 800}});
    EXPECT_EQ(Holes(), (std::vector<Hole>{{800, 1000}, {2000, 2400}}));

    int rexmt = 0;
    // The first hole is offered for retransmission, starting at its start, 800, since none of it
    // has been resent.
    sackhole* next = tcp_sack_output(&tp_, &rexmt);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->rxmit, 800u);
    EXPECT_EQ(rexmt, 0);
}

TEST_F(Sack, OptionsThatMustBeIgnored)
{
    EXPECT_EQ(Option(400, {{1000, 2000}}), 1) << "acknowledgement before snd_una";
    EXPECT_EQ(Option(200000, {{1000, 2000}}), 1) << "acknowledgement beyond snd_max";
    // [2000, 1000) is inverted, [100, 400) lies below snd_una, and [1000, 200000) goes past
    // snd_max 100000, so none of them makes a hole.
    Option(500, {{2000, 1000}, {100, 400}, {1000, 200000}});
    EXPECT_TRUE(Holes().empty()) << "inverted, old and beyond-snd_max blocks";
    tp_.sack_enable = 0;
    EXPECT_EQ(Option(500, {{1000, 2000}}), 1);
}

TEST_F(Sack, TheScoreboardStopsGrowingAtItsCap)
{
    // Every block leaves a gap behind the last one: each would need a new hole.
    for (uint32_t i = 0; i < 200; ++i)
        Option(500, {{1000 + 200 * i, 1100 + 200 * i}});
    // Every block needs a new hole, so the count stops at tcp_sack_maxholes instead of reaching
    // 200.
    EXPECT_EQ(tp_.snd_numholes, tcp_sack_maxholes);
    EXPECT_EQ(static_cast<int>(Holes().size()), tcp_sack_maxholes);
    tcp_free_sackholes(&tp_);
    EXPECT_EQ(tp_.snd_numholes, 0);
    EXPECT_EQ(tcp_sack_globalholes.load(), 0);
}

TEST_F(Sack, TheReportKeepsSixBlocksNewestFirst)
{
    tp_.rcv_nxt = 1000;
    for (uint32_t i = 0; i < 7; ++i) {
        // Each pass records one newly received block of 100 bytes, starting at 2000, 3000, …,
        // 8000.
        tp_.rcv_laststart = 2000 + 1000 * i;
        tp_.rcv_lastend = tp_.rcv_laststart + 100;
        tcp_update_sack_list(&tp_);
    }
    EXPECT_EQ(tp_.rcv_numsacks, 6);
    EXPECT_EQ(tp_.sackblks[0].start, 8000u);
    // Of the seven blocks, 8000 is the newest and sits at the front; 2000, the oldest, is dropped
    // so that six remain.
    EXPECT_EQ(tp_.sackblks[5].start, 3000u) << "the oldest fell off";

    // A block touching an old one merges with it and moves to the front.
    tp_.rcv_laststart = 3100;
    tp_.rcv_lastend = 3200;
    tcp_update_sack_list(&tp_);
    EXPECT_EQ(tp_.rcv_numsacks, 6);
    EXPECT_EQ(tp_.sackblks[0].start, 3000u);
    EXPECT_EQ(tp_.sackblks[0].end, 3200u);

    // Blocks rcv_nxt has passed leave.
    tp_.rcv_nxt = 5500;
    tp_.rcv_laststart = tp_.rcv_lastend = 5500;
    tcp_update_sack_list(&tp_);
    EXPECT_EQ(tp_.rcv_numsacks, 3);
    for (int i = 0; i < tp_.rcv_numsacks; ++i)
        EXPECT_GT(tp_.sackblks[i].start, 5500u);
}

TEST_F(Sack, AfterATimeOutSendingSkipsWhatThePeerHas)
{
    Option(500, {{1000, 2000}, {3000, 4000}});
    tp_.snd_nxt = 1000;
    // snd_nxt at 1000 falls at the start of the reported block [1000, 2000), so it moves to the
    // block's end, 2000.
    tcp_sack_adjust(&tp_);
    EXPECT_EQ(tp_.snd_nxt, 2000u);
    tp_.snd_nxt = 3500;
    // 3500 lies inside the reported block [3000, 4000), so snd_nxt moves to 4000.
    tcp_sack_adjust(&tp_);
    EXPECT_EQ(tp_.snd_nxt, 4000u);
}
