// Sockets: creation through the protocol's attach request, the state changes and their
// wake-ups, and the teardown that closes the UDP descriptor.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "../stack_test_support.h"
#include "support/waits.h"
#include "xtcp/stack/buffers/socket.h"
#include "xtcp/stack/ip/protosw.h"
#include "xtcp/stack/runtime/stack_locks.h"
#include "xtcp/stack/runtime/xtcp_connection.h"

using namespace xtcp;

namespace {

// A nonzero value makes FakeAttach fail with exactly that value; SetUp resets it and the call
// count for each test.
std::atomic<int> g_attachResult{0};
std::atomic<int> g_attachCalls{0};

// Stands in for the protocol's attach request. It reserves 65536 bytes for sending and 131072 for
// receiving, which the creation test then reads back from the two buffers.
int FakeAttach(xtcp::socket* so, int, thread*)
{
    ++g_attachCalls;
    if (g_attachResult != 0)
        return g_attachResult;
    return soreserve(so, 65536, 131072);
}

// SetUp registers this table for IPPROTO_TCP, so socreate for TCP reaches FakeAttach.
const pr_usrreqs kFakeRequests = {FakeAttach, nullptr, nullptr};
const protosw kFakeTcp = {IPPROTO_TCP, nullptr, &kFakeRequests};

class Socket : public stacktest::StackTest {
protected:
    void SetUp() override
    {
        StackTest::SetUp();
        pf_register(&kFakeTcp);
        g_attachResult = 0;
        g_attachCalls = 0;
        // A real UDP descriptor, which socreate stores in so_udpfd and sofree later closes.
        udp_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(udp_, 0);
    }
    void TearDown() override
    {
        // Closes the descriptor only if Free has not already set udp_ to -1, so it is never closed
        // twice.
        pf_unregister(IPPROTO_TCP);
        if (udp_ >= 0)
            ::close(udp_);
        StackTest::TearDown();
    }

    xtcp::socket* Create()
    {
        xtcp::socket* so = nullptr;
        EXPECT_EQ(socreate(AF_INET, &so, SOCK_STREAM, IPPROTO_TCP, nullptr, nullptr, static_cast<unsigned>(udp_)), 0);
        return so;
    }

    // sofree is called with accept_mtx and the receive buffer's mutex held, taken in that order.
    void Free(xtcp::socket* so)
    {
        mtx_lock(&accept_mtx);
        mtx_lock(&so->so_rcv.sb_mtx);
        sofree(so);
        udp_ = -1;  // sofree closed it
    }

