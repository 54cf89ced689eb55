// Both roles of the client meeting each other on loopback, and hole punching through
// two address-translating routers built from network namespaces: client and host each
// sit behind a router that masquerades and drops unsolicited inbound traffic, the
// mediator sits between the routers. The namespace tests need root, `ip netns` and
// nft, and are skipped otherwise; every address they use lives inside namespaces they
// create and delete.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "mm_test_support.h"
#include "support/nat_namespaces.h"

using namespace mmtest;
using namespace nattest;

namespace {

constexpr uint32_t kNatCid = 9001;

// The test's mediator: pairs the two registrations and names each side to the other.
class NamespaceMediator {
public:
    NamespaceMediator(const std::string& ns, const char* address) : address_(address)
    {
        thread_ = InNamespace(ns, [this](bool entered) {
            if (entered)
                Serve();
            ready_ = true;
        });
        while (!ready_ && port_ == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~NamespaceMediator()
    {
        stop_ = true;
        thread_.join();
    }
    uint16_t port() const { return port_; }
    // The code of the MMRESULT a side sent (client: role bit clear), or -1.
    long ResultOf(bool client) const { return client ? clientResult_.load() : hostResult_.load(); }

private:
    void Serve()
    {
        UdpSocket socket(address_, 0);
        if (socket.fd() < 0 || socket.port() == 0)
            return;
        port_ = socket.port();
        sockaddr_in client{};
        sockaddr_in host{};
        while (!stop_) {
            Bytes d;
            sockaddr_in from{};
            if (!socket.Receive(&d, &from, 50) || d.size() < 24 || GetU16LE(d, 0) != d.size())
                continue;
            const uint16_t type = GetU16LE(d, 2);
            const Bytes sid(d.begin() + 4, d.begin() + 20);
            if ((type & 0x7FFF) == 21 && d.size() == 28)
                ((type & 0x8000) ? hostResult_ : clientResult_) = GetU32LE(d, 24);
            if ((type & 0x7FFF) != 17)
                continue;
            ((type & 0x8000) ? host : client) = from;
            if (client.sin_port == 0 || host.sin_port == 0)
                continue;
            for (const auto& [to, other] : {std::pair{client, host}, std::pair{host, client}})
                socket.SendTo(OpenRequest(12, sid, GetU32LE(d, 20), other.sin_addr.s_addr, ntohs(other.sin_port), 1, 1),
                              to);
        }
    }

    const char* address_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ready_{false};
    std::atomic<uint16_t> port_{0};
    std::atomic<long> clientResult_{-1};
    std::atomic<long> hostResult_{-1};
};

struct SideResult {
    SOCKET socket = INVALID_SOCKET;
    DWORD error = 0;
    sockaddr_in peer{};
    sockaddr_in localPublic{};
    long elapsedMs = 0;
};

// Runs a mediator and both sides at once, each in its namespace ("" for this one);
// `clientResult` gets the code of the client's MMRESULT as the mediator heard it.
void RunBothSides(const std::string& mediatorNs, const char* mediatorAddress, const std::string& clientNs,
                  const std::string& hostNs, unsigned timeoutMs, SideResult* client, SideResult* host,
                  long* clientResult, long* hostResult = nullptr)
{
    NamespaceMediator mediator(mediatorNs, mediatorAddress);
    ASSERT_NE(mediator.port(), 0) << "mediator did not start";
    const Bytes sid = SessionId();
    auto side = [&](bool isClient, SideResult* out) {
        return InNamespace(isClient ? clientNs : hostNs, [&, isClient, out](bool entered) {
            if (!entered) {
                out->error = 0xFFFFFFFF;
                return;
            }
            MM_Context ctx{};
            const auto start = std::chrono::steady_clock::now();
            if (MM_useServer(&ctx, mediatorAddress, mediator.port(), timeoutMs) != 0) {
                out->error = GetLastError();
                return;
            }
            int isTcp = -1;
            out->socket = MM_open(&ctx, isClient, 0, reinterpret_cast<const char*>(sid.data()), kNatCid, &isTcp,
                                  &out->peer, &out->localPublic);
            out->error = out->socket == INVALID_SOCKET ? GetLastError() : 0;
            out->elapsedMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                    .count();
        });
    };
    std::thread hostThread = side(false, host);
    std::thread clientThread = side(true, client);
    hostThread.join();
    clientThread.join();
    // The last MMRESULTs reach the mediator after the sides returned (a client that
    // succeeded sends none).
    km_test::WaitUntil([&] {
        return mediator.ResultOf(false) >= 0 && (mediator.ResultOf(true) >= 0 || client->socket != INVALID_SOCKET);
    });
    *clientResult = mediator.ResultOf(true);
    if (hostResult)
        *hostResult = mediator.ResultOf(false);
}

class MmNatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!network_.usable())
            GTEST_SKIP() << network_.why();
    }

