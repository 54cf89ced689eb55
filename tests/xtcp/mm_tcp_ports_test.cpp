// The TCP operations a mediator may ask for, and the choice of the local UDP port.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <memory>

#include "mm_open_fixture.h"

using namespace mmtest;

namespace {

// A TCP socket on loopback; listening unless told otherwise.
class TcpSocket {
public:
    // Binding to port 0 lets the kernel choose a free port, and address_ is read back afterwards
    // so that port() and address() report the port actually taken.
    explicit TcpSocket(bool listening = true, int backlog = 4, const char* address = "127.0.0.1")
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = Loopback(0, address);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        if (listening)
            listen(fd_, backlog);
        address_ = LocalOf(fd_);
    }
    // Adopts a descriptor that is already open, such as one returned by accept, so that it is
    // closed with this object.
    explicit TcpSocket(int fd) : fd_(fd) { address_ = LocalOf(fd_); }
    ~TcpSocket()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    // Copies are deleted because two owners would close the same descriptor twice.
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;
    int fd() const { return fd_; }
    uint16_t port() const { return ntohs(address_.sin_port); }
    const sockaddr_in& address() const { return address_; }

private:
    int fd_ = -1;
    sockaddr_in address_{};
};

// A listener whose accept queue is full, so that a further connect stays under way.
struct SaturatedListener {
    // A backlog of 0 keeps the accept queue as short as the kernel allows, so only a few fillers
    // are needed to fill it.
    TcpSocket listener{true, 0};
    std::vector<std::unique_ptr<TcpSocket>> fillers;

    // Connects up to eight non-blocking fillers in turn and returns true at the first one that is
    // not writable within 200 ms, because that connect is still under way. It returns false when
    // all eight connected, and the caller then skips the test.
    bool Saturate()
    {
        for (int i = 0; i < 8; ++i) {
            auto filler = std::make_unique<TcpSocket>(false);
            fcntl(filler->fd(), F_SETFL, O_NONBLOCK);
            connect(filler->fd(), reinterpret_cast<const sockaddr*>(&listener.address()), sizeof(sockaddr_in));
            pollfd p{filler->fd(), POLLOUT, 0};
            const bool connected = poll(&p, 1, 200) == 1;
            // Every filler is kept, including the pending one, since closing any of them could
            // free a place in the queue.
            fillers.push_back(std::move(filler));
            if (!connected)
                return true;
        }
        return false;
    }
};

// Two consecutive free UDP ports on loopback.
uint16_t FreePortPair()
{
    // The first socket stays bound while the second binds port + 1, so both ports were free at
    // once. Both are closed on return, so the pair is only likely to still be free afterwards.
    // Port 65535 is skipped because one more would overflow uint16_t.
    for (int attempt = 0; attempt < 50; ++attempt) {
        UdpSocket first;
        if (first.port() == 65535)
            continue;
        UdpSocket second("127.0.0.1", static_cast<uint16_t>(first.port() + 1));
        // A failed bind leaves the second socket's port at 0, which never equals first + 1.
        if (second.port() == first.port() + 1)
            return first.port();
    }
    // 0 after 50 failed attempts; callers assert it is not 0.
    return 0;
}

}  // namespace

// The mediator asks for a connect to a listening target. The answer must report success, and
// MM_open must return that connected socket with the target as peer and its own bound endpoint as
// localPublic.
TEST_F(MmOpenTest, ConnectRequestReturnsTheConnectedTcpSocket)
{
    TcpSocket target;
    OpenRun run(&ctx_, sid_, kCid);
    const sockaddr_in client = Registration();
    mediator_.SendTo(TcpRequest(5, "127.0.0.1", target.port(), 2000), client);
    ExpectTcpAnswer(6, 1);
    run.Join();
    ASSERT_NE(run.result, INVALID_SOCKET) << "error " << run.error;
    EXPECT_EQ(run.isTcp, 1);
    EXPECT_TRUE(SameEndpoint(run.peer, target.address()));
    EXPECT_TRUE(SameEndpoint(run.localPublic, LocalOf(run.result)));
    // The socket has to be in blocking mode when it is handed back to the caller.
    EXPECT_EQ(fcntl(run.result, F_GETFL) & O_NONBLOCK, 0) << "blocking again";

    // The accepted end is wrapped so that it is closed, and data crossing to it shows the returned
    // socket is really connected.
    TcpSocket accepted(accept(target.fd(), nullptr, nullptr));
    ASSERT_EQ(send(run.result, "over tcp", 8, 0), 8);
    char buffer[16];
    ASSERT_EQ(recv(accepted.fd(), buffer, sizeof(buffer), 0), 8);
    EXPECT_EQ(std::string(buffer, 8), "over tcp");
}

