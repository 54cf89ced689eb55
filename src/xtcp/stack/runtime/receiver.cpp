#include "xtcp/stack/runtime/receiver.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "xtcp/stack/buffers/mbuf.h"
#include "xtcp/stack/buffers/socket.h"
#include "xtcp/stack/ip/datagram_batch.h"
#include "xtcp/stack/ip/ip.h"
#include "xtcp/stack/ip/protosw.h"
#include "xtcp/stack/runtime/xtcp_connection.h"
#include "xtcp/stack/runtime/xtcp_debug.h"

namespace xtcp {

namespace {

constexpr int kMinimumReceiveBuffer = 65536;
// Messages one read takes: each a datagram, or a run of them that the system coalesced.
// The datagrams of one read are one run for TCP input (one acknowledgement, the reader
// and writer woken once).
constexpr int kReceiveSlots = 16;
// The room of a slot: the largest datagram, or coalesced run, the system hands over.
constexpr int kMostMessage = IP_MAXPACKET + 1;

// Whether a datagram's UDP source is the connection's peer (a wildcard address or port
// in the record accepts any).
bool from_peer(const xtcpConnection* conn, const sockaddr_in& source)
{
    const sockaddr_in& peer = conn->remote;
    if (source.sin_family != AF_INET)
        return false;
    if (peer.sin_addr.s_addr != INADDR_ANY && peer.sin_addr.s_addr != source.sin_addr.s_addr)
        return false;
    return peer.sin_port == 0 || peer.sin_port == source.sin_port;
}

int slot_size(const xtcpConnection* conn)
{
    return conn->rcvBufferSize < kMostMessage ? conn->rcvBufferSize : kMostMessage;
}

// The messages of one read (recvmmsg) in the connection's receive buffer, a slot each.
class ReceiveSlots {
public:
    explicit ReceiveSlots(xtcpConnection* conn) : slot_(slot_size(conn))
    {
        for (int i = 0; i < kReceiveSlots; ++i)
            data_[i] = iovec{conn->rcvBuffer + static_cast<size_t>(i) * static_cast<size_t>(slot_),
                             static_cast<size_t>(slot_)};
    }

    // The number of messages read (each with its real length, truncated or not), or -1
    // with errno set.
    int Read(int fd)
    {
        for (int i = 0; i < kReceiveSlots; ++i) {
            msghdr& h = headers_[i].msg_hdr;
            h = msghdr{};
            h.msg_name = &sources_[i];
            h.msg_namelen = sizeof(sources_[i]);
            h.msg_iov = &data_[i];
            h.msg_iovlen = 1;
            h.msg_control = control_[i];
            h.msg_controllen = sizeof(control_[i]);
        }
        return recvmmsg(fd, headers_, kReceiveSlots, MSG_DONTWAIT | MSG_TRUNC, nullptr);
    }

    int slot() const { return slot_; }
    mmsghdr& header(int i) { return headers_[i]; }
    const sockaddr_in& source(int i) const { return sources_[i]; }
    const char* data(int i) const { return static_cast<const char*>(data_[i].iov_base); }

private:
    int slot_;
    mmsghdr headers_[kReceiveSlots];
    iovec data_[kReceiveSlots];
    sockaddr_in sources_[kReceiveSlots];
    alignas(cmsghdr) char control_[kReceiveSlots][UDP_SEGMENT_CONTROL];
};

void abort_connection(xtcpConnection* conn)
{
    socket* so = conn->so;
    if (so && so->so_proto && so->so_proto->pr_usrreqs && so->so_proto->pr_usrreqs->pru_abort)
        so->so_proto->pr_usrreqs->pru_abort(so);
}

// Hands the datagrams of message i to input: those of the connection's peer, one by one
// when the system coalesced a run of them.
void take_message(xtcpConnection* conn, ReceiveSlots* slots, int i)
{
    mmsghdr& message = slots->header(i);
    const int length = static_cast<int>(message.msg_len);
    if (length <= 0)
        return;
    const int segment = udp_segment_size(&message.msg_hdr);
    const int datagrams = segment > 0 ? (length + segment - 1) / segment : 1;
    xtcpBytesIn += static_cast<uint64_t>(length);
    xtcpReceived += static_cast<uint64_t>(datagrams);
    const sockaddr_in& source = slots->source(i);
    if (!from_peer(conn, source)) {
        char text[INET_ADDRSTRLEN] = "?";
        inet_ntop(AF_INET, &source.sin_addr, text, sizeof(text));
        xtcpDebug("%d: Dropping packet from %s:%d (not the peer)\n", conn->number, text, ntohs(source.sin_port));
        return;
    }
    if (length > slots->slot() || (message.msg_hdr.msg_flags & MSG_TRUNC)) {
        xtcpDebug("Dropping too large packet of size %d\n", length);
        return;
    }
    const char* data = slots->data(i);
    for (int offset = 0; offset < length;) {
        const int size = segment > 0 && segment < length - offset ? segment : length - offset;
        if (mbuf* m = m_devget(data + offset, size, 0, conn))
            ip_input(m);
        offset += size;
    }
}

int receive_buffer_size(int fd)
{
    int value = 0;
    socklen_t length = sizeof(value);
    if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &value, &length) != 0)
        return -1;
    return value / 2 - 1;
}

}  // namespace

