// Sending: the header the datagram layer finishes, the packet counter, the checksum
// (checked here and by the Python segment peer), and a full socket buffer.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "../../peer_process.h"
#include "ip_test_fixture.h"

using namespace xtcp;
using stacktest::Bytes;

namespace {

// Uses the connection fixture as it is: each test gets a PCB whose UDP socket sends to peer_, and
// TearDown clears any send hook with ip_set_send_function(nullptr).
class IpOutput : public stacktest::ConnectionTest {};

// Shared between the tests and FailingSend: the calls made, the failures still to fake, and the
// errno each faked failure sets. Each test sets them before its ip_output.
std::atomic<int> g_sendCalls{0};
std::atomic<int> g_failures{0};
std::atomic<int> g_errno{EAGAIN};

// Send hook with the signature ip_set_send_function takes. While g_failures is above zero it uses
// one up and returns -1 with errno set to g_errno. Otherwise it passes the call on to
// xtcp::sendto, so the datagram really leaves.
long FailingSend(int fd, const void* data, unsigned length, int flags, unsigned address, unsigned short port)
{
    ++g_sendCalls;
    if (g_failures > 0) {
        --g_failures;
        errno = g_errno;
        return -1;
    }
    return xtcp::sendto(fd, data, length, flags, address, port);
}

}  // namespace

TEST_F(IpOutput, FinishesTheHeaderAndChecksumsTheWholeDatagram)
{
    const Bytes payload = {'h', 'e', 'l', 'l', 'o', '!', '!'};
    EXPECT_EQ(ip_output(Segment(payload), nullptr, nullptr, 0, nullptr, inp_), 0);
    Bytes d = stacktest::ReceiveDatagram(peer_);
    // 40 header bytes plus the 7-byte payload.
    ASSERT_EQ(d.size(), 47u);
    EXPECT_EQ(d[0], 0x45);
    EXPECT_EQ(d[2] << 8 | d[3], 47);
    EXPECT_EQ(d[4] << 8 | d[5], 1) << "the first packet carries 1";
    EXPECT_EQ(d[6], 0x40);
    EXPECT_EQ(d[7], 0x80);
    EXPECT_EQ(d[9], 6);
    EXPECT_EQ(d[36], 0);
    EXPECT_EQ(d[37], 0) << "the TCP checksum field is sent as 0";
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), d.begin() + 40));
    // The stored checksum is checked by zeroing its field and summing all 47 bytes, payload
    // included, with the tests' own RFC 1071 routine.
    const uint16_t stored = static_cast<uint16_t>(d[10] << 8 | d[11]);
    d[10] = d[11] = 0;
    EXPECT_EQ(stored, stacktest::ReferenceChecksum(d));
    EXPECT_EQ(xtcpSent.load(), 1u);
    EXPECT_EQ(xtcpBytesOut.load(), 47u);
}

TEST_F(IpOutput, TheMarkerReplacesBitsFiveAndSixOfTheFragmentField)
{
    struct Case {
        uint16_t off;
        uint8_t high, low;
    };
    // Bits 0x0060 are cleared and 0x0080 is set, while the other bits are kept. So IP_DF gives
    // 0x4080, 0x0060 becomes 0x0080, and 0x401F becomes 0x409F.
    for (const Case& c : {Case{IP_DF, 0x40, 0x80}, Case{0, 0x00, 0x80}, Case{0x0060, 0x00, 0x80},
                          Case{0x401F, 0x40, 0x9F}}) {
        ip_output(Segment({}, c.off), nullptr, nullptr, 0, nullptr, inp_);
        const Bytes d = stacktest::ReceiveDatagram(peer_);
        ASSERT_EQ(d.size(), 40u);
        EXPECT_EQ(d[6], c.high) << std::hex << c.off;
        EXPECT_EQ(d[7], c.low) << std::hex << c.off;
    }
}

TEST_F(IpOutput, ThePacketCounterStartsAtOneAndWraps)
{
    ip_output(Segment({}), nullptr, nullptr, 0, nullptr, inp_);
    EXPECT_EQ(stacktest::ReceiveDatagram(peer_)[5], 1);
    // Uses up ids 2 through 65535 (65534 calls). The next packet takes the 16-bit counter past
    // 65535 to 0, and the one after gets 1.
    for (int i = 2; i <= 65535; ++i)
        ip_newid();
    ip_output(Segment({}), nullptr, nullptr, 0, nullptr, inp_);
    const Bytes d = stacktest::ReceiveDatagram(peer_);
    ASSERT_EQ(d.size(), 40u);
    EXPECT_EQ(d[4] << 8 | d[5], 0) << "the 65,536th packet carries 0";
    ip_output(Segment({}), nullptr, nullptr, 0, nullptr, inp_);
    EXPECT_EQ(stacktest::ReceiveDatagram(peer_)[5], 1);
}