// A refused connect is answered as failed, and the open does not end there: the peer's datagram
// that names the client completes it over UDP, so isTcp is 0.
TEST_F(MmOpenTest, RefusedConnectIsAFailedOperationNotAConnection)
{
    TcpSocket closedPort(false);  // bound, never listening: connects are refused
    UdpSocket peer;
    OpenRun run(&ctx_, sid_, kCid);
    const sockaddr_in client = Registration();
    mediator_.SendTo(TcpRequest(5, "127.0.0.1", closedPort.port(), 2000), client);
    ExpectTcpAnswer(6, 0);
    peer.SendTo(WithEndpoint(16, client), client);
    run.Join();
    ASSERT_NE(run.result, INVALID_SOCKET) << "error " << run.error;
    EXPECT_EQ(run.isTcp, 0);
}

// The saturated listener keeps the requested connect pending for up to its 60000 ms. The UDP path
// opened by the peer must finish first and return a UDP socket.
TEST_F(MmOpenTest, ConnectStillUnderWayLosesToTheUdpPath)
{
    SaturatedListener busy;
    if (!busy.Saturate())
        GTEST_SKIP() << "could not fill the accept queue";
    UdpSocket peer;
    // The count is taken before the run, and the comparison after the inner scope, where the
    // OpenRun destructor has closed its returned socket. Any extra descriptor left then would be
    // the abandoned TCP one.
    const int before = CountOpenDescriptors();
    {
        OpenRun run(&ctx_, sid_, kCid);
        const sockaddr_in client = Registration();
        // A connect that may wait a minute: the path below wins long before.
        mediator_.SendTo(TcpRequest(5, "127.0.0.1", busy.listener.port(), 60000), client);
        ASSERT_TRUE(Handled(client)) << "the connect is under way";
        peer.SendTo(WithEndpoint(16, client), client);
        run.Join();
        ASSERT_NE(run.result, INVALID_SOCKET) << "error " << run.error;
        EXPECT_EQ(run.isTcp, 0) << "the unfinished TCP socket is never returned";
        EXPECT_TRUE(SameEndpoint(run.peer, peer.address()));
        EXPECT_LT(run.elapsedMs, 60000) << "the path did not wait for the connect";
    }
    EXPECT_EQ(CountOpenDescriptors(), before) << "the pending TCP socket was closed";
}

// A listen request with port 0 is answered with the port actually listened on. A caller connecting
// from the named address is accepted, becomes the peer, and the listening endpoint becomes
// localPublic.
TEST_F(MmOpenTest, ListenRequestAcceptsTheNamedPeer)
{
    OpenRun run(&ctx_, sid_, kCid);
    const sockaddr_in client = Registration();
    mediator_.SendTo(TcpRequest(2, "127.0.0.1", 0, 3000), client);
    Bytes answer;
    ASSERT_TRUE(mediator_.ReceiveType(3, &answer));
    ASSERT_EQ(answer.size(), 28u);
    // Bytes 24 and 25 hold the port high byte first, unlike the little-endian header fields. For
    // example, 0x1F then 0x90 gives 8080.
    const uint16_t port = static_cast<uint16_t>(answer[24] << 8 | answer[25]);
    ASSERT_NE(port, 0);

    TcpSocket caller(false);
    const sockaddr_in listening = Loopback(port);
    ASSERT_EQ(connect(caller.fd(), reinterpret_cast<const sockaddr*>(&listening), sizeof(listening)), 0);
    ExpectTcpAnswer(4, 1);
    run.Join();
    ASSERT_NE(run.result, INVALID_SOCKET) << "error " << run.error;
    EXPECT_EQ(run.isTcp, 1);
    EXPECT_TRUE(SameEndpoint(run.peer, caller.address()));
    EXPECT_TRUE(SameEndpoint(run.localPublic, listening));
    ASSERT_EQ(send(caller.fd(), "hi", 2, 0), 2);
    char buffer[4];
    EXPECT_EQ(recv(run.result, buffer, sizeof(buffer), 0), 2);
}

