// Segment size: the MSS a connection uses for the peer's offer, the buffers rounded to
// whole segments and the first congestion window; the MSS this side offers.
#include "tcp_fixture.h"
#include "xtcp/stack/pcb/tcp_hostcache.h"

using namespace stacktest;
using namespace xtcp;

namespace {

class TcpMss : public TcpTest {};

}  // namespace

TEST_F(TcpMss, TheOfferSetsTheSegmentBuffersAndCongestionWindow)
{
    struct Case {
        int offer;
        bool timestamps;        // the peer's SYN carried them
        unsigned maxseg;
        unsigned sendBuffer;
        unsigned receiveBuffer;
        unsigned long cwnd;
    } cases[] = {
        {1348, false, 1348, 66052, 132104, 4380},   // 49 and 98 segments; RFC 3390's 4380
        {1348, true, 1336, 66800, 132264, 4380},    // less the 12 bytes of the timestamp option
        {512, false, 512, 65536, 131072, 2048},     // four segments
        {100, false, 216, 65664, 131112, 864},      // raised to the floor of 216
        {100, true, 204, 65688, 131172, 816},
        {0, false, 512, 65536, 131072, 2048},       // no option: the default 512
        {-1, true, 204, 65688, 131172, 816},        // before any SYN: timestamps are assumed
        {9000, false, 8192, 65536, 131072, 16384},  // above 2048: whole multiples of 2048
    };
    for (const Case& c : cases) {
        MakeConnection();
        Locked([&] {
            if (c.timestamps)
                tp_->t_flags |= TF_RCVD_TSTMP;
            tcp_mss(tp_, c.offer);
        });
        const std::string label = "offer " + std::to_string(c.offer) + (c.timestamps ? " with timestamps" : "");
        EXPECT_EQ(tp_->t_maxseg, c.maxseg) << label;
        EXPECT_EQ(so_->so_snd.sb_hiwat, c.sendBuffer) << label;
        EXPECT_EQ(so_->so_rcv.sb_hiwat, c.receiveBuffer) << label;
        EXPECT_EQ(tp_->snd_cwnd, c.cwnd) << label;
    }
}

TEST_F(TcpMss, ACachedPathMtuAndRoundTripAreTaken)
{
    Locked([&] {
        tcp_hc_updatemtu(&inp_->inp_inc, 1388);
        hc_metrics_lite metrics{};
        metrics.rmx_rtt = 320;
        metrics.rmx_ssthresh = 8000;
        tcp_hc_update(&inp_->inp_inc, &metrics);
        tcp_mss(tp_, 1460);
    });
    EXPECT_EQ(tp_->t_maxseg, 1348u) << "1388 - 40";
    EXPECT_EQ(tp_->t_srtt, 320);
    EXPECT_EQ(tp_->t_rttvar, 160) << "half the round trip without a cached variance";
    EXPECT_EQ(tp_->t_rxtcur, 140) << "(320 / 4 + 160) / 2 + 20";
    EXPECT_EQ(tp_->snd_ssthresh, 8000ul);
}

TEST_F(TcpMss, TheOfferedMssFollowsTheInterfaceOfTheUdpSocket)
{
    EXPECT_EQ(tcp_mssopt(&inp_->inp_inc), static_cast<int>(tcp_maxmtu(&inp_->inp_inc)) - 40);
    EXPECT_EQ(tcp_maxmtu(&inp_->inp_inc), static_cast<unsigned long>(xtcpLocalMTU(udp_, nullptr, 0)));
    // A socket bound to the wildcard address matches no interface: 1188 - 40.
    const int wildcard = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    ASSERT_EQ(bind(wildcard, reinterpret_cast<sockaddr*>(&any), sizeof(any)), 0);
    in_conninfo inc{};
    inc.inc_udpfd = wildcard;
    EXPECT_EQ(tcp_mssopt(&inc), 1148);
    tcp_hc_updatemtu(&inc, 1000);
    EXPECT_EQ(tcp_mssopt(&inc), 960) << "a smaller cached path MTU wins";
    close(wildcard);
}
