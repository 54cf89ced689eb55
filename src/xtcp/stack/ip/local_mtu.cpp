// The path MTU the TCP layer may use: the MTU of the network interface that holds the
// UDP socket's local address, less the room kept for the datagram's own headers.
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstring>
#include <vector>

#include "xtcp/stack/ip/ip.h"

namespace {

constexpr int kMtuReserve = 112;     // kept free below the interface MTU
constexpr int kMtuFallback = 1188;   // no interface matches
constexpr size_t kIfconfBuffer = 8192;

}  // namespace

int xtcpLocalMTU(unsigned udpSocket, in_addr*, unsigned short)
{
    const int fd = static_cast<int>(udpSocket);
    sockaddr_in local{};
    socklen_t localLength = sizeof(local);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 || local.sin_family != AF_INET)
        return kMtuFallback;

    // The interface queries go through the UDP socket itself, so they see the interfaces
    // of its network namespace.
    std::vector<char> buffer(kIfconfBuffer);
    ifconf list{};
    list.ifc_len = static_cast<int>(buffer.size());
    list.ifc_buf = buffer.data();
    if (ioctl(fd, SIOCGIFCONF, &list) != 0 || list.ifc_len <= 0)
        return kMtuFallback;
    const int count = list.ifc_len / static_cast<int>(sizeof(ifreq));
    for (int i = count - 1; i >= 0; --i) {
        ifreq entry;
        std::memcpy(&entry, buffer.data() + static_cast<size_t>(i) * sizeof(ifreq), sizeof(ifreq));
        ifreq query{};
        std::memcpy(query.ifr_name, entry.ifr_name, IFNAMSIZ);
        if (ioctl(fd, SIOCGIFADDR, &query) != 0)
            continue;
        sockaddr_in address;
        std::memcpy(&address, &query.ifr_addr, sizeof(address));
        if (ioctl(fd, SIOCGIFFLAGS, &query) != 0 || !(query.ifr_flags & IFF_UP))
            continue;
        if (ioctl(fd, SIOCGIFNETMASK, &query) != 0)
            continue;
        if (ioctl(fd, SIOCGIFMTU, &query) != 0)
            continue;
        if (address.sin_family == AF_INET && address.sin_addr.s_addr == local.sin_addr.s_addr)
            return query.ifr_mtu - kMtuReserve;
    }
    return kMtuFallback;
}

int xtcpUtilInit()
{
    xtcp::ip_init();
    return 1;
}

void xtcpUtilCleanup() {}
