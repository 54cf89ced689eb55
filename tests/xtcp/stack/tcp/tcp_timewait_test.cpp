// TIME_WAIT: the record that replaces a closed connection, its answers, its life on the
// slow timer and what ends it early.
#include "tcp_fixture.h"
#include "xtcp/stack/tcp/tcp_timewait.h"

using namespace stacktest;
using namespace xtcp;

namespace {

// Record() is how a test sees the time-wait record once the socket has let go of its connection.
class TcpTimeWait : public TcpTest {
protected:
    // Our FIN sent and acknowledged (FIN_WAIT_2), then the peer's FIN: TIME_WAIT.
    void EnterTimeWait()
    {
        // The state is set by hand, so no FIN is sent. snd_una, snd_nxt and snd_max at 1001 say
        // our FIN at 1000 was already acknowledged, and the peer's FIN at 5000 then completes the
        // close.
        Establish(1000, 5000);
        Advance(1);
        Locked([&] {
            tp_->t_state = TCPS_FIN_WAIT_2;
            tp_->t_flags |= TF_SENTFIN;
            tp_->snd_una = tp_->snd_nxt = tp_->snd_max = 1001;
        });
        Input({5000, 1001, TH_FIN | TH_ACK, 65535, {}, {}});
    }

    // The answer to the peer's FIN: sequence 1001, just past our FIN, acknowledging 5001, one past
    // the peer's FIN at 5000.
    void ExpectAckOfFin()
    {
        const SegmentView ack = Next();
        ASSERT_TRUE(ack.valid);
        EXPECT_EQ(ack.flags, TH_ACK);
        EXPECT_EQ(ack.seq, 1001u);
        EXPECT_EQ(ack.ack, 5001u);
    }

    inpcb* Record()
    {
        MtxLocker hold(&tcbinfo.ipi_mtx);
        // Exact four-value lookup. A match that is not a time-wait record counts as none, so a
        // live connection on the same ends gives nullptr.
        inpcb* inp = in_pcblookup_hash(&tcbinfo, peerAddress_.sin_addr, peerAddress_.sin_port, udpAddress_.sin_addr,
                                       udpAddress_.sin_port, 0, nullptr);
        return inp && (inp->inp_vflag & INP_TIMEWAIT) ? inp : nullptr;
    }
};

}  // namespace

TEST_F(TcpTimeWait, ThePeersFinIsAcknowledgedAndTheRecordEndsAtTheNextSlowTimerPass)
{
    EnterTimeWait();
    ExpectAckOfFin();
    EXPECT_EQ(so_->so_pcb, nullptr) << "the socket let go of the connection";
    {
        MtxLocker hold(&so_->so_rcv.sb_mtx);
        EXPECT_TRUE(so_->so_state & SS_ISDISCONNECTED);
    }
    ASSERT_NE(Record(), nullptr);
    EXPECT_EQ(Record()->inp_socket, nullptr) << "a record has no socket";
    EXPECT_EQ(tcp_tw_count(), 1);
    Advance(hz / 2);
    EXPECT_EQ(tcp_tw_count(), 0) << "gone within 500 ms";
    EXPECT_EQ(Record(), nullptr);
}

TEST_F(TcpTimeWait, ClosingEntersTimeWaitWhenOurFinIsAcknowledged)
{
    Establish(1000, 5000);
    Advance(1);
    Locked([&] {
        tp_->t_state = TCPS_CLOSING;
        tp_->t_flags |= TF_SENTFIN;
        tp_->snd_nxt = tp_->snd_max = 1001;
        // rcv_nxt 5001 stands for a peer FIN already taken, so this ACK of our FIN is all that
        // CLOSING waits for.
        tp_->rcv_nxt = 5001;
    });
    Input({5001, 1001, TH_ACK, 65535, {}, {}});
    EXPECT_NE(Record(), nullptr);
    ExpectAckOfFin();  // a young connection acknowledges once more
}

TEST_F(TcpTimeWait, ARetransmittedFinIsAcknowledgedEachTimeAndKeepsTheRecordSixtySeconds)
{
    EnterTimeWait();
    ExpectAckOfFin();
    for (int i = 0; i < 2; ++i) {
        Input({5000, 1001, TH_FIN | TH_ACK, 65535, {}, {}});
        ExpectAckOfFin();
    }
    const int listed = ticks.load();
    // One tick short of 6000 the record must remain. The next step must cover the following
    // slow-timer pass.
    Advance(6000 - 1);
    EXPECT_NE(Record(), nullptr) << "kept for 2 MSL";
    Advance(hz / 2 + 1);
    EXPECT_EQ(Record(), nullptr) << "ended by the first slow-timer pass after 60 s";
    EXPECT_LE(ticks.load() - listed, 6000 + hz / 2);
}

TEST_F(TcpTimeWait, ResetsChangeNothingAndTheExactAckIsNotAnswered)
{
    EnterTimeWait();
    ExpectAckOfFin();
    Input({5001, 1001, TH_RST, 65535, {}, {}});
    Input({5001, 1001, TH_RST | TH_ACK, 65535, {}, {}});
    Input({5001, 1001, TH_ACK, 65535, {}, {}});
    EXPECT_TRUE(NothingSent());
    EXPECT_NE(Record(), nullptr);
    // Anything else is answered with the record's numbers.
    Input({5001, 1001, TH_ACK, 65535, {}, {1, 2, 3}});
    ExpectAckOfFin();
}

TEST_F(TcpTimeWait, ANewSynWithAHigherSequenceEndsTheRecordAndReachesTheListener)
{
    EnterTimeWait();
    ExpectAckOfFin();
    // The same socket listens again, for any peer on the same local end.
    ASSERT_EQ(tcp_usr_attach(so_, 0, nullptr), 0);
    ASSERT_EQ(tcp_usr_bind(so_, &udpAddress_, nullptr), 0);
    ASSERT_EQ(tcp_usr_listen(so_), 0);
    so_->so_acceptinplace = 1;
    inp_ = so_->so_pcb;
    tp_ = intotcpcb(inp_);

    // 4000 lies below the old connection's last peer sequence of 5001; 90000 lies above it.
    Input({4000, 0, TH_SYN, 65535, {}, {}});
    EXPECT_TRUE(NothingSent()) << "a SYN below the old sequence space is dropped";
    EXPECT_NE(Record(), nullptr);

    Input({90000, 0, TH_SYN, 65535, {}, {}});
    EXPECT_EQ(Record(), nullptr);
    const SegmentView synAck = Next();
    EXPECT_EQ(synAck.flags, TH_SYN | TH_ACK);
    EXPECT_EQ(synAck.ack, 90001u);
}

TEST_F(TcpTimeWait, ANewConnectionOfAnotherRecordTakesTheFourValuesAtOnce)
{
    EnterTimeWait();
    ExpectAckOfFin();
    ASSERT_NE(Record(), nullptr);
    const sockaddr_in oldLocal = udpAddress_;
    MakeConnection();  // a new record over a new UDP socket, bound as the old connection was
    // Binding to the record's own local and peer ends succeeds and removes the record at once.
    EXPECT_EQ(tcp_usr_bind(so_, &oldLocal, &peerAddress_), 0);
    EXPECT_EQ(tcp_tw_count(), 0);
}
