// MM_open against a scripted mediator and peer on loopback: the test plays the server
// with a UDP socket of its own and sends exactly the datagrams each case needs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstring>

#include "mm_open_fixture.h"

using namespace mmtest;

// The whole UDP exchange in order: MMCONNECT to the mediator, an open request naming the peer,
// MMOPEN and MMACKOPEN both ways, the echoed MMACKOPEN, then MMSYNCADDR. Each step waits for the
// previous answer, so a reordering in the client stalls here.
TEST_F(MmOpenTest, PunchesThroughThePeerExchangeAndReturnsAConnectedUdpSocket)
{
    LogCapture log;
    UdpSocket peer;
    OpenRun run(&ctx_, sid_, kCid);

    Bytes connect;
    // The address MMCONNECT came from is the client's socket; every later datagram, from mediator
    // or peer, is sent there.
    const sockaddr_in client = Registration(&connect);
    ASSERT_EQ(connect.size(), 36u);
    EXPECT_EQ(GetU16LE(connect, 0), 36);
    EXPECT_EQ(0, std::memcmp(&connect[4], sid_.data(), 16));
    EXPECT_EQ(GetU32LE(connect, 20), kCid);
    // Address and port are compared as raw bytes of sin_addr and sin_port, so MMCONNECT carries
    // its endpoint in network order, unlike the little-endian length and connection id.
    EXPECT_EQ(0, std::memcmp(&connect[24], &client.sin_addr.s_addr, 4)) << "local address";
    EXPECT_EQ(0, std::memcmp(&connect[28], &client.sin_port, 2)) << "local port";
    EXPECT_EQ(GetU16LE(connect, 32), 6);

    // Default step 0, count 1 and type 12 name the peer socket as the only port to open.
    mediator_.SendTo(OpenRequestFor(peer), client);
    Bytes d;
    sockaddr_in from{};
    ASSERT_TRUE(peer.ReceiveType(14, &d, &from)) << "no MMOPEN";
    EXPECT_EQ(d.size(), 24u);
    // MMOPEN leaves from the same socket the client registered with, so one socket serves both the
    // mediator and the peer.
    EXPECT_TRUE(SameEndpoint(from, client));

    // The peer's MMOPEN is answered with MMACKOPEN naming the peer as the client saw it.
    peer.SendTo(Dg(24, 14), client);
    ASSERT_TRUE(peer.ReceiveType(15, &d));
    ASSERT_EQ(d.size(), 32u);
    EXPECT_EQ(0, std::memcmp(&d[24], &peer.address().sin_addr.s_addr, 4));
    EXPECT_EQ(0, std::memcmp(&d[28], &peer.address().sin_port, 2));

    // The peer's MMACKOPEN is echoed; MMSYNCADDR closes the exchange.
    peer.SendTo(WithEndpoint(15, client), client);
    ASSERT_TRUE(peer.ReceiveType(15, &d));
    const sockaddr_in publicAddress = Loopback(4242, "127.9.9.9");
    peer.SendTo(WithEndpoint(16, publicAddress), client);
    run.Join();

    ASSERT_NE(run.result, INVALID_SOCKET) << "error " << run.error;
    EXPECT_EQ(run.isTcp, 0);
    EXPECT_TRUE(SameEndpoint(run.peer, peer.address()));
    EXPECT_TRUE(SameEndpoint(run.localPublic, publicAddress));
    sockaddr_in connectedTo{};
    socklen_t length = sizeof(connectedTo);
    // getpeername succeeds on a UDP socket only once it is connected; here it must name the peer.
    ASSERT_EQ(getpeername(run.result, reinterpret_cast<sockaddr*>(&connectedTo), &length), 0);
    EXPECT_TRUE(SameEndpoint(connectedTo, peer.address()));
    int timeoutMs = -1;
    socklen_t optionLength = sizeof(timeoutMs);
    // Reading SO_RCVTIMEO gives 0, so the returned socket is left with no receive time-out.
    ASSERT_EQ(win_getsockopt(run.result, SOL_SOCKET, SO_RCVTIMEO, &timeoutMs, &optionLength), 0);
    EXPECT_EQ(timeoutMs, 0);

    // The path carries data both ways; nobody else reaches the socket.
    ASSERT_EQ(send(run.result, "ping", 4, 0), 4);
    ASSERT_TRUE(peer.Receive(&d));
    EXPECT_EQ(std::string(d.begin(), d.end()), "ping");
    // The connected socket filters by source: the mediator's three bytes never reach recv, which
    // returns the peer's four.
    mediator_.SendTo(Bytes{1, 2, 3}, client);
    peer.SendTo(Bytes{'p', 'o', 'n', 'g'}, client);
    char buffer[16];
    ASSERT_EQ(recv(run.result, buffer, sizeof(buffer), 0), 4);
    EXPECT_EQ(std::string(buffer, 4), "pong");

    EXPECT_TRUE(log.Contains(L"natudp: Sent MMCONNECT packet to VuvovEvazo server."));
    EXPECT_TRUE(log.Contains(L"natudp: UDP port open to 127.0.0.1:" + std::to_wstring(peer.port())));
    EXPECT_TRUE(log.Contains(L"natudp:   Local public address is 127.9.9.9:4242"));
}

