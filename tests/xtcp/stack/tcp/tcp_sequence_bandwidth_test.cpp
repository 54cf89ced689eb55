// Initial sequence numbers (a secret of each process, an offset that follows the clock),
// the bandwidth limit's window and the segment-size cut for a smaller path MTU.
#include <sys/wait.h>
#include <unistd.h>

#include "tcp_fixture.h"
#include "xtcp/stack/pcb/tcp_hostcache.h"
#include "xtcp/stack/tcp/tcp_bandwidth.h"

using namespace stacktest;
using namespace xtcp;

namespace {

class TcpSequenceAndBandwidth : public TcpTest {
protected:
    void SetUp() override
    {
        TcpTest::SetUp();
        Establish(1000, 5000, 65535, 1000);
        Advance(5);  // a clock past 0
    }

    uint32_t NewIsn()
    {
        uint32_t isn = 0;
        Locked([&] { isn = tcp_new_isn(tp_); });
        return isn;
    }

    // One ACK to the bandwidth limit: `bytes` acknowledged over `elapsed` ticks.
    void Ack(unsigned long bytes, int elapsed)
    {
        Locked([&] {
            tp_->t_bw_rtttime = ticks.load() - elapsed;
            tp_->t_bw_rtseq = tp_->snd_una - static_cast<tcp_seq>(bytes);
            tcp_xmit_bandwidth_limit(tp_, tp_->snd_una);
        });
    }
};

}  // namespace

TEST_F(TcpSequenceAndBandwidth, TwoProcessesDrawTheirOwnSecretsForTheSameFourValues)
{
    // The secret is drawn at a process's first open: a child forked before it draws its own.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const uint32_t isn = tcp_new_isn(tp_);  // the child's only thread; no lock is contended
        _exit(write(pipeFds[1], &isn, sizeof(isn)) == sizeof(isn) ? 0 : 1);
    }
    close(pipeFds[1]);
    const uint32_t ours = NewIsn();
    uint32_t theirs = 0;
    EXPECT_EQ(read(pipeFds[0], &theirs, sizeof(theirs)), static_cast<ssize_t>(sizeof(theirs)));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
    const int32_t apart = static_cast<int32_t>(ours - theirs);
    EXPECT_TRUE(apart > 1 << 20 || apart < -(1 << 20)) << "more apart than the offsets could make them";
}

TEST_F(TcpSequenceAndBandwidth, OpensToTheSamePeerDifferByTheOffsetsGrowthOnly)
{
    const uint32_t first = NewIsn();
    Advance(100);
    const uint32_t second = NewIsn();
    // 1 MB a second of clock, plus 4096 and a random step below 4096 per open.
    const int64_t grown = static_cast<int64_t>(static_cast<uint32_t>(second - first));
    EXPECT_GE(grown, 100 * 10485 - 4095);
    EXPECT_LE(grown, 100 * 10485 + 4095);
    const uint32_t third = NewIsn();
    EXPECT_GE(static_cast<uint32_t>(third - second), 4096u);
    EXPECT_LE(static_cast<uint32_t>(third - second), 8191u);
}

TEST_F(TcpSequenceAndBandwidth, TheLimitIsOffByDefault)
{
    EXPECT_EQ(tcp_inflight_enable, 0);
    Ack(1000, 1);
    EXPECT_EQ(tp_->snd_bwnd, 1073725440ul) << "no limit";
}

TEST_F(TcpSequenceAndBandwidth, TheWindowIsOneBandwidthDelayProductPlusTwoSegments)
{
    tcp_inflight_enable = 1;  // switched on
    struct Case {
        unsigned long bandwidth;  // the estimate before the ACK, and the ACK's rate
        int srtt;                 // ticks x 32
        unsigned maxseg;
        unsigned long bwnd;
    } cases[] = {
        {1000000, 32, 1000, 10000 + 2 * 1000},     // 10 ms at 1 MB/s
        {1000000, 32, 1460, 10000 + 2 * 1460},
        {10, 32, 1000, 6144},                      // a tiny bandwidth: the floor
        {10, 32, 4000, 8000},                      // ... or two segments when larger
        {4000000000ul, 6400, 1000, 1073725440},    // 200 ms at 4 GB/s: the ceiling, in 64 bits
    };
    for (const Case& c : cases) {
        Locked([&] {
            tp_->snd_bandwidth = c.bandwidth;
            tp_->t_srtt = c.srtt;
            tp_->t_rttbest = static_cast<unsigned>(c.srtt);
            tp_->t_maxseg = c.maxseg;
        });
        Ack(c.bandwidth, hz);
        EXPECT_EQ(tp_->snd_bwnd, c.bwnd) << c.bandwidth << " B/s, maxseg " << c.maxseg;
        EXPECT_EQ(tp_->snd_bandwidth, c.bandwidth);
    }
    // A second ACK in the same tick leaves the estimate alone.
    Locked([&] { tcp_xmit_bandwidth_limit(tp_, tp_->snd_una + 50000); });
    EXPECT_EQ(tp_->snd_bandwidth, 4000000000ul);
    // Switched off again: no limit.
    tcp_inflight_enable = 0;
    Ack(1000, 1);
    EXPECT_EQ(tp_->snd_bwnd, 1073725440ul);
    EXPECT_EQ(tp_->snd_bandwidth, 0ul);
}

TEST_F(TcpSequenceAndBandwidth, APathMtuOf1000WithTimestampsGivesSegmentsOf948AndResends)
{
    ASSERT_EQ(Send(std::vector<uint8_t>(2000, 3)), 0);
    EXPECT_EQ(Next().data.size(), 1000u);
    EXPECT_EQ(Next().data.size(), 1000u);
    Locked([&] {
        tp_->t_maxseg = tp_->t_maxopd = 1448;
        tp_->t_flags |= TF_REQ_TSTMP | TF_RCVD_TSTMP;
        tcp_hc_updatemtu(&inp_->inp_inc, 1000);
        tcp_mtudisc(inp_, 0);
    });
    EXPECT_EQ(tp_->t_maxopd, 960u);
    EXPECT_EQ(tp_->t_maxseg, 948u);
    const SegmentView resent = Next();
    EXPECT_EQ(resent.seq, 1000u) << "from snd_una";
    EXPECT_EQ(resent.data.size(), 948u) << "a segment of the new size";
    EXPECT_TRUE(resent.hasTimestamp);
}
