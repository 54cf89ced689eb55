// Winsock-style sockets on loopback: Winsock codes for time-out, reset, would-block,
// and sends to a closed peer that return an error instead of raising SIGPIPE.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors/last_error.h"
#include "platform/time/monotonic_time.h"
#include "platform/net/win_socket.h"

namespace {

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

const sockaddr* AsAddress(const sockaddr_in& address)
{
    return reinterpret_cast<const sockaddr*>(&address);
}

// A listening socket on a free loopback port and one connected pair through it.
class LoopbackPair : public ::testing::Test {
protected:
    // Binding to port 0 lets the kernel choose a free port. getsockname then reads that port back
    // into port_ so Connect can reach the listener.
    void SetUp() override
    {
        listener_ = win_socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(listener_, 0);
        sockaddr_in address = Loopback(0);
        ASSERT_EQ(win_bind(listener_, AsAddress(address), sizeof address), 0);
        // A backlog of 4 is enough to queue the single client before win_accept takes it.
        ASSERT_EQ(win_listen(listener_, 4), 0);
        socklen_t length = sizeof address;
        ASSERT_EQ(win_getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length), 0);
        port_ = ntohs(address.sin_port);
    }

    void TearDown() override
    {
        // A value of -1 marks a socket that was never opened or was already closed. CloseServer
        // sets it, so TearDown does not close a descriptor twice.
        for (SOCKET s : {client_, server_, listener_}) {
            if (s >= 0)
                win_closesocket(s);
        }
    }

    void Connect()
    {
        client_ = win_socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(client_, 0);
        const sockaddr_in address = Loopback(port_);
        ASSERT_EQ(win_connect(client_, AsAddress(address), sizeof address), 0);
        // Accepting after the connect works because the listener's backlog already holds the
        // connection the kernel completed.
        server_ = win_accept(listener_, nullptr, nullptr);
        ASSERT_GE(server_, 0);
    }

    void CloseServer()
    {
        win_closesocket(server_);
        server_ = -1;
    }

    // Closes the accepted side with a reset instead of an orderly end.
    void ResetServer()
    {
        // Turning linger on with a time of 0 makes the close send a reset instead of an orderly
        // end.
        const linger abort{1, 0};
        ASSERT_EQ(win_setsockopt(server_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort), 0);
        CloseServer();
    }

    SOCKET listener_ = -1;
    SOCKET client_ = -1;
    SOCKET server_ = -1;
    uint16_t port_ = 0;
};

}  // namespace

TEST_F(LoopbackPair, ReceiveTimeoutThenOrderlyClose)
{
    Connect();
    const DWORD timeoutMs = 200;
    // The time-out is given as a DWORD count of milliseconds, Winsock style, and is read back as 4
    // bytes holding 200.
    ASSERT_EQ(win_setsockopt(client_, SOL_SOCKET, SO_RCVTIMEO, &timeoutMs, sizeof timeoutMs), 0);
    DWORD readBack = 0;
    socklen_t length = sizeof readBack;
    ASSERT_EQ(win_getsockopt(client_, SOL_SOCKET, SO_RCVTIMEO, &readBack, &length), 0);
    EXPECT_EQ(readBack, 200u);
    EXPECT_EQ(length, sizeof readBack);

    char buffer[16];
    const uint64_t start = MonotonicMilliseconds();
    // 10060 is the code errno2WSA gives for ETIMEDOUT in the ErrnoMapping table. The 150 ms lower
    // bound leaves slack under the 200 ms time-out for timer granularity.
    EXPECT_EQ(win_recv(client_, buffer, sizeof buffer, 0), -1);
    EXPECT_EQ(GetLastError(), 10060u);
    EXPECT_GE(MonotonicMilliseconds() - start, 150u);

    ASSERT_EQ(win_send(server_, "hi", 2, 0), 2);
    EXPECT_EQ(win_recv(client_, buffer, sizeof buffer, 0), 2);
    CloseServer();
    // The last error is preset so the test can show that a receive returning 0 at an orderly close
    // leaves it alone.
    SetLastError(1234);
    EXPECT_EQ(win_recv(client_, buffer, sizeof buffer, 0), 0);
    EXPECT_EQ(GetLastError(), 1234u);  // success leaves the last error alone
}

TEST_F(LoopbackPair, ResetByPeerGives10054)
{
    Connect();
    ResetServer();
    char buffer[16];
    // The peer's reset reaches the receive as ECONNRESET, which the mapping table turns into
    // 10054.
    EXPECT_EQ(win_recv(client_, buffer, sizeof buffer, 0), -1);
    EXPECT_EQ(GetLastError(), 10054u);
}