TEST_F(MmOpenTest, SilentMediatorTimesOutAndLeavesNoDescriptorOpen)
{
    LogCapture log;
    UseServer(300);
    // Counted before MM_socket() creates the caller's socket, so that socket must be closed by
    // MM_open as well.
    const int before = CountOpenDescriptors();
    {
        OpenRun run(&ctx_, sid_, kCid, 1, MM_socket());
        Registration();
        run.Join();
        EXPECT_EQ(run.result, INVALID_SOCKET);
        EXPECT_EQ(run.error, 10060u);
        // 280 leaves 20 ms of slack below the 300 ms time-out; the upper bound catches 300 read as
        // seconds.
        EXPECT_GE(run.elapsedMs, 280);
        EXPECT_LT(run.elapsedMs, km_test::kProcessWaitMs) << "the time-out in seconds rather than milliseconds";
    }
    // The inner block has ended run, so its thread and sockets are gone before counting.
    EXPECT_EQ(CountOpenDescriptors(), before) << "the caller's socket and every probe are closed";
    EXPECT_TRUE(log.Contains(L"natudp: Error: 10060."));
}

TEST_F(MmOpenTest, AbortEndsWithCancelledAndNoResult)
{
    OpenRun run(&ctx_, sid_, kCid);
    const sockaddr_in client = Registration();
    // The rendezvous has begun, yet after MMABORT no MMRESULT follows, unlike the time-out case
    // below.
    BeginWithNoPorts(client);
    mediator_.SendTo(Dg(24, 0), client);
    run.Join();
    EXPECT_EQ(run.error, 1223u);
    Bytes d;
    // Waits 300 ms for an MMRESULT that must not come.
    EXPECT_FALSE(mediator_.ReceiveType(21, &d, nullptr, 300)) << "no MMRESULT after MMABORT";
}

TEST_F(MmOpenTest, FailureAfterTheRendezvousBeganIsReportedToTheMediator)
{
    UseServer(300);
    OpenRun run(&ctx_, sid_, kCid);
    BeginWithNoPorts(Registration());
    run.Join();
    EXPECT_EQ(run.error, 10060u);
    // With 300 ms and no ports the rendezvous times out, and that 10060 is also sent to the
    // mediator in MMRESULT.
    ExpectResult(10060);
}

