// The SYN cache: the SYN|ACK schedule and the entry's end, the handshake that turns the
// listening socket into the connection, resets, a full bucket and the SYN cookie that
// still completes a pushed-out handshake.
#include "tcp_fixture.h"
#include "xtcp/stack/tcp/tcp_stat.h"
#include "xtcp/stack/tcp/tcp_syncache.h"

using namespace stacktest;
using namespace xtcp;

namespace {

// MSS 1000, NOP window scale 3, NOP NOP SACK permitted.
const std::vector<uint8_t> kSynOptions = {2, 4, 0x03, 0xE8, 1, 3, 3, 3, 1, 1, 4, 2};

class TcpSynCache : public TcpTest {
protected:
    // The socket listens; with anyPeer its foreign end is left open (any source port).
    void Listen(bool anyPeer = false)
    {
        ASSERT_EQ(tcp_usr_bind(so_, &udpAddress_, anyPeer ? nullptr : &peerAddress_), 0);
        ASSERT_EQ(tcp_usr_listen(so_), 0);
        so_->so_acceptinplace = 1;
        Advance(1);
    }

    SegmentView Syn(uint32_t seq, const std::vector<uint8_t>& options = kSynOptions)
    {
        Input({seq, 0, TH_SYN, 8000, options, {}});
        return Next();
    }

    static uint32_t IssOf(const SegmentView& synAck) { return synAck.seq; }
};

}  // namespace

TEST_F(TcpSynCache, TheAnswerGoesAtZeroThreeNineAndTwentyOneSecondsAndTheEntryEndsAt45)
{
    Listen();
    const int start = ticks.load();
    const SegmentView first = Syn(7000);
    ASSERT_TRUE(first.valid);
    EXPECT_EQ(first.flags, TH_SYN | TH_ACK);
    EXPECT_EQ(first.ack, 7001u);
    EXPECT_GT(first.mss, 0);
    EXPECT_EQ(first.windowScale, 2) << "enough for the receive buffer";
    EXPECT_TRUE(first.sackPermitted);
    EXPECT_FALSE(first.hasTimestamp) << "the SYN had none";
    EXPECT_EQ(syncache_count(), 1u);

    std::vector<int> sent;
    while (ticks.load() - start < 4600) {
        Advance(10);
        for (SegmentView s = Next(5); s.valid; s = Next(5)) {
            EXPECT_EQ(s.seq, IssOf(first));
            sent.push_back(ticks.load() - start);
        }
        if (syncache_count() == 0)
            break;
    }
    EXPECT_EQ(sent, (std::vector<int>{300, 900, 2100}));
    EXPECT_EQ(ticks.load() - start, 4500) << "the entry dropped at 45 s";

    // The late ACK finds nothing (and no cookie: nothing overflowed) and is reset.
    Input({7001, IssOf(first) + 1, TH_ACK, 8000, {}, {}});
    const SegmentView reset = Next();
    EXPECT_EQ(reset.flags, TH_RST);
    EXPECT_EQ(reset.seq, IssOf(first) + 1);
    EXPECT_EQ(tp_->t_state, TCPS_LISTEN);
}

TEST_F(TcpSynCache, ARetransmittedSynIsAnsweredFromTheSameEntryAndTheAckMakesTheConnection)
{
    Listen();
    const SegmentView first = Syn(7000);
    Advance(50);
    const SegmentView again = Syn(7000);
    EXPECT_EQ(again.seq, first.seq);
    EXPECT_EQ(syncache_count(), 1u);

    Input({7001, IssOf(first) + 1, TH_ACK, 1000, {}, {'h', 'i'}});
    EXPECT_EQ(syncache_count(), 0u);
    EXPECT_EQ(so_->so_pcb, inp_) << "the listening socket itself is the connection";
    EXPECT_EQ(so_->so_acceptinplace, 0);
    {
        MtxLocker hold(&so_->so_rcv.sb_mtx);
        EXPECT_TRUE(so_->so_state & SS_ISCONNECTED);
        EXPECT_EQ(so_->so_rcv.sb_cc, 2u) << "the data of the completing ACK";
    }
    EXPECT_EQ(tp_->t_state, TCPS_ESTABLISHED);
    EXPECT_EQ(tp_->snd_una, IssOf(first) + 1);
    EXPECT_EQ(tp_->rcv_nxt, 7003u);
    EXPECT_EQ(tp_->snd_wnd, 8000ul) << "1000 scaled by the peer's shift of 3";
    EXPECT_EQ(tp_->t_maxseg, 1000u);
    EXPECT_TRUE(tp_->t_flags & TF_SACK_PERMIT);
    EXPECT_EQ(DueIn(tp_->tt_keep), tcp_keepidle);
}

