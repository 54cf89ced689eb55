// The receiver thread: datagrams from the connection's peer reach input through the
// filter, others are dropped; a socket error aborts the connection; stopping joins it.
#include <gtest/gtest.h>

#include <netinet/udp.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../peer_process.h"
#include "../ip/ip_test_fixture.h"
#include "xtcp/stack/ip/protosw.h"
#include "xtcp/stack/runtime/receiver.h"

using namespace xtcp;
using stacktest::Bytes;
using stacktest::DatagramFields;

namespace {

// g_lock guards the three recorders below, which the receiver thread writes and the test thread
// reads; SetUp clears them for each test.
std::mutex g_lock;
std::vector<Bytes> g_input;
std::vector<const xtcpConnection*> g_inputFrom;
int g_aborts = 0;

// Registered as the TCP input routine: it keeps a flat copy of the chain and its rcvif, then frees
// the chain, which is why the first test can expect no mbufs in use at its end.
void RecordingInput(mbuf* m, int)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_input.push_back(stacktest::Flatten(m));
    g_inputFrom.push_back(m->m_pkthdr.rcvif);
    m_freem(m);
}

// Only counts the aborts and returns 0, so a test can check that a socket error aborted the
// connection exactly once.
int RecordingAbort(xtcp::socket*)
{
    std::lock_guard<std::mutex> hold(g_lock);
    ++g_aborts;
    return 0;
}

// Only the abort slot of the request table is filled; the protocol entry pairs IPPROTO_TCP with
// the recording input and these requests.
const pr_usrreqs kRequests = {nullptr, RecordingAbort, nullptr};
const protosw kRecordingTcp = {IPPROTO_TCP, RecordingInput, &kRequests};

class Receiver : public stacktest::ConnectionTest {
protected:
    // The recorders are cleared under the lock, and the recording protocol is registered before
    // the connection's socket is pointed at it.
    void SetUp() override
    {
        ConnectionTest::SetUp();
        std::lock_guard<std::mutex> hold(g_lock);
        g_input.clear();
        g_inputFrom.clear();
        g_aborts = 0;
        pf_register(&kRecordingTcp);
        so_->so_proto = &kRecordingTcp;
    }
    // The receiver is stopped before the protocol is unregistered and before the connection
    // fixture tears down.
    void TearDown() override
    {
        xtcp_receiver_stop(&conn_);
        pf_unregister(IPPROTO_TCP);
        ConnectionTest::TearDown();
    }
    // The three calls go in this order; created but not started, the thread waits for its start
    // signal (see AReceiverNeverStartedEndsWhenStopped).
    void Start()
    {
        ASSERT_TRUE(xtcp_receiver_prepare(&conn_));
        ASSERT_TRUE(xtcp_receiver_create(&conn_));
        xtcp_receiver_start(&conn_);
    }
    static size_t InputCount()
    {
        std::lock_guard<std::mutex> hold(g_lock);
        return g_input.size();
    }
    // Waits until `count` datagrams reached input (at most 5 s).
    static bool WaitForInput(size_t count)
    {
        // Polls once a millisecond, at most 5000 times, and returns whether the count was reached.
        for (int i = 0; i < 5000 && InputCount() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return InputCount() >= count;
    }
    // Input took exactly the datagrams sent, in order (the filter clears the checksum).
    static void ExpectInput(const std::vector<Bytes>& sent)
    {
        std::lock_guard<std::mutex> hold(g_lock);
        ASSERT_EQ(g_input.size(), sent.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            Bytes expected = sent[i];
            // Works on a copy with bytes 10 and 11, the IPv4 header checksum, set to zero, leaving
            // the caller's datagrams as sent.
            expected[10] = expected[11] = 0;
            EXPECT_EQ(g_input[i], expected) << i;
        }
    }
    // Sends to the receiver's own UDP address from whichever socket is given, so the source port
    // decides whether the datagram is the peer's; the result of sendto is not checked.
    void SendFrom(int fd, const Bytes& d)
    {
        ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&udpAddress_), sizeof(udpAddress_));
    }
};

}  // namespace

