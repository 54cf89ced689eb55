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
#include "xtcp/stack/ip/ip.h"
#include "xtcp/stack/ip/protosw.h"
#include "xtcp/stack/runtime/xtcp_connection.h"
#include "xtcp/stack/runtime/xtcp_debug.h"

namespace xtcp {

namespace {

constexpr int kMinimumReceiveBuffer = 65536;
// Wake-ups of readers and writers are held back over a run of datagrams read in a row, at
// most this many.
constexpr int kWakeupRun = 16;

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
    conn->rcvBuffer = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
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
    bool draining = false;  // the last read found a datagram: read on before waiting
    int run = 0;            // datagrams taken since the held-back wake-ups were last given
    while (conn->running.load()) {
        if (run > 0 && (!draining || run >= kWakeupRun)) {
            sowakeup_defer_end();
            run = 0;
        }
        // Sleeps until a datagram comes or the stop signal (its value stays set, so a
        // signal given before the wait is not missed).
        pollfd p[2] = {{fd, POLLIN | POLLRDHUP, 0}, {conn->wakeFd, POLLIN, 0}};
        if (!draining &&
            (poll(p, 2, -1) <= 0 || !(p[0].revents & (POLLIN | POLLRDHUP | POLLERR | POLLHUP | POLLNVAL))))
            continue;
        draining = false;
        // The UDP socket was shut down (the owner of the connection gave up on it, e.g.
        // during the handshake): nothing can arrive any more, the connection ends.
        if (p[0].revents & POLLRDHUP) {
            if (conn->running.load()) {
                socket* so = conn->so;
                if (so && so->so_proto && so->so_proto->pr_usrreqs && so->so_proto->pr_usrreqs->pru_abort)
                    so->so_proto->pr_usrreqs->pru_abort(so);
            }
            xtcpDebug("%d: UDP socket shut down\n", conn->number);
            break;
        }
        sockaddr_in source{};
        socklen_t sourceLength = sizeof(source);
        const ssize_t n = recvfrom(fd, conn->rcvBuffer, static_cast<size_t>(conn->rcvBufferSize),
                                   MSG_DONTWAIT | MSG_TRUNC, reinterpret_cast<sockaddr*>(&source), &sourceLength);
        if (n > 0) {
            draining = true;
            xtcpBytesIn += static_cast<uint64_t>(n);
            ++xtcpReceived;
            if (!from_peer(conn, source)) {
                char text[INET_ADDRSTRLEN] = "?";
                inet_ntop(AF_INET, &source.sin_addr, text, sizeof(text));
                xtcpDebug("%d: Dropping packet from %s:%d (not the peer)\n", conn->number, text,
                          ntohs(source.sin_port));
                continue;
            }
            if (n > conn->rcvBufferSize) {
                xtcpDebug("Dropping too large packet of size %d\n", static_cast<int>(n));
                continue;
            }
            if (mbuf* m = m_devget(conn->rcvBuffer, static_cast<int>(n), 0, conn)) {
                if (run++ == 0)
                    sowakeup_defer_begin();
                ip_input(m);
            }
            continue;
        }
        if (n == 0)
            continue;
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR)
            continue;
        if (conn->running.load()) {
            socket* so = conn->so;
            if (so && so->so_proto && so->so_proto->pr_usrreqs && so->so_proto->pr_usrreqs->pru_abort)
                so->so_proto->pr_usrreqs->pru_abort(so);
        }
        xtcpDebug("%d recvfrom fail: %d\n", conn->number, error);
        break;
    }
    if (run > 0)
        sowakeup_defer_end();
    conn->running.store(0);
    xtcpDebug("%d: Stop receiver thread\n", conn->number);
    return nullptr;
}

}  // namespace xtcp
