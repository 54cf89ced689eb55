// The control block's defaults and the user requests: attach, bind and connect checks,
// abort and drop, shutdown before the handshake, the option requests, and what a closed
// connection leaves in the host cache.
#include "tcp_fixture.h"
#include "xtcp/stack/pcb/tcp_hostcache.h"

using namespace stacktest;
using namespace xtcp;

namespace {

class TcpRequests : public TcpTest {};

// An IPv4 socket address from dotted text, with the port in network order as sockaddr_in keeps it.
sockaddr_in Address(const char* ip, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, ip, &a.sin_addr);
    a.sin_port = htons(port);
    return a;
}

std::vector<uint8_t> TextBytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace

TEST_F(TcpRequests, ANewBlockHasTheDefaultsAndASecondAttachIsRefused)
{
    EXPECT_EQ(tp_->t_state, TCPS_CLOSED);
    EXPECT_EQ(tp_->t_flags, 0xA4u) << "no delay, window scale and timestamps asked for";
    EXPECT_EQ(tp_->t_maxseg, 512u);
    EXPECT_EQ(tp_->t_rxtcur, 300) << "3 s";
    EXPECT_EQ(tp_->t_rttvar, 1200);
    EXPECT_EQ(tp_->t_rttmin, 3u);
    EXPECT_EQ(tp_->snd_cwnd, 1073725440ul);
    EXPECT_EQ(tp_->sack_enable, 1);
    EXPECT_EQ(inp_->inp_ip_ttl, 64);
    EXPECT_EQ(so_->so_snd.sb_hiwat, 65536u);
    EXPECT_EQ(so_->so_rcv.sb_hiwat, 131072u);

    // A second attach on a socket that already has a block fails with 56 and leaves the first in
    // place.
    EXPECT_EQ(tcp_usr_attach(so_, IPPROTO_TCP, nullptr), 56);
    EXPECT_EQ(so_->so_pcb, inp_);
    EXPECT_EQ(intotcpcb(inp_), tp_) << "the first block untouched";
}

TEST_F(TcpRequests, MulticastEndsAreRefusedWith47)
{
    // Near the bottom and at the top of the multicast range. Both are refused as a local end, one
    // as a peer, before anything is sent.
    const sockaddr_in multicast = Address("224.0.0.1", 7);
    const sockaddr_in last = Address("239.255.255.255", 7);
    EXPECT_EQ(tcp_usr_bind(so_, &multicast, &peerAddress_), 47);
    EXPECT_EQ(tcp_usr_bind(so_, &last, &peerAddress_), 47);
    EXPECT_EQ(tcp_usr_connect(so_, &multicast, &udpAddress_), 47);
    EXPECT_TRUE(NothingSent());
    EXPECT_EQ(tp_->t_state, TCPS_CLOSED);
}

TEST_F(TcpRequests, WithoutAPcbRequestsReport22And54)
{
    // After the close the socket has no block, so every request below meets the missing pcb; only
    // detach reports success.
    Locked([&] { tp_ = tcp_close(tp_); });
    EXPECT_EQ(so_->so_pcb, nullptr);
    EXPECT_EQ(tcp_usr_bind(so_, &udpAddress_, &peerAddress_), 22);
    EXPECT_EQ(tcp_usr_connect(so_, &peerAddress_, &udpAddress_), 22);
    EXPECT_EQ(tcp_usr_abort(so_), 22);
    EXPECT_EQ(tcp_usr_shutdown(so_), 22);
    EXPECT_EQ(tcp_usr_detach(so_), 0);
    EXPECT_EQ(Send(TextBytes("lost")), 54) << "the data is freed";
    // The fields are direction, level, option name, value pointer and size; here there is no value
    // buffer at all.
    sockopt option{SOPT_GET, 6, TCP_NODELAY, nullptr, 0};
    EXPECT_EQ(tcp_ctloutput(so_, &option), 54);
}

TEST_F(TcpRequests, AbortSendsNothingInSynSentAndOneResetWhenEstablished)
{
    ASSERT_EQ(tcp_usr_connect(so_, &peerAddress_, &udpAddress_), 0);
    EXPECT_EQ(Next().flags, TH_SYN);
    // The SYN is already out, yet aborting in SYN_SENT sends no reset; the error is 53 either way.
    EXPECT_EQ(tcp_usr_abort(so_), 0);
    EXPECT_TRUE(NothingSent());
    EXPECT_EQ(Error(), 53);

    // A fresh connection for the second half. Its reset carries the next numbers on each side,
    // 1000 and 5000.
    MakeConnection();
    Establish(1000, 5000);
    EXPECT_EQ(tcp_usr_abort(so_), 0);
    const SegmentView reset = Next();
    EXPECT_EQ(reset.flags, TH_RST | TH_ACK);
    EXPECT_EQ(reset.seq, 1000u);
    EXPECT_EQ(reset.ack, 5000u);
    EXPECT_TRUE(reset.data.empty());
    EXPECT_TRUE(NothingSent());
    EXPECT_EQ(Error(), 53);
}

