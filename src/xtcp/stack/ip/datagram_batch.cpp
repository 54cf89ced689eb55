#include "xtcp/stack/ip/datagram_batch.h"

#include <netinet/udp.h>
#include <poll.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "xtcp/stack/ip/ip.h"
#include "xtcp/stack/runtime/xtcp_connection.h"
#include "xtcp/stack/runtime/xtcp_debug.h"

namespace xtcp {

namespace {

constexpr int kMostDatagrams = 64;               // held before the batch goes out on its own
constexpr unsigned kMostBytes = 128 * 1024;
constexpr int kMostSegments = 64;                // in one message the socket cuts (older kernels' limit)
constexpr unsigned kMostSegmentedBytes = 65000;  // a message carries at most 65,507 bytes
constexpr unsigned kSendControl = CMSG_SPACE(sizeof(uint16_t));

struct Batch {
    int depth = 0;
    xtcpConnection* conn = nullptr;
    int fd = -1;
    sockaddr_in to{};
    int count = 0;
    unsigned used = 0;
    unsigned lengths[kMostDatagrams] = {};
    std::vector<uint8_t> bytes;  // the datagrams back to back
};
thread_local Batch t_batch;

// The messages of one sendmmsg: runs of datagrams, each run one message.
struct Messages {
    int count = 0;
    mmsghdr headers[kMostDatagrams];
    iovec data[kMostDatagrams];
    alignas(cmsghdr) char control[kMostDatagrams][kSendControl];
    int first[kMostDatagrams];     // the run's first datagram
    int datagrams[kMostDatagrams];  // how many it holds
};

// Groups datagrams [next, b.count) into messages: with segmentation, a run of datagrams
// of one size (the last may be shorter) within the kernel's limits is one message.
void build_messages(Batch& b, int next, unsigned offset, bool segment, Messages* out)
{
    out->count = 0;
    for (int i = next; i < b.count;) {
        const unsigned size = b.lengths[i];
        unsigned total = size;
        int n = 1;
        while (segment && i + n < b.count && n < kMostSegments && b.lengths[i + n] <= size &&
               total + b.lengths[i + n] <= kMostSegmentedBytes) {
            const bool last = b.lengths[i + n] < size;
            total += b.lengths[i + n++];
            if (last)
                break;
        }
        const int k = out->count++;
        out->data[k] = iovec{b.bytes.data() + offset, total};
        msghdr& h = out->headers[k].msg_hdr;
        h = msghdr{};
        h.msg_name = &b.to;
        h.msg_namelen = sizeof(b.to);
        h.msg_iov = &out->data[k];
        h.msg_iovlen = 1;
        if (n > 1) {
            h.msg_control = out->control[k];
            h.msg_controllen = kSendControl;
            cmsghdr* c = CMSG_FIRSTHDR(&h);
            c->cmsg_level = SOL_UDP;
            c->cmsg_type = UDP_SEGMENT;
            c->cmsg_len = CMSG_LEN(sizeof(uint16_t));
            const uint16_t segmentSize = static_cast<uint16_t>(size);
            std::memcpy(CMSG_DATA(c), &segmentSize, sizeof(segmentSize));
        }
        out->first[k] = i;
        out->datagrams[k] = n;
        i += n;
        offset += total;
    }
}

// The errors of a socket that cannot cut a run: no offload for the path's device, a
// datagram above its MTU, a socket sending without UDP checksums, a system without it.
bool refuses_to_cut(int error)
{
    return error == EINVAL || error == EIO || error == EMSGSIZE || error == EOPNOTSUPP || error == ENOPROTOOPT;
}

// Sends the messages; a full socket buffer is waited for (up to 1 ms a time) and a
// message given up after the retries, as for single datagrams. Returns the index of a
// message the socket refused to cut (its error in *refusal), or the count when all went
// (or were given up).
int send_messages(const Batch& b, Messages* m, int* refusal)
{
    int k = 0;
    int attempt = 0;
    while (k < m->count) {
        const int sent = sendmmsg(b.fd, m->headers + k, static_cast<unsigned>(m->count - k), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0) {
            for (int j = k; j < k + sent; ++j)
                xtcpBytesOut += m->data[j].iov_len;
            k += sent;
            attempt = 0;
            continue;
        }
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            if (attempt == IP_SEND_RETRIES) {
                xtcpDropped += static_cast<uint64_t>(m->datagrams[k]);
                xtcpDebug("ip_output(): socket buffer full, packet dropped\n");
                ++k;
                attempt = 0;
                continue;
            }
            ++attempt;
            xtcpDebug("sendto() failed, retrying\n");
            pollfd p{b.fd, POLLOUT, 0};
            poll(&p, 1, 1);
            continue;
        }
        if (m->datagrams[k] > 1 && refuses_to_cut(error)) {
            *refusal = error;
            return k;
        }
        xtcpDebug("\nip_output(): %d\n", error);
        ++k;
        attempt = 0;
    }
    return k;
}

void send_held(Batch& b)
{
    Messages messages;
    int next = 0;
    unsigned offset = 0;
    while (next < b.count) {
        build_messages(b, next, offset, b.conn->sendSegments.load(std::memory_order_relaxed), &messages);
        int error = 0;
        const int refused = send_messages(b, &messages, &error);
        if (refused == messages.count)
            break;
        // The socket does not cut this run (no offload on the path's device, a datagram
        // above its MTU): from here on the connection's datagrams go singly.
        xtcpDebug("ip_output(): %d: segmentation offload refused (%d)\n", b.conn->number, error);
        b.conn->sendSegments.store(false, std::memory_order_relaxed);
        next = messages.first[refused];
        offset = static_cast<unsigned>(static_cast<const uint8_t*>(messages.data[refused].iov_base) - b.bytes.data());
    }
    b.count = 0;
    b.used = 0;
}

}  // namespace

