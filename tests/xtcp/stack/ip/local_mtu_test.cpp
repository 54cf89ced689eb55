// The MTU the stack takes for a UDP socket's path: the matching interface's MTU less 112,
// or 1188 where no interface holds the socket's address. The veth case runs as root in
// a network namespace of the test's own thread and is skipped otherwise.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "xtcp/stack/ip/ip.h"

namespace {

int BoundUdp(const char* address)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, address, &a.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int MtuOf(int fd)
{
    return xtcpLocalMTU(static_cast<unsigned>(fd), nullptr, 0);
}

}  // namespace

TEST(LocalMtu, LoopbackAddressWildcardAndNoAddress)
{
    int loopbackMtu = 0;
    std::ifstream("/sys/class/net/lo/mtu") >> loopbackMtu;
    ASSERT_GT(loopbackMtu, 0);
    const int loopback = BoundUdp("127.0.0.1");
    EXPECT_EQ(MtuOf(loopback), loopbackMtu - 112);
    close(loopback);

    const int wildcard = BoundUdp("0.0.0.0");
    EXPECT_EQ(MtuOf(wildcard), 1188);
    close(wildcard);

    const int unbound = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(MtuOf(unbound), 1188);
    close(unbound);
    EXPECT_EQ(MtuOf(-1), 1188);
}

TEST(LocalMtu, VethAt1500InANamespaceGives1388)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root for a network namespace with a veth pair";
    if (std::system("command -v ip >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs the ip command (iproute2)";
    std::string skip;
    int up = 0, down = 0;
    // Namespaces belong to a thread: this one gets its own, which goes away with the
    // thread and its socket, and the ip commands it starts inherit it.
    std::thread worker([&] {
        if (unshare(CLONE_NEWNET) != 0) {
            skip = "unshare(CLONE_NEWNET) refused";
            return;
        }
        const char* setup =
            "ip link add xtmtu0 mtu 1500 type veth peer name xtmtu1 && ip addr add 10.77.0.1/24 dev xtmtu0 && "
            "ip link set xtmtu1 up && ip link set xtmtu0 up";
        if (std::system(setup) != 0) {
            skip = "veth set-up failed";
            return;
        }
        const int fd = BoundUdp("10.77.0.1");
        up = MtuOf(fd);
        std::system("ip link set xtmtu0 down");
        down = MtuOf(fd);
        close(fd);
    });
    worker.join();
    if (!skip.empty())
        GTEST_SKIP() << skip;
    EXPECT_EQ(up, 1388);
    EXPECT_EQ(down, 1188) << "an interface that is down does not count";
}