    bool BuildNetwork(bool randomHostPorts) { return network_.Build({.randomHostPorts = randomHostPorts}); }

    void Rendezvous(unsigned timeoutMs, SideResult* client, SideResult* host)
    {
        RunBothSides(network_.Public(), kMediatorAddress, network_.Client(), network_.Host(), timeoutMs, client,
                     host, &clientResultAtMediator_);
    }

    NatNetwork network_;
    long clientResultAtMediator_ = -1;
};

}  // namespace

// Both roles of the same code meet on loopback: the non-client side marks its
// datagrams to the server and closes the exchange with MMSYNCADDR.
TEST(MmRoles, ClientAndNonClientSidesMeet)
{
    SideResult client;
    SideResult host;
    long clientResult = -1;
    long hostResult = -1;
    RunBothSides("", "127.0.0.1", "", "", km_test::kProcessWaitMs, &client, &host, &clientResult, &hostResult);
    ASSERT_NE(client.socket, INVALID_SOCKET) << "client error " << client.error;
    ASSERT_NE(host.socket, INVALID_SOCKET) << "host error " << host.error;
    EXPECT_TRUE(SameEndpoint(client.peer, LocalOf(host.socket)));
    EXPECT_TRUE(SameEndpoint(host.peer, LocalOf(client.socket)));
    EXPECT_TRUE(SameEndpoint(client.localPublic, LocalOf(client.socket)));
    EXPECT_EQ(clientResult, -1) << "a client that succeeded sends no MMRESULT";
    EXPECT_EQ(hostResult, 0) << "the non-client side reports its success";
    close(client.socket);
    close(host.socket);
}

TEST_F(MmNatTest, PunchesThroughTwoMasqueradingRouters)
{
    if (!BuildNetwork(false))
        GTEST_SKIP() << network_.why();
    SideResult client;
    SideResult host;
    Rendezvous(km_test::kProcessWaitMs, &client, &host);
    ASSERT_NE(client.socket, INVALID_SOCKET) << "client error " << client.error;
    ASSERT_NE(host.socket, INVALID_SOCKET) << "host error " << host.error;
    // Each side sees the other's router, and learns its own router's address.
    EXPECT_EQ(client.peer.sin_addr.s_addr, inet_addr(kRouterBPublic));
    EXPECT_EQ(host.peer.sin_addr.s_addr, inet_addr(kRouterAPublic));
    EXPECT_EQ(client.localPublic.sin_addr.s_addr, inet_addr(kRouterAPublic));
    EXPECT_TRUE(SameEndpoint(client.localPublic, host.peer));
    EXPECT_TRUE(SameEndpoint(host.localPublic, client.peer));

    // Late rendezvous datagrams (an echoed MMACKOPEN) may still arrive first.
    ASSERT_EQ(send(client.socket, "across", 6, 0), 6);
    std::string received;
    for (int i = 0; i < 4 && received != "across"; ++i) {
        pollfd p{host.socket, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, km_test::kThreadWaitMs), 1);
        char buffer[64];
        const ssize_t n = recv(host.socket, buffer, sizeof(buffer), 0);
        ASSERT_GT(n, 0);
        received.assign(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ(received, "across");
    close(client.socket);
    close(host.socket);
}

TEST_F(MmNatTest, RandomisedPortsFailCleanlyWithATimeOut)
{
    if (!BuildNetwork(true))
        GTEST_SKIP() << network_.why();
    const int before = CountOpenDescriptors();
    SideResult client;
    SideResult host;
    Rendezvous(800, &client, &host);
    EXPECT_EQ(client.socket, INVALID_SOCKET);
    EXPECT_EQ(client.error, 10060u);
    EXPECT_EQ(host.error, 10060u);
    EXPECT_LT(client.elapsedMs, km_test::kProcessWaitMs) << "the time-out in seconds rather than milliseconds";
    EXPECT_EQ(clientResultAtMediator_, 10060) << "the mediator hears why";
    EXPECT_EQ(CountOpenDescriptors(), before);
}