namespace {

struct FloodCase {
    const char* name;
    // Builds one invalid datagram; `peer` may be used as a wrong source.
    Bytes (*make)(const Bytes& sid, const sockaddr_in& peer);
    bool fromPeer;  // sent from another socket than the mediator's
};

// Each entry builds a datagram the client must reject: 20 bytes is under the 24-byte header, Make
// writes length 36 before resize appends four bytes, and the last two are valid datagrams from a
// socket other than the mediator's.
const FloodCase kFloodCases[] = {
    {"short", [](const Bytes& sid, const sockaddr_in&) { Bytes d = Make(24, 0, sid, kCid); d.resize(20); return d; },
     false},
    {"length field 36, 40 bytes",
     [](const Bytes& sid, const sockaddr_in&) { Bytes d = Make(36, 12, sid, kCid); d.resize(40); return d; }, false},
    {"oversized", [](const Bytes& sid, const sockaddr_in&) { return Make(100, 12, sid, kCid); }, false},
    {"foreign session id",
     [](const Bytes& sid, const sockaddr_in&) { Bytes other = sid; other[0] ^= 0xFF; return Make(24, 0, other, kCid); },
     false},
    {"foreign connection id", [](const Bytes& sid, const sockaddr_in&) { return Make(24, 0, sid, kCid + 1); }, false},
    {"unknown type", [](const Bytes& sid, const sockaddr_in&) { return Make(24, 11, sid, kCid); }, false},
    {"type with the role bit", [](const Bytes& sid, const sockaddr_in&) { return Make(24, 0x8000, sid, kCid); },
     false},
    {"size not the type's", [](const Bytes& sid, const sockaddr_in&) { return Make(32, 12, sid, kCid); }, false},
    {"nine ports",
     [](const Bytes& sid, const sockaddr_in& p) {
         // Step 1 with a count of 9 ports, beyond what an open request may list.
         return OpenRequest(12, sid, kCid, p.sin_addr.s_addr, ntohs(p.sin_port), 1, 9);
     },
     false},
    {"reserved type 10", [](const Bytes& sid, const sockaddr_in&) { return Make(24, 10, sid, kCid); }, false},
    {"abort from a stranger", [](const Bytes& sid, const sockaddr_in&) { return Make(24, 0, sid, kCid); }, true},
    {"TCP request from a stranger",
     [](const Bytes& sid, const sockaddr_in&) { return Make(36, 5, sid, kCid); }, true},
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const FloodCase& c, std::ostream* os)
{
    *os << c.name;
}

class MmFloodTest : public MmOpenTest, public ::testing::WithParamInterface<FloodCase> {
protected:
    // Sends `count` copies at a pace the client keeps up with.
    void Flood(const Bytes& datagram, const UdpSocket& from, const sockaddr_in& client, int count)
    {
        for (int i = 0; i < count; ++i) {
            from.SendTo(datagram, client);
            // A 2 ms pause after every eighth copy: 255 copies give 31 pauses, about 62 ms in all.
            if (i % 8 == 7)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
};

}  // namespace

// 255 invalid datagrams are borne; the exchange still completes.
TEST_P(MmFloodTest, TwoHundredFiftyFiveInvalidDatagramsAreBorne)
{
    const FloodCase& c = GetParam();
    UdpSocket stranger;
    OpenRun run(&ctx_, sid_, kCid);
    const sockaddr_in client = Registration();
    Flood(c.make(sid_, stranger.address()), c.fromPeer ? stranger : mediator_, client, 255);
    // One MMSYNCADDR from the stranger must still end MM_open with a socket, so none of the 255
    // rejected datagrams ended it.
    stranger.SendTo(WithEndpoint(16, client), client);
    run.Join();
    EXPECT_NE(run.result, INVALID_SOCKET) << c.name << ": error " << run.error;
}

// The 256th ends the rendezvous with 4, and the mediator hears it.
TEST_P(MmFloodTest, TheTwoHundredFiftySixthEndsTheRendezvous)
{
    const FloodCase& c = GetParam();
    UdpSocket stranger;
    OpenRun run(&ctx_, sid_, kCid);
    const sockaddr_in client = Registration();
    // Begun first, so the failure at the 256th is also reported in MMRESULT.
    BeginWithNoPorts(client);
    Flood(c.make(sid_, stranger.address()), c.fromPeer ? stranger : mediator_, client, 256);
    run.Join();
    EXPECT_EQ(run.result, INVALID_SOCKET) << c.name;
    EXPECT_EQ(run.error, 4u) << c.name;
    ExpectResult(4);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MmFloodTest, ::testing::ValuesIn(kFloodCases),
                         [](const ::testing::TestParamInfo<FloodCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST_F(MmOpenTest, EachAckOpenGivesTheClientTwoMoreSeconds)
{
    // The client starts with 400 ms, far less than the rendezvous below takes.
    UseServer(400);
    UdpSocket peer;
    const auto start = std::chrono::steady_clock::now();
    OpenRun run(&ctx_, sid_, kCid);
    const sockaddr_in client = Registration();
    // Thirty of them: a minute more, which a busy machine does not use up before the
    // confirmation below.
    for (int i = 0; i < 30; ++i) {
        peer.SendTo(WithEndpoint(15, client), client);
        Bytes d;
        ASSERT_TRUE(peer.ReceiveType(15, &d)) << "echoed MMACKOPEN " << i;
    }
    // Well past the time-out the client began with.
    std::this_thread::sleep_until(start + std::chrono::milliseconds(1000));
    peer.SendTo(WithEndpoint(16, client), client);
    run.Join();
    EXPECT_NE(run.result, INVALID_SOCKET) << "error " << run.error;
}

TEST_F(MmOpenTest, OpenRequestsSendToEveryPortAndTheSendVariantTellsTheServer)
{
    UdpSocket peer;
    OpenRun run(&ctx_, sid_, kCid);
    const sockaddr_in client = Registration();
    // Type 19 with count 3: three MMOPENs to the peer, then MMOPENSENT of 24 bytes to the
    // mediator.
    mediator_.SendTo(OpenRequestFor(peer, 0, 3, 19), client);
    Bytes d;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(peer.ReceiveType(14, &d)) << "MMOPEN " << i;
    ASSERT_TRUE(mediator_.ReceiveType(20, &d)) << "MMOPENSENT";
    EXPECT_EQ(d.size(), 24u);
    mediator_.SendTo(OpenRequestFor(peer, 0, 0), client);
    // With count 0 nothing is sent within 200 ms.
    EXPECT_FALSE(peer.Receive(&d, nullptr, 200)) << "no port, no MMOPEN";
    mediator_.SendTo(Dg(24, 0), client);
    run.Join();
    EXPECT_EQ(run.error, 1223u);
}

TEST_F(MmOpenTest, TestRequestsAreAnsweredAtEveryListedAddress)
{
    UdpSocket first;
    UdpSocket second;
    OpenRun run(&ctx_, sid_, kCid);
    const sockaddr_in client = Registration();
    // 28 bytes hold the header and a count at 24; each listed endpoint takes 8 more, at 28 and 36.
    Bytes request = Dg(28 + 16, 8);
    PutU16LE(request, 24, 2);
    PutEndpoint(request, 28, first.address().sin_addr.s_addr, first.port());
    PutEndpoint(request, 36, second.address().sin_addr.s_addr, second.port());
    mediator_.SendTo(request, client);
    Bytes d;
    for (const UdpSocket* target : {&first, &second}) {
        sockaddr_in from{};
        ASSERT_TRUE(target->ReceiveType(9, &d, &from));
        EXPECT_EQ(d.size(), 24u);
        EXPECT_TRUE(SameEndpoint(from, client));
    }
    mediator_.SendTo(Dg(24, 0), client);
    run.Join();
    EXPECT_EQ(run.error, 1223u);
}