TEST_F(LoopbackPair, SendsToClosedPeerFailWithoutSignal)
{
    Connect();
    CloseServer();
    // The first send draws a reset; a later one fails. SIGPIPE keeps its default
    // disposition, so a raised signal would end this test process.
    const std::vector<char> block(4096, 'x');
    int result = 0;
    // The loop is bounded to 100 tries, with 1 ms pauses, because early sends can still succeed
    // until the peer's reset arrives. EPIPE and ECONNRESET both map to 10054, so either failure
    // passes.
    for (int i = 0; i < 100 && result >= 0; ++i) {
        result = win_send(client_, block.data(), static_cast<int>(block.size()), 0);
        if (result >= 0)
            usleep(1000);
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(GetLastError(), 10054u);
}

TEST_F(LoopbackPair, NonBlockingCallsWouldBlock)
{
    client_ = win_socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(client_, 0);
    ULONG on = 1;
    // The check sets the non-blocking flag and requires the async flag to stay clear.
    ASSERT_EQ(ioctlsocket(client_, FIONBIO, &on), 0);
    EXPECT_EQ(fcntl(client_, F_GETFL) & (O_NONBLOCK | O_ASYNC), O_NONBLOCK);

    const sockaddr_in address = Loopback(port_);
    // A TCP connect on a non-blocking socket is always under way when it returns.
    EXPECT_EQ(win_connect(client_, AsAddress(address), sizeof address), -1);
    // The connect that is under way reports 10035, the code the table gives EAGAIN, and not 10036,
    // which it gives EINPROGRESS.
    EXPECT_EQ(GetLastError(), 10035u);
    fd_set writable;
    win_FD_ZERO(&writable);
    win_FD_SET(client_, &writable);
    timeval bound{5, 0};
    // A count of 0 is passed, yet the socket is still reported, so the wrapper does not rely on
    // that argument. Writable means the connect has completed.
    EXPECT_EQ(win_select(0, nullptr, &writable, nullptr, &bound), 1);
    EXPECT_TRUE(win_FD_ISSET(client_, &writable));
    server_ = win_accept(listener_, nullptr, nullptr);
    ASSERT_GE(server_, 0);

    // Nothing to read: the receive reports its time-out code.
    char buffer[16];
    // A non-blocking receive with no data reports 10060 here, not the would-block code.
    EXPECT_EQ(win_recv(client_, buffer, sizeof buffer, 0), -1);
    EXPECT_EQ(GetLastError(), 10060u);

    // Fill the send buffer until the kernel refuses.
    const std::vector<char> block(65536, 'x');
    int result = 0;
    // Each try sends 64 KiB, and up to 10000 tries are allowed. The socket's send buffer fills
    // long before that limit.
    for (int i = 0; i < 10000 && result >= 0; ++i)
        result = win_send(client_, block.data(), static_cast<int>(block.size()), 0);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(GetLastError(), 10035u);

    // FIONBIO 0 makes it blocking again, through either ioctl entry.
    ULONG off = 0;
    ASSERT_EQ(ioctlsocket(client_, FIONBIO, &off), 0);
    EXPECT_EQ(fcntl(client_, F_GETFL) & (O_NONBLOCK | O_ASYNC), 0);
    ASSERT_EQ(win_ioctlsocket(client_, FIONBIO, &on), 0);
    EXPECT_EQ(fcntl(client_, F_GETFL) & O_NONBLOCK, O_NONBLOCK);
}

TEST_F(LoopbackPair, OptionArgumentsAndLevels)
{
    Connect();
    const DWORD ms = 1500;
    const uint64_t eight = 1500;
    // An 8-byte value for a socket-level time-out is refused, because only a 4-byte DWORD is
    // accepted. A null value pointer is refused with the same code.
    EXPECT_EQ(win_setsockopt(client_, SOL_SOCKET, SO_RCVTIMEO, &eight, sizeof eight), -1);
    EXPECT_EQ(GetLastError(), 10014u);
    EXPECT_EQ(win_setsockopt(client_, SOL_SOCKET, SO_SNDTIMEO, nullptr, 4), -1);
    EXPECT_EQ(GetLastError(), 10014u);

    ASSERT_EQ(win_setsockopt(client_, SOL_SOCKET, SO_SNDTIMEO, &ms, sizeof ms), 0);
    timeval raw{};
    socklen_t rawLength = sizeof raw;
    // The raw getsockopt shows that the wrapper stored 1500 ms as a timeval of 1 s and 500000 µs.
    ASSERT_EQ(getsockopt(client_, SOL_SOCKET, SO_SNDTIMEO, &raw, &rawLength), 0);
    EXPECT_EQ(raw.tv_sec, 1);
    EXPECT_EQ(raw.tv_usec, 500000);
    DWORD readBack = 0;
    // A length of 2 is too short for the DWORD result, so the call fails before anything is
    // written.
    socklen_t length = 2;
    EXPECT_EQ(win_getsockopt(client_, SOL_SOCKET, SO_SNDTIMEO, &readBack, &length), -1);
    EXPECT_EQ(GetLastError(), 10014u);
    length = sizeof readBack;
    ASSERT_EQ(win_getsockopt(client_, SOL_SOCKET, SO_SNDTIMEO, &readBack, &length), 0);
    EXPECT_EQ(readBack, 1500u);

    // The same option number at the TCP level is a TCP option and passes untouched:
    // the kernel refuses it for want of repair mode, not for the length.
    EXPECT_EQ(win_setsockopt(client_, IPPROTO_TCP, SO_RCVTIMEO, &eight, sizeof eight), -1);
    // 10013 is the table's code for EPERM, the kernel's refusal of this TCP option.
    EXPECT_EQ(GetLastError(), 10013u);

    const int one = 1;
    // An ordinary TCP-level option with an int value passes straight through.
    EXPECT_EQ(win_setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one), 0);

    // Reading the pending error clears a stale last error first.
    SetLastError(10054);
    int pending = -1;
    socklen_t pendingLength = sizeof pending;
    ASSERT_EQ(win_getsockopt(client_, SOL_SOCKET, SO_ERROR, &pending, &pendingLength), 0);
    EXPECT_EQ(pending, 0);
    EXPECT_EQ(GetLastError(), 0u);

    // A negative length is refused with 10022 before anything is sent.
    EXPECT_EQ(win_send(client_, "x", -1, 0), -1);
    EXPECT_EQ(GetLastError(), 10022u);
}

