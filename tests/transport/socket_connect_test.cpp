// ConnectRaw: the bounded connect of a socket's own descriptor, ended early by Abort.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "loopback.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"

namespace {

// A loopback listener that never accepts; with a backlog of 0 it takes one connection
// and leaves every later connect hanging.
struct Listener {
    // The port is left at 0 so the system picks a free one, which getsockname writes back into
    // address; ok is false if any step fails, and the chain stops at the first failure.
    Listener()
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
             ::listen(fd, 0) == 0 && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    }
    ~Listener()
    {
        for (int c : fillers)
            ::close(c);
        ::close(fd);
    }
    void Fill()
    {
        // This connection fills the backlog of 0, so the test's own connect is left hanging.
        fillers.push_back(transport_test::ConnectLoopback(ntohs(address.sin_port)));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    int fd = -1;
    bool ok = false;
    sockaddr_in address{};
    std::vector<int> fillers;
};

class ConnectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(listener.ok);
        // ConnectRaw connects the socket's own descriptor, so each test gets a fresh one here.
        socket.SetSocket(win_socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        ASSERT_NE(socket.GetSocket(), INVALID_SOCKET);
    }
    std::wstring Error() { return socket.GetErrorText().GetString(); }

    Listener listener;
    CKMContext context;
    CKMCSocket socket{&context, 0};
};

TEST_F(ConnectTest, ConnectsAndTakesTheAddresses)
{
    ASSERT_EQ(socket.ConnectRaw(listener.address, 1000), 0);
    EXPECT_EQ(socket.GetRemoteIP(), htonl(INADDR_LOOPBACK));
    // rfind from position 0 is a prefix test: the text must start with the TCP address.
    EXPECT_EQ(std::wstring(socket.GetAddressText().GetString()).rfind(L"TCP 127.0.0.1:", 0), 0u);
    EXPECT_TRUE(Error().empty());
}

TEST_F(ConnectTest, ARefusedConnectRecordsItsCode)
{
    sockaddr_in closed = listener.address;
    ::close(listener.fd);
    // Marked closed so the destructor does not close that descriptor number again.
    listener.fd = -1;
    EXPECT_EQ(socket.ConnectRaw(closed, 1000), -1);
    // The error text carries Winsock-style codes: 10061 for a refused connect, 10060 below for a
    // timed-out one.
    EXPECT_NE(Error().find(L"Error code: 10061"), std::wstring::npos) << Error();
}

TEST_F(ConnectTest, AHangingConnectEndsAtItsBound)
{
    listener.Fill();
    EXPECT_EQ(socket.ConnectRaw(listener.address, 200), -1);
    EXPECT_NE(Error().find(L"Error code: 10060"), std::wstring::npos) << Error();
}

TEST_F(ConnectTest, AbortEndsAHangingConnect)
{
    listener.Fill();
    int result = 0;
    // With no bound only Abort can end this connect; the 100 ms pause lets the thread start
    // waiting first.
    std::thread connecting([&] { result = socket.ConnectRaw(listener.address, kSslWaitForever); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    socket.Abort();
    connecting.join();
    EXPECT_EQ(result, -1);
    // Abort leaves the socket with no descriptor.
    EXPECT_EQ(socket.GetSocket(), INVALID_SOCKET);
}

}  // namespace
