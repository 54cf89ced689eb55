// The keep timer's probes and drop, and the retransmit timer's back-off to the drop,
// on the manual clock.
#include "tcp_fixture.h"

using namespace stacktest;
using namespace xtcp;

namespace {

class TcpTimers : public TcpTest {
protected:
    // The keep timer as input leaves it after the last segment received.
    void Received()
    {
        Locked([&] {
            tp_->t_rcvtime = ticks.load();
            callout_reset(&tp_->tt_keep, tcp_keepidle, tcp_timer_keep, tp_);
        });
    }
};

}  // namespace

TEST_F(TcpTimers, ASilentPeerIsProbedFromTenSecondsEverySecondAndDroppedAtEighteen)
{
    Establish(1000, 5000);
    Advance(1);
    Received();
    const int start = ticks.load();
    std::vector<int> probes;
    while (so_->so_pcb && ticks.load() - start < 2000) {
        Advance(10);
        while (true) {
            const SegmentView s = Next(20);
            if (!s.valid)
                break;
            if (s.flags == TH_ACK) {
                EXPECT_EQ(s.seq, 999u) << "an old sequence number the peer must answer";
                EXPECT_EQ(s.ack, 5000u);
                EXPECT_TRUE(s.data.empty());
                probes.push_back(ticks.load() - start);
            }
        }
    }
    EXPECT_EQ(probes, (std::vector<int>{1000, 1100, 1200, 1300, 1400, 1500, 1600, 1700}));
    EXPECT_EQ(ticks.load() - start, 1800) << "dropped 18 s after the last segment";
    EXPECT_EQ(Error(), XTCP_ETIMEDOUT);
}

TEST_F(TcpTimers, APeerThatAnswersOnlyWithOldAcksIsDroppedAtTheThirteenthTimeOut)
{
    Establish(1000, 5000);
    Advance(1);
    ASSERT_EQ(Send(std::vector<uint8_t>(100, 7)), 0);
    ASSERT_EQ(Next().seq, 1000u);
    std::vector<int> retransmissions;
    int acks = 0;
    const int start = ticks.load();
    while (so_->so_pcb && ticks.load() - start < 70000) {
        // An ACK of nothing new every 5 s keeps the keep timer from ending it first; a
        // window that grows each time keeps it from counting as a duplicate.
        Advance(500);
        while (true) {
            const SegmentView s = Next(5);
            if (!s.valid)
                break;
            if (s.data.size() == 100)
                retransmissions.push_back(ticks.load() - start);
        }
        if (so_->so_pcb)
            Input({5000, 1000, TH_ACK, static_cast<uint16_t>(60000 + ++acks), {}, {}});
    }
    EXPECT_EQ(retransmissions.size(), 12u) << testing::PrintToString(retransmissions);
    EXPECT_EQ(Error(), XTCP_ETIMEDOUT);
    // Time-outs of 3 s, then doubling (plus 200 ms) up to the 64 s ceiling: the twelfth
    // retransmission after 9 min, the drop 64 s later.
    const int last = 300 + 620 + 1220 + 2420 + 4820 + 7 * 6400;
    EXPECT_EQ(retransmissions.back(), last + 500 - last % 500) << "counted at the next 5 s step";
    const int dropped = ticks.load() - start;
    EXPECT_GE(dropped, last + 6400);
    EXPECT_LT(dropped, last + 6400 + 500);
}