TEST_F(MmOpenTest, ListenRefusesAConnectionFromAnotherAddressAndGoesOnOverUdp)
{
    UdpSocket peer;
    OpenRun run(&ctx_, sid_, kCid);
    const sockaddr_in client = Registration();
    mediator_.SendTo(TcpRequest(2, "127.0.0.2", 0, 3000), client);
    Bytes answer;
    ASSERT_TRUE(mediator_.ReceiveType(3, &answer));
    const uint16_t port = static_cast<uint16_t>(answer[24] << 8 | answer[25]);
    TcpSocket caller(false);
    const sockaddr_in listening = Loopback(port);
    // The connect's own result is not checked, since only the answer and the UDP outcome are under
    // test.
    connect(caller.fd(), reinterpret_cast<const sockaddr*>(&listening), sizeof(listening));
    ExpectTcpAnswer(4, 0);
    peer.SendTo(WithEndpoint(16, client), client);
    run.Join();
    ASSERT_NE(run.result, INVALID_SOCKET) << "error " << run.error;
    EXPECT_EQ(run.isTcp, 0);
}

// The first listen gets no caller within its 100 ms and is answered as failed. The second is
// cancelled, after which connecting to its port fails. The final type-24 datagram with 0 ends the
// open itself.
TEST_F(MmOpenTest, ListenWaitRunsOutAndCancelClosesTheListener)
{
    OpenRun run(&ctx_, sid_, kCid);
    const sockaddr_in client = Registration();
    mediator_.SendTo(TcpRequest(2, "127.0.0.1", 0, 100), client);
    Bytes answer;
    ASSERT_TRUE(mediator_.ReceiveType(3, &answer));
    ExpectTcpAnswer(4, 0);  // nobody came within 100 ms

    mediator_.SendTo(TcpRequest(2, "127.0.0.1", 0, 5000), client);
    ASSERT_TRUE(mediator_.ReceiveType(3, &answer));
    const uint16_t port = static_cast<uint16_t>(answer[24] << 8 | answer[25]);
    mediator_.SendTo(Dg(24, 7), client);
    ASSERT_TRUE(Handled(client)) << "TCPCANCEL handled";
    TcpSocket caller(false);
    const sockaddr_in listening = Loopback(port);
    EXPECT_NE(connect(caller.fd(), reinterpret_cast<const sockaddr*>(&listening), sizeof(listening)), 0)
        << "TCPCANCEL closed the listener";
    mediator_.SendTo(Dg(24, 0), client);
    run.Join();
    // error is set only when MM_open returned INVALID_SOCKET, so a non-zero code also shows the
    // open failed.
    EXPECT_EQ(run.error, 1223u);
}

// While a listen is still pending, a further TCP request fails the whole open instead of being
// queued.
TEST_F(MmOpenTest, SecondTcpRequestWhileOnePendsFails)
{
    OpenRun run(&ctx_, sid_, kCid);
    const sockaddr_in client = Registration();
    mediator_.SendTo(TcpRequest(2, "127.0.0.1", 0, 3000), client);
    Bytes answer;
    ASSERT_TRUE(mediator_.ReceiveType(3, &answer));
    mediator_.SendTo(TcpRequest(5, "127.0.0.1", 9, 3000), client);
    run.Join();
    EXPECT_EQ(run.result, INVALID_SOCKET);
    EXPECT_EQ(run.error, 5023u);
}