TEST_F(TcpSynCache, AResetRemovesTheEntryOnlyInsideTheOfferedWindow)
{
    Listen();
    const SegmentView synAck = Syn(7000);
    Input({7000 - 1, 0, TH_RST, 0, {}, {}});
    EXPECT_EQ(syncache_count(), 1u) << "irs - 1";
    Input({7000u + synAck.win, 0, TH_RST, 0, {}, {}});
    EXPECT_EQ(syncache_count(), 0u) << "irs + window";
    EXPECT_TRUE(NothingSent());

    // An ACK of something else is reset and leaves the entry; a SYN|ACK ends it too.
    // The socket listens on.
    Syn(8000);
    Input({8001, 12345, TH_ACK, 8000, {}, {}});
    EXPECT_EQ(Next().flags, TH_RST);
    EXPECT_EQ(syncache_count(), 1u);
    Input({8001, 12345, TH_SYN | TH_ACK, 8000, {}, {}});
    EXPECT_EQ(Next().flags, TH_RST);
    EXPECT_EQ(syncache_count(), 0u);
    EXPECT_EQ(tp_->t_state, TCPS_LISTEN);
}

TEST_F(TcpSynCache, AFullBucketPushesOutItsOldestAndTheCookieStillCompletesThatHandshake)
{
    Listen(true);
    // Source ports that differ only above the hash's nine bits share a bucket.
    const uint16_t base = peerAddress_.sin_port;
    const unsigned overflowsBefore = tcpstat.tcps_sc_bucketoverflow.load();
    std::vector<uint32_t> iss;
    for (int i = 0; i <= SYNCACHE_BUCKETLIMIT; ++i) {
        peerAddress_.sin_port = static_cast<uint16_t>(base ^ (i << 9));
        iss.push_back(IssOf(Syn(1000 * i + 1)));
    }
    EXPECT_EQ(syncache_count(), static_cast<unsigned>(SYNCACHE_BUCKETLIMIT));
    EXPECT_EQ(tcpstat.tcps_sc_bucketoverflow.load(), overflowsBefore + 1);

    // The first one was pushed out; its ACK rebuilds it from the cookie.
    peerAddress_.sin_port = base;
    Input({2, iss[0] + 1, TH_ACK, 8000, {}, {}});
    EXPECT_TRUE(NothingSent(50)) << "no reset";
    EXPECT_EQ(tp_->t_state, TCPS_ESTABLISHED);
    EXPECT_EQ(tp_->t_maxseg, 536u) << "the MSS class of the peer's 1000";
    EXPECT_EQ(tp_->rcv_nxt, 2u);
    EXPECT_EQ(syncache_count(), 0u) << "the other half-open connections of the listener go";
}

TEST_F(TcpSynCache, AForgedCookieIsReset)
{
    Listen(true);
    const uint16_t base = peerAddress_.sin_port;
    std::vector<uint32_t> iss;
    for (int i = 0; i <= SYNCACHE_BUCKETLIMIT; ++i) {
        peerAddress_.sin_port = static_cast<uint16_t>(base ^ (i << 9));
        iss.push_back(IssOf(Syn(1000 * i + 1)));
    }
    peerAddress_.sin_port = base;
    for (uint32_t flip : {1u << 7, 1u << 20, 1u << 31}) {
        Input({2, (iss[0] ^ flip) + 1, TH_ACK, 8000, {}, {}});
        EXPECT_EQ(Next().flags, TH_RST) << flip;
    }
    EXPECT_EQ(tp_->t_state, TCPS_LISTEN);
}
