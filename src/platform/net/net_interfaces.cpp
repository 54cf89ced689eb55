/*
 * Lists the IPv4 interfaces that are up by reading the kernel's interface list through SIOCGIFCONF
 * on a short-lived datagram socket, then asking for each name's address, flags, netmask and MTU in
 * turn. Entries go straight into the caller's array, then compareInterfaces sorts them and
 * sortAndDropDuplicateInterfaces thins them, so the count returned is of distinct entries.
 * SocketCloser ties the socket's lifetime to get_interfaces. InternetGetConnectedState turns the
 * resulting count into a success value and a flag word.
 */
#include "platform/net/net_interfaces.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/kernel/cancel_guard.h"

namespace {

// Bounds how many interfaces one SIOCGIFCONF call can see, e.g. 8192 / 40 = 204 records where an
// ifreq takes 40 bytes.
constexpr size_t kConfigBufferBytes = 8192;

// Closes the probe socket on every return of get_interfaces after it is opened; copying is deleted
// so the descriptor is closed once.
class SocketCloser {
public:
    explicit SocketCloser(int fd) : m_fd(fd) {}
    ~SocketCloser()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    SocketCloser(const SocketCloser&) = delete;
    SocketCloser& operator=(const SocketCloser&) = delete;

private:
    int m_fd;
};

uint32_t AddressOf(const ifreq& request)
{
    sockaddr_in address{};
    std::memcpy(&address, &request.ifr_addr, sizeof(address));
    return address.sin_addr.s_addr;
}

}  // namespace

int compareInterfaces(const IFACE* a, const IFACE* b)
{
    const int byName = std::strncmp(a->name, b->name, sizeof(a->name));
    if (byName != 0)
        return byName < 0 ? -1 : 1;
    const uint32_t addressA = ntohl(a->address), addressB = ntohl(b->address);
    if (addressA != addressB)
        return addressA < addressB ? -1 : 1;
    const uint32_t maskA = ntohl(a->netmask), maskB = ntohl(b->netmask);
    if (maskA != maskB)
        return maskA < maskB ? -1 : 1;
    return 0;
}

int sortAndDropDuplicateInterfaces(IFACE* items, int count)
{
    std::stable_sort(items, items + count,
                     [](const IFACE& a, const IFACE& b) { return compareInterfaces(&a, &b) < 0; });
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        // Of two equal neighbours the later one stays.
        if (i + 1 < count && compareInterfaces(&items[i], &items[i + 1]) == 0)
            continue;
        // kept never passes i, so entries only move down; e.g. [A, A, B] becomes [A, B] and 2 is
        // returned.
        items[kept++] = items[i];
    }
    return kept;
}

int get_interfaces(IFACE* items, int max)
{
    if (!items || max <= 0)
        return 0;
    CancelGuard noCancel;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    SocketCloser closer(fd);

    std::vector<ifreq> records(kConfigBufferBytes / sizeof(ifreq));
    ifconf config{};
    config.ifc_len = static_cast<int>(records.size() * sizeof(ifreq));
    config.ifc_req = records.data();
    if (ioctl(fd, SIOCGIFCONF, &config) != 0 || config.ifc_len < 0)
        return -1;
    const int available = std::min(static_cast<int>(config.ifc_len / sizeof(ifreq)), static_cast<int>(records.size()));

    int stored = 0;
    // Walks the kernel's list from its end, so with more interfaces than max the last ones listed
    // are kept.
    for (int i = available - 1; i >= 0 && stored < max; --i) {
        ifreq request{};
        std::memcpy(request.ifr_name, records[static_cast<size_t>(i)].ifr_name, IFNAMSIZ);
        request.ifr_name[IFNAMSIZ - 1] = '\0';
        IFACE item{};
        // Cut to 15 characters; item is zero-filled, so the name stays terminated.
        std::memcpy(item.name, request.ifr_name, strnlen(request.ifr_name, sizeof(item.name) - 1));
        // Each ioctl overwrites the request's union, so every value is taken out right after its
        // call while ifr_name stays to name the next query; a failed query or a down interface
        // skips just that entry.
        if (ioctl(fd, SIOCGIFADDR, &request) != 0)
            continue;
        item.address = AddressOf(request);
        if (ioctl(fd, SIOCGIFFLAGS, &request) != 0 || !(request.ifr_flags & IFF_UP))
            continue;
        if (ioctl(fd, SIOCGIFNETMASK, &request) != 0)
            continue;
        item.netmask = AddressOf(request);
        if (ioctl(fd, SIOCGIFMTU, &request) != 0)
            continue;
        item.mtu = request.ifr_mtu;
        items[stored++] = item;
    }
    return sortAndDropDuplicateInterfaces(items, stored);
}

BOOL InternetGetConnectedState(LPDWORD flags, DWORD)
{
    IFACE items[10];
    const int count = get_interfaces(items, 10);
    if (count < 0)
        return 0;
    if (flags && count == 1)
        *flags = 0x20;
    else if (flags && count > 1)
        *flags = 0x40;
    return 1;
}