// With lowest equal to highest, registration comes from exactly that port. With no mediator answer
// within 150 ms, the open times out and portNext wraps back to the lowest. When that single port
// is taken, the open fails rather than trying any port outside the range.
TEST_F(MmOpenTest, OnePortRangeTriesExactlyThatPortAndWraps)
{
    UseServer(150);
    const uint16_t port = FreePortPair();
    ASSERT_NE(port, 0);
    MM_setLocalPortRange(&ctx_, port, port);
    {
        OpenRun run(&ctx_, sid_, kCid);
        EXPECT_EQ(ntohs(Registration().sin_port), port);
        run.Join();
        EXPECT_EQ(run.error, 10060u);
    }
    EXPECT_EQ(ctx_.portNext, port) << "after the highest comes the lowest";

    UdpSocket holder("127.0.0.1", port);
    ASSERT_EQ(holder.port(), port);
    OpenRun busy(&ctx_, sid_, kCid);
    busy.Join();
    EXPECT_EQ(busy.error, 10048u);
}

// The lower port is held, so the open registers from port + 1. Because port + 1 is the highest in
// the range, portNext wraps back to port. FreePortPair makes port + 1 likely to be free.
TEST_F(MmOpenTest, PortInUseMovesOnToTheNextOne)
{
    UseServer(150);
    const uint16_t port = FreePortPair();
    ASSERT_NE(port, 0);
    UdpSocket holder("127.0.0.1", port);
    MM_setLocalPortRange(&ctx_, port, port + 1);
    ctx_.portNext = port;
    OpenRun run(&ctx_, sid_, kCid);
    EXPECT_EQ(ntohs(Registration().sin_port), port + 1);
    run.Join();
    EXPECT_EQ(ctx_.portNext, port);
}

// An unset range, and one whose bounds are the wrong way round, become the default.
TEST_F(MmOpenTest, UnsetOrReversedRangeBecomesTheDefaultOne)
{
    UseServer(100);
    // A zero lowest, a zero highest, and lowest above highest each reset the range to 1024 to
    // 65535, and the bound port lies within it.
    for (const auto& [lowest, highest] : {std::pair{0, 5000}, std::pair{6000, 0}, std::pair{6000, 5000}}) {
        MM_setLocalPortRange(&ctx_, lowest, highest);
        OpenRun run(&ctx_, sid_, kCid);
        const uint16_t bound = ntohs(Registration().sin_port);
        run.Join();
        EXPECT_EQ(ctx_.portLowest, 1024);
        EXPECT_EQ(ctx_.portHighest, 65535);
        EXPECT_GE(bound, 1024);
    }
}

// MM_useServer stores the server as AF_INET with the port in network order and keeps the time-out.
// "localhost" resolves to 127.0.0.1.
TEST(MmUseServer, ResolvesDottedTextAndLocalNames)
{
    MM_Context ctx{};
    ASSERT_EQ(MM_useServer(&ctx, "127.0.0.1", 4000, 5000), 0);
    EXPECT_EQ(ctx.serverAddress.sin_family, AF_INET);
    EXPECT_EQ(ntohs(ctx.serverAddress.sin_port), 4000);
    EXPECT_EQ(ctx.timeoutMs, 5000u);
    ASSERT_EQ(MM_useServer(&ctx, "localhost", 4001, 0), 0);
    EXPECT_EQ(ctx.serverAddress.sin_addr.s_addr, inet_addr("127.0.0.1"));

    // (Names that would need a name server are left out: tests stay on loopback.)
    EXPECT_NE(MM_useServer(&ctx, "", 1, 1), 0);
    // A failed call clears the family, so an earlier successful server is not silently reused.
    EXPECT_EQ(ctx.serverAddress.sin_family, 0) << "unusable until the next success";

    // Without a usable server the rendezvous fails at once and closes the socket.
    const int before = CountOpenDescriptors();
    EXPECT_EQ(MM_open(&ctx, 1, MM_socket(), "0123456789abcdef", 1, nullptr, nullptr, nullptr), INVALID_SOCKET);
    EXPECT_NE(GetLastError(), 0u);
    EXPECT_EQ(CountOpenDescriptors(), before);
}
