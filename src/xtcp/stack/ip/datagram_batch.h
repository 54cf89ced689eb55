// Datagrams held back on the sending thread and handed to the UDP socket together: one
// sendmmsg for the lot and, where the socket cuts datagrams itself (UDP segmentation
// offload), each run of equal-sized datagrams as one message. The datagrams, their order
// and their destination are the same as sent one by one; only the system calls are fewer.
//
// A batch is opened around work that may send several datagrams (one output call of a
// connection); everything it holds is sent when the outermost opening closes, so the
// datagrams leave while the caller still holds the locks that ordered them.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

namespace xtcp {

struct xtcpConnection;

void ip_batch_open();
void ip_batch_close();

class IpBatch {
public:
    IpBatch() { ip_batch_open(); }
    ~IpBatch() { ip_batch_close(); }
    IpBatch(const IpBatch&) = delete;
    IpBatch& operator=(const IpBatch&) = delete;
};

// Room for a datagram of length bytes that goes to conn's peer through fd, when a batch
// is open on this thread; null when none is (the caller sends the datagram itself).
// Datagrams held for another socket or destination are sent first.
uint8_t* ip_batch_reserve(xtcpConnection* conn, int fd, const sockaddr_in& to, unsigned length);

// Gives back the room last reserved (slot), when nothing was reserved after it.
void ip_batch_unreserve(const uint8_t* slot);

// Sets the socket up for segmentation offload in both directions where the system has
// it: received runs of datagrams may arrive coalesced (see udp_segment_size), and
// conn->sendSegments tells whether sends may hand over runs to be cut.
void udp_offload_setup(xtcpConnection* conn, int fd);

// The size of the datagrams a received message holds back to back (the last one may be
// shorter), from its control data; 0 when it holds one datagram.
int udp_segment_size(msghdr* message);
// Control room that a receive needs for udp_segment_size.
constexpr unsigned UDP_SEGMENT_CONTROL = CMSG_SPACE(sizeof(int));

}  // namespace xtcp