void ip_batch_open()
{
    ++t_batch.depth;
}

void ip_batch_close()
{
    Batch& b = t_batch;
    if (b.depth > 0 && --b.depth == 0 && b.count > 0)
        send_held(b);
}

uint8_t* ip_batch_reserve(xtcpConnection* conn, int fd, const sockaddr_in& to, unsigned length)
{
    Batch& b = t_batch;
    if (b.depth == 0 || !conn || length > kMostBytes)
        return nullptr;
    if (b.count > 0 && (b.conn != conn || b.fd != fd || b.to.sin_addr.s_addr != to.sin_addr.s_addr ||
                        b.to.sin_port != to.sin_port || b.count == kMostDatagrams || b.used + length > kMostBytes))
        send_held(b);
    if (b.count == 0) {
        b.conn = conn;
        b.fd = fd;
        b.to = to;
        if (b.bytes.size() < kMostBytes)
            b.bytes.resize(kMostBytes);
    }
    uint8_t* slot = b.bytes.data() + b.used;
    b.lengths[b.count++] = length;
    b.used += length;
    return slot;
}

void ip_batch_unreserve(const uint8_t* slot)
{
    Batch& b = t_batch;
    if (b.count == 0)
        return;
    const unsigned last = b.lengths[b.count - 1];
    if (slot != b.bytes.data() + (b.used - last))
        return;
    --b.count;
    b.used -= last;
}

void udp_offload_setup(xtcpConnection* conn, int fd)
{
    const int on = 1;
    if (setsockopt(fd, SOL_UDP, UDP_GRO, &on, sizeof(on)) != 0)
        xtcpDebug("%d: no coalesced receive (%d)\n", conn->number, errno);
    // The option's query answers only where the system can cut datagrams from a send.
    int size = 0;
    socklen_t length = sizeof(size);
    const bool segments = getsockopt(fd, SOL_UDP, UDP_SEGMENT, &size, &length) == 0;
    conn->sendSegments.store(segments, std::memory_order_relaxed);
}

int udp_segment_size(msghdr* message)
{
    for (cmsghdr* c = CMSG_FIRSTHDR(message); c; c = CMSG_NXTHDR(message, c)) {
        if (c->cmsg_level == SOL_UDP && c->cmsg_type == UDP_GRO && c->cmsg_len >= CMSG_LEN(sizeof(int))) {
            int size = 0;
            std::memcpy(&size, CMSG_DATA(c), sizeof(size));
            return size > 0 ? size : 0;
        }
    }
    return 0;
}

}  // namespace xtcp