TEST_F(TcpRequests, ATimeOutReportsTheStoredSoftError)
{
    Establish();
    Locked([&] {
        tp_->t_softerror = 65;
        // Dropped with 60 while a soft error of 65 is stored: the socket reports the stored one.
        tp_ = tcp_drop(tp_, 60);
    });
    EXPECT_EQ(Error(), 65);
    EXPECT_EQ(Next().flags, TH_RST | TH_ACK);
}

TEST_F(TcpRequests, ShutdownInSynSentWaitsForTheHandshakeThenDataAndFinFollow)
{
    ASSERT_EQ(tcp_usr_connect(so_, &peerAddress_, &udpAddress_), 0);
    const SegmentView syn = Next();
    ASSERT_EQ(Send(TextBytes("data")), 0);
    ASSERT_EQ(tcp_usr_shutdown(so_), 0);
    EXPECT_TRUE(NothingSent()) << "the data and the FIN wait for the handshake";
    EXPECT_TRUE(tp_->t_flags & TF_NEEDFIN);

    // The SYN|ACK takes the connection straight to FIN_WAIT_1. The held data goes right after our
    // SYN, at syn.seq + 1.
    Input({7000, syn.seq + 1, TH_SYN | TH_ACK, 65535, {2, 4, 0x05, 0x44}, {}});
    EXPECT_EQ(tp_->t_state, TCPS_FIN_WAIT_1);
    const SegmentView data = Next();
    EXPECT_EQ(data.seq, syn.seq + 1);
    EXPECT_EQ(data.ack, 7001u);
    EXPECT_EQ(std::string(data.data.begin(), data.data.end()), "data");
    EXPECT_TRUE(data.flags & TH_FIN) << "the FIN rides on the last data";
}

TEST_F(TcpRequests, OptionValuesAreCopiedInAndOut)
{
    // t_maxseg is the ceiling that a TCP_MAXSEG set is checked against.
    tp_->t_maxseg = 1000;
    const auto set = [&](int name, int value, size_t size = sizeof(int)) {
        sockopt option{SOPT_SET, 6, name, &value, size};
        return tcp_ctloutput(so_, &option);
    };
    const auto get = [&](int name) {
        int value = -1;
        sockopt option{SOPT_GET, 6, name, &value, sizeof(value)};
        EXPECT_EQ(tcp_ctloutput(so_, &option), 0);
        EXPECT_EQ(option.sopt_valsize, sizeof(int));
        return value;
    };
    EXPECT_EQ(set(TCP_MAXSEG, 100), 22) << "100 + 40 is below the 216 floor";
    EXPECT_EQ(set(TCP_MAXSEG, 1001), 22) << "above t_maxseg";
    EXPECT_EQ(set(TCP_MAXSEG, 0), 22);
    EXPECT_EQ(set(TCP_MAXSEG, 900, 2), 22) << "a value shorter than 4 bytes";
    EXPECT_EQ(set(TCP_MAXSEG, 900), 0);
    EXPECT_EQ(get(TCP_MAXSEG), 900);
    // Flag options read back as their flag's bit, not as the value set. NODELAY reads 4, then 0
    // once cleared; NOPUSH set to 1 reads 0x1000; NOOPT set to 7 reads 8.
    EXPECT_EQ(get(TCP_NODELAY), 4);
    EXPECT_EQ(set(TCP_NODELAY, 0), 0);
    EXPECT_EQ(get(TCP_NODELAY), 0);
    EXPECT_EQ(set(TCP_NOPUSH, 1), 0);
    EXPECT_EQ(get(TCP_NOPUSH), 0x1000);
    EXPECT_EQ(set(TCP_NOOPT, 7), 0);
    EXPECT_EQ(get(TCP_NOOPT), 8);
    EXPECT_EQ(set(99, 1), 42);
    int value = 0;
    sockopt unknown{SOPT_GET, 6, 99, &value, sizeof(value)};
    EXPECT_EQ(tcp_ctloutput(so_, &unknown), 42);
}

TEST_F(TcpRequests, OnlyAConnectionWithFourRoundTripSamplesLeavesItsPathInTheHostCache)
{
    // Each pass uses a new connection with its own peer address, so the 3-sample close's missing
    // entry cannot be masked by the 4-sample one.
    for (unsigned long samples : {3ul, 4ul}) {
        MakeConnection();
        const sockaddr_in peer = Address(samples == 3 ? "10.9.9.3" : "10.9.9.4", 9);
        Locked([&] {
            inp_->inp_inc.inc_faddr = peer.sin_addr;
            tp_->t_rttupdated = samples;
            tp_->t_srtt = 320;
            tp_->t_rttvar = 40;
            tp_ = tcp_close(tp_);
        });
        // The host cache is looked up by the peer address alone.
        in_conninfo inc{};
        inc.inc_faddr = peer.sin_addr;
        hc_metrics_lite metrics{};
        tcp_hc_get(&inc, &metrics);
        EXPECT_EQ(metrics.rmx_rtt, samples == 4 ? 320u : 0u) << samples << " samples";
    }
}