TEST_F(Receiver, DatagramsFromThePeerAloneReachInput)
{
    stacktest::DebugCapture log;
    Start();
    // A second loopback socket: same address as the peer, different port.
    const int stranger = stacktest::LoopbackUdp();
    DatagramFields fields;
    fields.payload = Bytes(500, 0x33);
    const Bytes good = stacktest::Datagram(fields);
    // Same fields and size, only the checksum made wrong.
    fields.sum = DatagramFields::Wrong;
    const Bytes bad = stacktest::Datagram(fields);

    // Of the three datagrams only the last passes both the source and the checksum test, yet
    // xtcpReceived counts all 3, so it counts what was read, not what passed.
    SendFrom(stranger, good);  // right format, wrong source
    SendFrom(peer_, bad);
    SendFrom(peer_, good);
    ASSERT_TRUE(WaitForInput(1));
    close(stranger);
    {
        std::lock_guard<std::mutex> hold(g_lock);
        ASSERT_EQ(g_input.size(), 1u);
        Bytes expected = good;
        expected[10] = expected[11] = 0;
        EXPECT_EQ(g_input[0], expected);
        EXPECT_EQ(g_inputFrom[0], &conn_) << "the chain names the connection it came in on";
    }
    EXPECT_TRUE(log.Has("1: Dropping packet from 127.0.0.1:")) << "the stranger's datagram";
    // 540 is the 500-byte payload plus 40 header bytes.
    EXPECT_TRUE(log.Has("Dropping bad packet of size 540"));
    EXPECT_EQ(xtcpReceived.load(), 3u);
    EXPECT_EQ(mbuf_inuse(), 0);
}

TEST_F(Receiver, DatagramsWaitingTogetherReachInputInOrder)
{
    // The socket is prepared first, so the 40 datagrams queue on it before the thread exists and
    // are all waiting when it starts.
    ASSERT_TRUE(xtcp_receiver_prepare(&conn_));
    std::vector<Bytes> sent;
    for (uint32_t i = 0; i < 40; ++i) {
        DatagramFields fields;
        fields.seq = i;
        // Each datagram gets its own length, 100 to 139 bytes, and fill byte, so any reordering or
        // merge shows in ExpectInput.
        fields.payload = Bytes(100 + i, static_cast<uint8_t>(i));
        sent.push_back(stacktest::Datagram(fields));
        SendFrom(peer_, sent.back());
    }
    ASSERT_TRUE(xtcp_receiver_create(&conn_));
    xtcp_receiver_start(&conn_);
    ASSERT_TRUE(WaitForInput(40));
    ExpectInput(sent);
}

TEST_F(Receiver, ARunOfDatagramsTheSystemCoalescedReachesInputOneByOne)
{
    Start();
    int enabled = 0;
    socklen_t length = sizeof(enabled);
    // Coalesced receive has to be on for the receiver's socket, or the test is skipped.
    if (getsockopt(udp_, SOL_UDP, UDP_GRO, &enabled, &length) != 0 || !enabled)
        GTEST_SKIP() << "no coalesced receive here";
    // Three datagrams of one size and a shorter last one, sent as one message to be cut.
    Bytes run;
    std::vector<Bytes> sent;
    for (uint32_t i = 0; i < 4; ++i) {
        DatagramFields fields;
        fields.seq = i;
        // Three datagrams of 1040 bytes (1000 payload plus 40 header) and one of 50, 3170 bytes in
        // the run, which is what xtcpBytesIn must show.
        fields.payload = Bytes(i < 3 ? 1000 : 10, static_cast<uint8_t>(0x40 + i));
        sent.push_back(stacktest::Datagram(fields));
        run.insert(run.end(), sent.back().begin(), sent.back().end());
    }
    iovec data{run.data(), run.size()};
    // Room for one control message carrying a uint16_t, aligned for cmsghdr.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(uint16_t))] = {};
    msghdr message{};
    message.msg_name = &udpAddress_;
    message.msg_namelen = sizeof(udpAddress_);
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_UDP;
    c->cmsg_type = UDP_SEGMENT;
    c->cmsg_len = CMSG_LEN(sizeof(uint16_t));
    // The segment size equals one full datagram, so the system cuts the run into 1040, 1040, 1040
    // and 50 bytes.
    const uint16_t segment = 1040;
    std::memcpy(CMSG_DATA(c), &segment, sizeof(segment));
    if (sendmsg(peer_, &message, 0) != static_cast<ssize_t>(run.size()))
        GTEST_SKIP() << "the system does not cut runs of datagrams";
    ASSERT_TRUE(WaitForInput(4));
    ExpectInput(sent);
    EXPECT_EQ(xtcpReceived.load(), 4u);
    EXPECT_EQ(xtcpBytesIn.load(), run.size());
}