TEST_F(LoopbackPair, SelectWatchesEverySetWithABound)
{
    Connect();
    fd_set readable;
    win_FD_ZERO(&readable);
    win_FD_SET(client_, &readable);
    // 150000 µs is a bound of 150 ms. With no data waiting, select returns 0 after at least that
    // long.
    timeval bound{0, 150000};
    const uint64_t start = MonotonicMilliseconds();
    EXPECT_EQ(win_select(0, &readable, nullptr, nullptr, &bound), 0);
    EXPECT_GE(MonotonicMilliseconds() - start, 150u);
    EXPECT_FALSE(win_FD_ISSET(client_, &readable));

    ASSERT_EQ(win_send(server_, "x", 1, 0), 1);
    fd_set writable;
    win_FD_ZERO(&readable);
    win_FD_ZERO(&writable);
    win_FD_SET(client_, &readable);
    win_FD_SET(client_, &writable);
    win_FD_SET(server_, &readable);
    bound = {5, 0};
    // Select counts each socket and set that is ready: client_ is both readable and writable,
    // which makes 2. server_ has had nothing sent to it, so it stays out.
    EXPECT_EQ(win_select(0, &readable, &writable, nullptr, &bound), 2);
    EXPECT_TRUE(win_FD_ISSET(client_, &readable));
    EXPECT_TRUE(win_FD_ISSET(client_, &writable));
    EXPECT_FALSE(win_FD_ISSET(server_, &readable));

    // A tv_usec of 1000000 is a full second, outside the allowed microsecond range, so the call is
    // refused with 10022.
    const timeval badBound{0, 1000000};
    EXPECT_EQ(win_select(0, &readable, nullptr, nullptr, &badBound), -1);
    EXPECT_EQ(GetLastError(), 10022u);

    // Duplicating and then closing produces a descriptor number that is no longer open, without
    // disturbing client_.
    const SOCKET closed = dup(client_);
    close(closed);
    win_FD_ZERO(&readable);
    win_FD_SET(closed, &readable);
    bound = {1, 0};
    EXPECT_EQ(win_select(0, &readable, nullptr, nullptr, &bound), -1);
    EXPECT_EQ(GetLastError(), 10009u);
}

TEST(WinSocket, DescriptorsBeyondTheSetAreRefused)
{
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // dup2 to 1500 needs the soft descriptor limit to be above 1500.
    if (limit.rlim_cur <= 1500)
        GTEST_SKIP() << "descriptor limit too low for a descriptor above 1024";
    const int high = dup2(STDERR_FILENO, 1500);
    ASSERT_EQ(high, 1500);
    fd_set set;
    win_FD_ZERO(&set);
    SetLastError(0);
    // 1500 lies beyond what the fd_set can hold. Setting it reports 10038, the table's ENOTSOCK
    // code, and leaves the set untouched, as the memcmp checks below confirm for -1 too.
    win_FD_SET(high, &set);
    EXPECT_EQ(GetLastError(), 10038u);
    EXPECT_FALSE(win_FD_ISSET(high, &set));
    win_FD_CLR(high, &set);
    const fd_set empty{};
    EXPECT_EQ(std::memcmp(&set, &empty, sizeof set), 0);
    win_FD_SET(-1, &set);
    EXPECT_EQ(std::memcmp(&set, &empty, sizeof set), 0);
    EXPECT_EQ(win_closesocket(high), 0);
    // The second close of the same number fails with 10009.
    EXPECT_EQ(win_closesocket(high), -1);
    EXPECT_EQ(GetLastError(), 10009u);
}

