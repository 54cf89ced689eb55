// Datagrams sent together: a batch holds what is sent while it is open and hands it to the
// socket when it closes, unchanged and in order; runs of equal datagrams go as one message
// that the socket cuts where it can, and one by one where it refuses.
#include <gtest/gtest.h>
#include <netinet/udp.h>

#include <numeric>

#include "ip_test_fixture.h"
#include "support/waits.h"
#include "xtcp/stack/ip/datagram_batch.h"

using namespace xtcp;
using stacktest::Bytes;

namespace {

class DatagramBatch : public stacktest::ConnectionTest {
protected:
    static bool SocketsCutRuns()
    {
        const int fd = stacktest::LoopbackUdp();
        int size = 0;
        socklen_t length = sizeof(size);
        const bool cuts = getsockopt(fd, SOL_UDP, UDP_SEGMENT, &size, &length) == 0;
        close(fd);
        return cuts;
    }

    // Payloads of the given sizes, each its own bytes.
    static std::vector<Bytes> Payloads(const std::vector<size_t>& sizes)
    {
        std::vector<Bytes> out;
        for (size_t i = 0; i < sizes.size(); ++i)
            out.push_back(Bytes(sizes[i], static_cast<uint8_t>(0x10 + i)));
        return out;
    }

    void SendInOneBatch(const std::vector<Bytes>& payloads)
    {
        IpBatch batch;
        for (const Bytes& p : payloads)
            ip_output(Segment(p), nullptr, nullptr, 0, nullptr, inp_);
    }

    // The peer receives the payloads as datagrams of their own, in order, with the packet
    // counter going on from firstId.
    void ExpectDatagrams(const std::vector<Bytes>& payloads, int firstId = 1)
    {
        for (size_t i = 0; i < payloads.size(); ++i) {
            Bytes d = stacktest::ReceiveDatagram(peer_, 20000);
            ASSERT_EQ(d.size(), 40 + payloads[i].size()) << i;
            EXPECT_EQ(d[4] << 8 | d[5], firstId + static_cast<int>(i));
            EXPECT_TRUE(std::equal(payloads[i].begin(), payloads[i].end(), d.begin() + 40)) << i;
            const uint16_t stored = static_cast<uint16_t>(d[10] << 8 | d[11]);
            d[10] = d[11] = 0;
            EXPECT_EQ(stored, stacktest::ReferenceChecksum(d)) << i;
        }
        EXPECT_TRUE(stacktest::ReceiveDatagram(peer_, 50).empty()) << "nothing more";
    }
};

// A message the peer reads whole (its socket taking coalesced runs): its size and the
// size of the datagrams in it (0: one datagram).
std::pair<size_t, int> ReadMessage(int fd)
{
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, km_test::kThreadWaitMs) != 1)
        return {0, 0};
    Bytes data(65536);
    iovec v{data.data(), data.size()};
    alignas(cmsghdr) char control[UDP_SEGMENT_CONTROL];
    msghdr h{};
    h.msg_iov = &v;
    h.msg_iovlen = 1;
    h.msg_control = control;
    h.msg_controllen = sizeof(control);
    const ssize_t n = recvmsg(fd, &h, 0);
    return {n > 0 ? static_cast<size_t>(n) : 0, udp_segment_size(&h)};
}

}  // namespace

TEST_F(DatagramBatch, DatagramsWaitForTheOutermostCloseAndLeaveInOrder)
{
    const std::vector<Bytes> payloads = Payloads({100, 7, 1300, 0});
    {
        IpBatch batch;
        for (size_t i = 0; i < 3; ++i)
            ip_output(Segment(payloads[i]), nullptr, nullptr, 0, nullptr, inp_);
        {
            IpBatch inner;
            ip_output(Segment(payloads[3]), nullptr, nullptr, 0, nullptr, inp_);
        }
        EXPECT_TRUE(stacktest::ReceiveDatagram(peer_, 50).empty()) << "held until the outer batch closes";
    }
    ExpectDatagrams(payloads);
    EXPECT_EQ(xtcpSent.load(), 4u);
    EXPECT_EQ(xtcpBytesOut.load(), 4 * 40u + 1407u);

    // Without a batch a datagram leaves at once.
    ip_output(Segment({1}), nullptr, nullptr, 0, nullptr, inp_);
    ExpectDatagrams({{1}}, 5);
}

TEST_F(DatagramBatch, MoreThanABatchHoldsGoesOutInOrderAsItFills)
{
    std::vector<size_t> sizes(70, 200);
    sizes[40] = 3;
    const std::vector<Bytes> payloads = Payloads(sizes);
    {
        IpBatch batch;
        for (const Bytes& p : payloads)
            ip_output(Segment(p), nullptr, nullptr, 0, nullptr, inp_);
    }
    ExpectDatagrams(payloads);
}

TEST_F(DatagramBatch, RunsOfEqualDatagramsLeaveAsOneMessageTheSocketCuts)
{
    if (!SocketsCutRuns())
        GTEST_SKIP() << "no UDP segmentation offload here";
    conn_.sendSegments = true;
    // A run ends after a shorter datagram and before a longer one.
    const std::vector<Bytes> payloads = Payloads({1000, 1000, 1000, 1000, 1000, 400, 1000, 1000, 1200});
    SendInOneBatch(payloads);
    ExpectDatagrams(payloads);

    // A peer that takes coalesced runs sees the messages as they were sent.
    const int on = 1;
    ASSERT_EQ(setsockopt(peer_, SOL_UDP, UDP_GRO, &on, sizeof(on)), 0);
    SendInOneBatch(payloads);
    EXPECT_EQ(ReadMessage(peer_), std::make_pair(size_t{5 * 1040 + 440}, 1040));
    EXPECT_EQ(ReadMessage(peer_), std::make_pair(size_t{2 * 1040}, 1040));
    EXPECT_EQ(ReadMessage(peer_), std::make_pair(size_t{1240}, 0));
    EXPECT_TRUE(conn_.sendSegments.load());
}

TEST_F(DatagramBatch, ARunTheSocketRefusesToCutGoesDatagramByDatagram)
{
    if (!SocketsCutRuns())
        GTEST_SKIP() << "no UDP segmentation offload here";
    stacktest::DebugCapture log;
    conn_.sendSegments = true;
    // A socket that sends without UDP checksums cannot cut datagrams.
    const int on = 1;
    ASSERT_EQ(setsockopt(udp_, SOL_SOCKET, SO_NO_CHECK, &on, sizeof(on)), 0);
    const std::vector<Bytes> payloads = Payloads({1000, 1000, 1000, 10});
    SendInOneBatch(payloads);
    ExpectDatagrams(payloads);
    EXPECT_FALSE(conn_.sendSegments.load()) << "later runs go singly from the start";
    EXPECT_EQ(log.Count("ip_output(): 1: segmentation offload refused (" + std::to_string(EINVAL) + ")\n"), 1);
    EXPECT_EQ(xtcpBytesOut.load(), 4 * 40u + 3010u);
}