bool xtcp_receiver_prepare(xtcpConnection* conn)
{
    const int fd = conn->so->so_udpfd;
    conn->running.store(1);
    if (conn->wakeFd < 0)
        conn->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (conn->wakeFd < 0)
        return false;
    int size = receive_buffer_size(fd);
    xtcpDebug("Receiving buffer size: %d.\n", size);
    if (size < kMinimumReceiveBuffer) {
        const int wanted = kMinimumReceiveBuffer;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof(wanted));
        size = receive_buffer_size(fd);
        xtcpDebug("Receiving buffer size: %d.\n", size);
    }
    if (size < XTCP_MIN_DATAGRAM)
        size = IP_MAXPACKET;
    conn->rcvBufferSize = size;
    udp_offload_setup(conn, fd);
    conn->rcvBuffer = static_cast<char*>(std::malloc(static_cast<size_t>(slot_size(conn)) * kReceiveSlots));
    return conn->rcvBuffer != nullptr;
}

bool xtcp_receiver_create(xtcpConnection* conn)
{
    if (pthread_create(&conn->receiverThread, nullptr, xtcpReceiverThread, conn) != 0)
        return false;
    pthread_setname_np(conn->receiverThread, "xtcp-receiver");
    conn->receiverCreated = true;
    return true;
}

void xtcp_receiver_start(xtcpConnection* conn)
{
    pthread_mutex_lock(&conn->startMutex);
    conn->startFlag = 1;
    pthread_cond_signal(&conn->startCond);
    pthread_mutex_unlock(&conn->startMutex);
}

void xtcp_receiver_stop(xtcpConnection* conn)
{
    conn->running.store(0);
    pthread_mutex_lock(&conn->startMutex);
    pthread_cond_signal(&conn->startCond);
    pthread_mutex_unlock(&conn->startMutex);
    if (conn->wakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(conn->wakeFd, &one, sizeof(one));
    }
    if (conn->receiverCreated) {
        pthread_join(conn->receiverThread, nullptr);
        conn->receiverCreated = false;
    }
    std::free(conn->rcvBuffer);
    conn->rcvBuffer = nullptr;
    if (conn->wakeFd >= 0)
        close(conn->wakeFd);
    conn->wakeFd = -1;
}

void* xtcpReceiverThread(void* argument)
{
    auto* conn = static_cast<xtcpConnection*>(argument);
    xtcpDebug("%d: Receiver thread initialized and waiting for startsignal.\n", conn->number);
    pthread_mutex_lock(&conn->startMutex);
    while (!conn->startFlag && conn->running.load())
        pthread_cond_wait(&conn->startCond, &conn->startMutex);
    pthread_mutex_unlock(&conn->startMutex);

    if (conn->running.load())
        xtcpDebug("%d: Start receiver thread\n", conn->number);
    const int fd = conn->so->so_udpfd;
    ReceiveSlots slots(conn);
    bool draining = false;  // the last read filled every slot: read on before waiting
    while (conn->running.load()) {
        // Sleeps until a datagram comes or the stop signal (its value stays set, so a
        // signal given before the wait is not missed).
        pollfd p[2] = {{fd, POLLIN | POLLRDHUP, 0}, {conn->wakeFd, POLLIN, 0}};
        if (!draining &&
            (poll(p, 2, -1) <= 0 || !(p[0].revents & (POLLIN | POLLRDHUP | POLLERR | POLLHUP | POLLNVAL))))
            continue;
        // The UDP socket was shut down (the owner of the connection gave up on it, e.g.
        // during the handshake): nothing can arrive any more, the connection ends.
        if (p[0].revents & POLLRDHUP) {
            if (conn->running.load())
                abort_connection(conn);
            xtcpDebug("%d: UDP socket shut down\n", conn->number);
            break;
        }
        const int n = slots.Read(fd);
        draining = n == kReceiveSlots;
        if (n > 0) {
            // One run: the wake-ups and the acknowledgement it asks for are given once.
            soinput_run_begin(conn->so);
            for (int i = 0; i < n; ++i)
                take_message(conn, &slots, i);
            soinput_run_end();
            continue;
        }
        const int error = errno;
        if (n == 0 || error == EAGAIN || error == EWOULDBLOCK || error == EINTR)
            continue;
        if (conn->running.load())
            abort_connection(conn);
        xtcpDebug("%d recvfrom fail: %d\n", conn->number, error);
        break;
    }
    conn->running.store(0);
    xtcpDebug("%d: Stop receiver thread\n", conn->number);
    return nullptr;
}

}  // namespace xtcp