TEST(WinSocket, ErrnoMapping)
{
    const struct {
        int error;
        DWORD code;
    } cases[] = {
        {EPERM, 10013},     {EINTR, 10004},       {EAGAIN, 10035},     {EPIPE, 10054},
        {ECONNRESET, 10054}, {ETIMEDOUT, 10060}, {ECONNREFUSED, 10061}, {EINPROGRESS, 10036},
        {ENOTSOCK, 10038},  {EDQUOT, 10069},      {ENOENT, 10045},     {0, 10045},
    };
    for (const auto& c : cases) {
        errno = c.error;
        EXPECT_EQ(errno2WSA(), c.code) << c.error;
    }
}

TEST(WinSocket, RefusedConnectAndBadDescriptor)
{
    // A port that was free a moment ago: nothing listens there.
    const SOCKET probe = win_socket(AF_INET, SOCK_STREAM, 0);
    // A socket is bound to a kernel-chosen port and then closed, so nothing is listening on that
    // port. Connecting to it gives ECONNREFUSED, which maps to 10061.
    sockaddr_in address = Loopback(0);
    ASSERT_EQ(win_bind(probe, AsAddress(address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(win_getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    win_closesocket(probe);

    const SOCKET s = win_socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(win_connect(s, AsAddress(address), sizeof address), -1);
    EXPECT_EQ(GetLastError(), 10061u);
    win_closesocket(s);

    char buffer[4];
    EXPECT_EQ(win_recv(-1, buffer, sizeof buffer, 0), -1);
    EXPECT_EQ(GetLastError(), 10009u);
    // 12345 is not a socket type, so the test only checks that some error code was set.
    EXPECT_EQ(win_socket(AF_INET, 12345, 0), -1);
    EXPECT_NE(GetLastError(), 0u);
}

TEST(WinSocket, NameLookupPerThread)
{
    hostent* local = win_gethostbyname("localhost");
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->h_addrtype, AF_INET);
    EXPECT_EQ(local->h_length, 4);
    ASSERT_NE(local->h_addr_list[0], nullptr);
    in_addr first;
    std::memcpy(&first, local->h_addr_list[0], sizeof first);
    EXPECT_EQ(ntohl(first.s_addr), INADDR_LOOPBACK);

    SetLastError(0);
    EXPECT_EQ(win_gethostbyname(""), nullptr);
    EXPECT_EQ(GetLastError(), 11001u);

    // Several threads look names up at once, each keeping its own result.
    std::vector<std::thread> threads;
    std::vector<int> good(8, 0);
    for (int t = 0; t < 8; ++t) {
        // Each thread resolves its own address literal 50 times and checks every answer against
        // that address. If a result were shared between threads, another thread's answer could
        // appear. Each thread writes only its own entry in good.
        threads.emplace_back([t, &good] {
            const std::string name = "127.0.0." + std::to_string(t + 1);
            for (int i = 0; i < 50; ++i) {
                hostent* entry = win_gethostbyname(name.c_str());
                if (!entry || !entry->h_addr_list[0])
                    return;
                in_addr address;
                std::memcpy(&address, entry->h_addr_list[0], sizeof address);
                // INADDR_LOOPBACK plus t is the address 127.0.0.(t+1) that this thread asked for.
                if (ntohl(address.s_addr) != INADDR_LOOPBACK + static_cast<uint32_t>(t))
                    return;
            }
            good[t] = 1;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(good[t], 1) << "thread " << t;
}

TEST(WinSocket, NullNameLooksUpThisComputer)
{
    char name[256] = {};
    // Passing one byte less than the buffer keeps the final zero as a terminator, even if the name
    // is truncated.
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    // Only a name the hosts file answers: the test sends nothing to a name server.
    std::ifstream hosts("/etc/hosts");
    std::string line;
    bool listed = false;
    while (std::getline(hosts, line)) {
        std::istringstream words(line);
        std::string word;
        // The first word of each line is skipped, so only the names that follow are compared.
        words >> word;  // the address
        while (words >> word)
            listed = listed || word == name;
    }
    if (!listed)
        GTEST_SKIP() << "this computer's name is not in /etc/hosts";
    // A null name asks for this computer's own name.
    hostent* entry = win_gethostbyname(nullptr);
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(entry->h_addr_list[0], nullptr);
}
