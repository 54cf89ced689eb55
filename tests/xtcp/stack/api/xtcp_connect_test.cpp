// Active opens: the SYN schedule toward a silent peer (on the manual clock, and in real
// time for the slow suite), what the SYN carries, the failure at the establishment
// limit, the descriptor a failed open closes, and handle numbers across failed opens.
#include <net/if.h>
#include <sys/ioctl.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "xtcp_fixture.h"
#include "support/slow_tests.h"

using namespace stacktest;

namespace {

class XtcpConnect : public XtcpTest {};

int LoopbackMtu()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    const int mtu = ioctl(fd, SIOCGIFMTU, &request) == 0 ? request.ifr_mtu : -1;
    close(fd);
    return mtu;
}

// The record number of the first "CONNECT:" in the debug lines (the line after it
// starts with the number), or 0.
int NumberOfFirstOpen(const std::vector<std::string>& lines)
{
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] == "CONNECT:\n")
            return std::atoi(lines[i + 1].c_str());
    }
    return 0;
}

}  // namespace

TEST_F(XtcpConnect, SynScheduleOnTheManualClockThenMinusTwoAtTheLimit)
{
    StartStack(true);
    sockaddr_in sinkAddress{};
    const int sink = LoopbackUdp(&sinkAddress);
    const int descriptors = OpenDescriptors();
    std::atomic<int> result{0};
    std::thread opener([&] { result = ConnectTo(ntohs(sinkAddress.sin_port)); });
    ASSERT_TRUE(clock_->WaitUntilTicking(km_test::kThreadWaitMs));

    std::vector<std::pair<int, SegmentView>> syns;
    int tick = 0;
    const auto drain = [&](int waitMs) {
        for (Bytes d = ReceiveDatagram(sink, waitMs); !d.empty(); d = ReceiveDatagram(sink, 0))
            syns.emplace_back(tick, ViewSegment(d));
    };
    drain(5000);  // the first SYN leaves before any tick
    int limitTick = -1;
    for (tick = 1; tick <= 1200 && limitTick < 0; ++tick) {
        ASSERT_EQ(clock_->Advance(1), 1);
        drain(0);
        if (log_.Has("CALLOUT: tcp_timer_keep"))
            limitTick = tick;
    }
    opener.join();
    EXPECT_EQ(OpenDescriptors(), descriptors) << "the failed open closed its UDP socket";
    close(sink);

    EXPECT_EQ(result.load(), -2);
    EXPECT_EQ(limitTick, 1000) << "the establishment limit: 10 s";
    std::vector<int> at;
    for (const auto& [when, seg] : syns)
        at.push_back(when);
    EXPECT_EQ(at, (std::vector<int>{0, 300, 620, 940})) << "3 s, then 3.2 s a time";
    ASSERT_EQ(syns.size(), 4u);

    const SegmentView& first = syns[0].second;
    ASSERT_TRUE(first.valid);
    EXPECT_EQ(first.flags, 0x02);
    EXPECT_TRUE(first.data.empty());
    EXPECT_EQ(first.mss, LoopbackMtu() - 152) << "the interface MTU less 112 for the datagram, less 40";
    EXPECT_EQ(first.windowScale, 2) << "65535 << 2 covers the 131072-byte receive buffer";
    EXPECT_TRUE(first.sackPermitted);
    EXPECT_TRUE(first.hasTimestamp);
    EXPECT_EQ(first.tsecr, 0u);
    ASSERT_GE(first.options.size(), 2u);
    EXPECT_EQ(first.options[0], 2) << "the MSS option comes first";
    EXPECT_EQ(first.options[1], 4);
    for (const auto& [when, seg] : syns)
        EXPECT_EQ(seg.seq, first.seq) << "every SYN at tick " << when << " carries the same ISN";
    EXPECT_EQ(syns[2].second.windowScale, 2);
    EXPECT_EQ(syns[3].second.windowScale, -1) << "from the third retransmission on, without scale and timestamps";
    EXPECT_FALSE(syns[3].second.hasTimestamp);
    EXPECT_TRUE(syns[3].second.sackPermitted);

    // A failed open consumed its number: the next ones follow it.
    const int failed = NumberOfFirstOpen(log_.Lines());
    ASSERT_GT(failed, 0);
    SegPeer peer({"--answer"});
    ASSERT_NE(peer.port(), 0);
    const int second = ConnectTo(peer.port());
    const int third = ConnectTo(peer.port());
    EXPECT_EQ(second, failed + 1);
    EXPECT_EQ(third, failed + 2);
    EXPECT_EQ(xtcpClose(second, 0), 0);
    EXPECT_EQ(xtcpClose(third, 0), 0);
}

// The same schedule in real time. Runs only in the slow suite (ctest -L slow), which
// sets KM_SLOW_TESTS.
TEST_F(XtcpConnect, SynScheduleInRealTime)
{
    if (!km_test::SlowTestsEnabled())
        GTEST_SKIP() << "real-time timer run: ctest -L slow";
    StartStack();
    SegPeer sink({"--stamp"});
    ASSERT_NE(sink.port(), 0);
    const auto start = std::chrono::steady_clock::now();
    const int result = ConnectTo(sink.port());
    const double failedAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result, -2);
    std::vector<double> stamps;
    for (auto fields = sink.NextRecv(1000); !fields.empty(); fields = sink.NextRecv(1000))
        stamps.push_back(std::stod(fields["t"]));
    ASSERT_EQ(stamps.size(), 4u);
    const double expected[] = {0, 3.0, 6.2, 9.4};
    for (size_t i = 1; i < 4; ++i)
        EXPECT_NEAR(stamps[i] - stamps[0], expected[i], 0.3) << "SYN " << i;
    EXPECT_NEAR(failedAfter, 10.0, 0.5);
}