    int udp_ = -1;
};

// F_GETFD returns -1 for a descriptor that is not open.
bool DescriptorOpen(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

}  // namespace

// Besides the reserved sizes, both buffers get an sb_mbmax of 262144, with a low-water mark of 1
// for receiving and 2048 for sending.
TEST_F(Socket, CreationAttachesThroughTheProtocolAndReservesBothBuffers)
{
    const int before = numopensockets;
    xtcp::socket* so = Create();
    ASSERT_NE(so, nullptr);
    EXPECT_EQ(g_attachCalls, 1);
    EXPECT_EQ(so->so_udpfd, udp_);
    EXPECT_EQ(so->so_count, 1);
    EXPECT_EQ(so->so_snd.sb_hiwat, 65536u);
    EXPECT_EQ(so->so_rcv.sb_hiwat, 131072u);
    EXPECT_EQ(so->so_snd.sb_mbmax, 262144u);
    EXPECT_EQ(so->so_rcv.sb_mbmax, 262144u);
    EXPECT_EQ(so->so_rcv.sb_lowat, 1);
    EXPECT_EQ(so->so_snd.sb_lowat, 2048);
    EXPECT_EQ(numopensockets, before + 1);
    const int fd = udp_;
    Free(so);
    EXPECT_FALSE(DescriptorOpen(fd)) << "freeing the socket closes the UDP descriptor";
    EXPECT_EQ(numopensockets, before);
}

// The attach error comes back unchanged, no socket is returned, and the descriptor is left open.
// Protocol 17 has no registered entry, so it gives XTCP_EPROTONOSUPPORT.
TEST_F(Socket, AFailedAttachFreesTheSocketAndLeavesTheDescriptor)
{
    g_attachResult = 55;
    xtcp::socket* so = nullptr;
    EXPECT_EQ(socreate(AF_INET, &so, SOCK_STREAM, IPPROTO_TCP, nullptr, nullptr, static_cast<unsigned>(udp_)), 55);
    EXPECT_EQ(so, nullptr);
    EXPECT_TRUE(DescriptorOpen(udp_));
    EXPECT_EQ(socreate(AF_INET, &so, SOCK_STREAM, 17, nullptr, nullptr, static_cast<unsigned>(udp_)),
              XTCP_EPROTONOSUPPORT);
}

TEST_F(Socket, StatesMoveAsTheConnectionDoes)
{
    xtcp::socket* so = Create();
    ASSERT_NE(so, nullptr);
    soisconnecting(so);
    EXPECT_EQ(so->so_state, SS_ISCONNECTING);
    soisconnected(so);
    EXPECT_EQ(so->so_state, SS_ISCONNECTED);
    // Disconnecting keeps SS_ISCONNECTED and closes both directions.
    soisdisconnecting(so);
    EXPECT_EQ(so->so_state, SS_ISCONNECTED | SS_ISDISCONNECTING);
    EXPECT_TRUE(so->so_rcv.sb_state & SBS_CANTRCVMORE);
    EXPECT_TRUE(so->so_snd.sb_state & SBS_CANTSENDMORE);
    soisdisconnected(so);
    EXPECT_EQ(so->so_state, SS_ISDISCONNECTED);
    Free(so);
}

TEST_F(Socket, DisconnectedEmptiesTheSendBufferAtOnce)
{
    xtcp::socket* so = Create();
    ASSERT_NE(so, nullptr);
    char data[3000] = {};
    sbappendstream(&so->so_snd, m_devget(data, sizeof(data), 0, nullptr));
    sbappendstream(&so->so_rcv, m_devget(data, 100, 0, nullptr));
    ASSERT_EQ(so->so_snd.sb_cc, 3000u);
    soisdisconnected(so);
    EXPECT_EQ(so->so_snd.sb_cc, 0u);
    EXPECT_EQ(so->so_snd.sb_mb, nullptr);
    EXPECT_EQ(so->so_rcv.sb_cc, 100u) << "received data stays readable";
    Free(so);
}

// SB_WAIT is set before the reader starts, so socantrcvmore has a watcher to signal and the wait
// ends with 0.
TEST_F(Socket, AWaitingReaderIsWokenByTheStateChange)
{
    xtcp::socket* so = Create();
    ASSERT_NE(so, nullptr);
    mtx_lock(&so->so_rcv.sb_mtx);
    so->so_rcv.sb_flags |= SB_WAIT;
    mtx_unlock(&so->so_rcv.sb_mtx);
    std::atomic<int> result{-1};
    std::thread reader([&] { result = waitForCondition(&so->so_rcv, km_test::kThreadWaitMs); });
    socantrcvmore(so);
    reader.join();
    EXPECT_EQ(result, 0);

    // Without a watcher nothing is signalled.
    mtx_lock(&so->so_snd.sb_mtx);
    // With SB_WAIT cleared there is no watcher, so the 10-unit wait is expected to time out.
    so->so_snd.sb_flags = 0;
    mtx_unlock(&so->so_snd.sb_mtx);
    socantsendmore(so);
    EXPECT_EQ(waitForCondition(&so->so_snd, 10), ETIMEDOUT);
    Free(so);
}

TEST_F(Socket, FlushingTheReceiveSideKeepsItsState)
{
    xtcp::socket* so = Create();
    ASSERT_NE(so, nullptr);
    char data[500] = {};
    sbappendstream(&so->so_rcv, m_devget(data, sizeof(data), 0, nullptr));
    sorflush(so);
    EXPECT_EQ(so->so_rcv.sb_cc, 0u);
    EXPECT_EQ(so->so_rcv.sb_mb, nullptr);
    EXPECT_TRUE(so->so_rcv.sb_state & SBS_CANTRCVMORE);
    Free(so);
}

// sofree is expected to clear the connection's pointer back to the socket.
TEST_F(Socket, FreeingClearsTheBackPointersOfItsOwners)
{
    xtcpConnection conn;
    xtcp::socket* so = Create();
    ASSERT_NE(so, nullptr);
    conn.so = so;
    so->so_conn = &conn;
    Free(so);
    EXPECT_EQ(conn.so, nullptr);
}