TEST_F(IpOutput, APacketWithoutItsConnectionIsDropped)
{
    stacktest::DebugCapture log;
    // A null PCB still returns 0: the segment is logged and dropped, not reported to the caller as
    // an error.
    EXPECT_EQ(ip_output(Segment({1, 2, 3}), nullptr, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(log.Count("ip_output(): packet not sent due to missing inp\n"), 1);
    EXPECT_TRUE(stacktest::ReceiveDatagram(peer_, 50).empty());
    EXPECT_EQ(xtcpSent.load(), 0u);
}

TEST_F(IpOutput, AFullSocketBufferIsRetriedABoundedNumberOfTimes)
{
    stacktest::DebugCapture log;
    ip_set_send_function(FailingSend);
    g_sendCalls = 0;
    g_errno = EAGAIN;
    // Two faked EAGAIN failures, then the real send: three calls in all, and each failure logs one
    // retry line.
    g_failures = 2;
    ip_output(Segment({7}), nullptr, nullptr, 0, nullptr, inp_);
    EXPECT_EQ(g_sendCalls, 3);
    EXPECT_EQ(log.Count("sendto() failed, retrying\n"), 2);
    EXPECT_EQ(stacktest::ReceiveDatagram(peer_).size(), 41u) << "the third attempt went out";

    // Always full: given up after the retries, counted, and the caller goes on.
    log.Clear();
    g_sendCalls = 0;
    // More failures than the retries allow: the first try plus IP_SEND_RETRIES retries, then the
    // packet counts as dropped. g_failures is left above zero and is set again below.
    g_failures = 1000;
    ip_output(Segment({7}), nullptr, nullptr, 0, nullptr, inp_);
    EXPECT_EQ(g_sendCalls, 1 + IP_SEND_RETRIES);
    EXPECT_EQ(xtcpDropped.load(), 1u);
    EXPECT_EQ(log.Count("ip_output(): socket buffer full, packet dropped\n"), 1);

    // Other errors are not retried.
    log.Clear();
    g_sendCalls = 0;
    // EHOSTUNREACH fails once and is logged with its errno number, with no second call.
    g_errno = EHOSTUNREACH;
    g_failures = 1;
    ip_output(Segment({7}), nullptr, nullptr, 0, nullptr, inp_);
    EXPECT_EQ(g_sendCalls, 1);
    EXPECT_EQ(log.Count("\nip_output(): " + std::to_string(EHOSTUNREACH) + "\n"), 1);
    // Clears the faked failures, so the hook passes sends straight through until TearDown removes
    // it.
    g_failures = 0;
}

TEST_F(IpOutput, ThePythonPeerTakesWhatIsSent)
{
    mmtest::PeerProcess peer({KM_PYTHON, std::string(KM_SOURCE_DIR) + "/tools/segpeer/main.py", "serve"}, true);
    const std::string listening = peer.WaitForLine("SEGPEER LISTENING");
    ASSERT_FALSE(listening.empty());
    // The peer prints its port as the last word of its listening line. Pointing the connection's
    // remote port there sends the following datagrams to the Python peer.
    conn_.remote.sin_port = htons(static_cast<uint16_t>(std::stoi(listening.substr(listening.rfind(' ') + 1))));
    Bytes payload(1300);
    // Bytes i*7 truncated to 8 bits vary across the 1300, so a changed or shifted byte shows in
    // the hex dump.
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i * 7);
    ip_output(Segment(payload), nullptr, nullptr, 0, nullptr, inp_);
    // Fragment field 0 plus the marker should read off=0x0080, against 0x4080 for the IP_DF
    // datagram before it.
    ip_output(Segment({0xAB}, 0), nullptr, nullptr, 0, nullptr, inp_);
    const std::string first = peer.WaitForLine("RECV");
    // size=1340 is 40 header bytes plus 1300 of payload; ids 1 and 2 follow from a fresh counter.
    EXPECT_NE(first.find(" size=1340 id=1 off=0x4080 ttl=64 src=10.0.0.1 dst=10.0.0.2 sport=4000 dport=5000 "),
              std::string::npos)
        << first;
    EXPECT_NE(first.find(" len=1300 data=" + stacktest::Hex(payload)), std::string::npos);
    const std::string second = peer.WaitForLine("RECV");
    EXPECT_NE(second.find(" id=2 off=0x0080 "), std::string::npos) << second;
    EXPECT_NE(second.find(" data=ab"), std::string::npos) << second;
}