TEST_F(Receiver, ThePythonPeersSegmentsComeThrough)
{
    mmtest::PeerProcess peer({KM_PYTHON, std::string(KM_SOURCE_DIR) + "/tools/segpeer/main.py", "serve", "--peer",
                              "127.0.0.1:" + std::to_string(ntohs(udpAddress_.sin_port)), "--tuple",
                              "10.0.0.2:5000", "10.0.0.1:4000"},
                             true);
    const std::string listening = peer.WaitForLine("SEGPEER LISTENING");
    ASSERT_FALSE(listening.empty());
    // The peer's port is the last word of its listening line.
    conn_.remote.sin_port = htons(static_cast<uint16_t>(std::stoi(listening.substr(listening.rfind(' ') + 1))));
    Start();
    ASSERT_TRUE(peer.WriteLine("send seq=7 ack=9 flags=PA opts=ts=1:2 data=0102030405"));
    // 57 bytes: 20 of IP header, 20 of TCP header, 12 of options and 5 of data.
    ASSERT_EQ(peer.WaitForLine("SENT"), "SENT 57");
    // Three datagrams are sent but input expects two, the second being the last one sent, so the
    // one with a total length of 100 does not reach input.
    ASSERT_TRUE(peer.WriteLine("send totlen=100 data=00"));
    ASSERT_TRUE(peer.WriteLine("send mark=0 sum=0 data=ff"));
    ASSERT_TRUE(WaitForInput(2));
    std::lock_guard<std::mutex> hold(g_lock);
    ASSERT_EQ(g_input.size(), 2u);
    const Bytes& d = g_input[0];
    ASSERT_EQ(d.size(), 57u);
    // Offsets in the IPv4 and TCP headers: 12 to 15 the source address, 20 and 21 the source port,
    // 27 the low byte of the sequence number, 32 the data offset in words, 33 the flags.
    EXPECT_EQ(d[12], 10);
    EXPECT_EQ(d[15], 2) << "source 10.0.0.2";
    EXPECT_EQ(d[20] << 8 | d[21], 5000);
    EXPECT_EQ(d[27], 7) << "sequence 7";
    EXPECT_EQ(d[33], 0x18);
    EXPECT_EQ(d[32] >> 4, 8) << "20 + 12 option bytes";
    EXPECT_EQ(d.back(), 5);
    EXPECT_EQ(g_input[1].back(), 0xFF) << "unmarked with checksum 0: taken unchecked";
}

TEST_F(Receiver, AReceiverNeverStartedEndsWhenStopped)
{
    stacktest::DebugCapture log;
    ASSERT_TRUE(xtcp_receiver_prepare(&conn_));
    ASSERT_TRUE(xtcp_receiver_create(&conn_));
    xtcp_receiver_stop(&conn_);
    EXPECT_TRUE(log.Has("1: Receiver thread initialized and waiting for startsignal.\n"));
    EXPECT_FALSE(log.Has("1: Start receiver thread\n"));
    EXPECT_TRUE(log.Has("1: Stop receiver thread\n"));
}

TEST_F(Receiver, TheReceiveBufferHoldsTheLargestDatagram)
{
    ASSERT_TRUE(xtcp_receiver_prepare(&conn_));
    int value = 0;
    socklen_t length = sizeof(value);
    getsockopt(udp_, SOL_SOCKET, SO_RCVBUF, &value, &length);
    EXPECT_GE(value, 65536);
    // The buffer size is half the reported value minus one: 131072 gives 65535.
    EXPECT_EQ(conn_.rcvBufferSize, value / 2 - 1);
    EXPECT_GE(conn_.rcvBufferSize, 65535 - 1);
}

TEST_F(Receiver, ASocketErrorAbortsTheConnection)
{
    stacktest::DebugCapture log;
    // A port nobody listens on: the datagram sent there comes back as a refusal that the
    // connected socket reports to its next read.
    sockaddr_in closed{};
    // LoopbackUdp fills `closed` with the address of a fresh socket, which is closed at once so
    // nothing listens there.
    close(stacktest::LoopbackUdp(&closed));
    ASSERT_EQ(connect(udp_, reinterpret_cast<sockaddr*>(&closed), sizeof(closed)), 0);
    Start();
    ASSERT_EQ(send(udp_, "x", 1, 0), 1);
    // Waits at most 5 s for the receiver to clear `running` after the refused read.
    for (int i = 0; i < 5000 && conn_.running.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(conn_.running.load(), 0u);
    {
        std::lock_guard<std::mutex> hold(g_lock);
        EXPECT_EQ(g_aborts, 1);
    }
    EXPECT_TRUE(log.Has("1 recvfrom fail: " + std::to_string(ECONNREFUSED) + "\n"));
}
