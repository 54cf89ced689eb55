#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "xtcp/stack/buffers/mbuf.h"
#include "xtcp/stack/buffers/socket.h"
#include "xtcp/stack/ip/datagram_batch.h"
#include "xtcp/stack/ip/in_cksum.h"
#include "xtcp/stack/ip/ip.h"
#include "xtcp/stack/pcb/in_pcb.h"
#include "xtcp/stack/runtime/xtcp_connection.h"
#include "xtcp/stack/runtime/xtcp_debug.h"

namespace xtcp {

std::atomic<uint64_t> xtcpSent{0};
std::atomic<uint64_t> xtcpBytesOut{0};
std::atomic<uint64_t> xtcpReceived{0};
std::atomic<uint64_t> xtcpBytesIn{0};
std::atomic<uint64_t> xtcpDropped{0};

namespace {

std::atomic<uint32_t> g_ipId{0};
std::atomic<ip_send_function> g_sendFunction{nullptr};

// Sends one datagram, trying again a bounded number of times while the socket buffer is
// full; each retry first waits up to 1 ms for room (a wait, not a spin).
void send_datagram(int fd, const uint8_t* data, unsigned length, const sockaddr_in& to)
{
    ip_send_function send = g_sendFunction.load();
    if (!send)
        send = sendto;
    for (int attempt = 0;; ++attempt) {
        if (send(fd, data, length, MSG_DONTWAIT, to.sin_addr.s_addr, to.sin_port) >= 0) {
            xtcpBytesOut += length;
            return;
        }
        const int error = errno;
        if (error != EAGAIN && error != EWOULDBLOCK) {
            xtcpDebug("\nip_output(): %d\n", error);
            return;
        }
        if (attempt == IP_SEND_RETRIES) {
            ++xtcpDropped;
            xtcpDebug("ip_output(): socket buffer full, packet dropped\n");
            return;
        }
        xtcpDebug("sendto() failed, retrying\n");
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 1);
    }
}

}  // namespace

void ip_read(const uint8_t* p, ip* out)
{
    out->ip_v = static_cast<uint8_t>(p[0] >> 4);
    out->ip_hl = static_cast<uint8_t>(p[0] & 0x0F);
    out->ip_tos = p[1];
    out->ip_len = get_be16(p + 2);
    out->ip_id = get_be16(p + 4);
    out->ip_off = get_be16(p + 6);
    out->ip_ttl = p[8];
    out->ip_p = p[9];
    out->ip_sum = get_be16(p + 10);
    std::memcpy(&out->ip_src.s_addr, p + 12, 4);
    std::memcpy(&out->ip_dst.s_addr, p + 16, 4);
}

void ip_write(uint8_t* p, const ip& h)
{
    p[0] = static_cast<uint8_t>(h.ip_v << 4 | (h.ip_hl & 0x0F));
    p[1] = h.ip_tos;
    put_be16(p + 2, h.ip_len);
    put_be16(p + 4, h.ip_id);
    put_be16(p + 6, h.ip_off);
    p[8] = h.ip_ttl;
    p[9] = h.ip_p;
    put_be16(p + 10, h.ip_sum);
    std::memcpy(p + 12, &h.ip_src.s_addr, 4);
    std::memcpy(p + 16, &h.ip_dst.s_addr, 4);
}

uint16_t ip_newid()
{
    return static_cast<uint16_t>(g_ipId.fetch_add(1) + 1);
}

void ip_set_send_function(ip_send_function function)
{
    g_sendFunction.store(function);
}

long sendto(int fd, const void* data, unsigned length, int flags, unsigned address, unsigned short port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = port;
    return ::sendto(fd, data, length, flags | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
}

namespace {

// The header fields that belong to this layer: version and header length, total length,
// identification, the marker and the checksum over the whole datagram (taken with both
// checksum fields 0; the TCP one stays 0).
void finish_datagram(uint8_t* p, int length)
{
    p[0] = static_cast<uint8_t>(IPVERSION << 4 | IP_HDRLEN / 4);
    put_be16(p + 2, static_cast<uint16_t>(length));
    put_be16(p + 4, ip_newid());
    p[IP_XTCP_MARK_BYTE] = static_cast<uint8_t>((p[IP_XTCP_MARK_BYTE] & ~0x60) | IP_XTCP_MARK);
    put_be16(p + IP_SUM_OFFSET, 0);
    if (p[9] == IPPROTO_TCP && length >= TCP_SUM_OFFSET + 2)
        put_be16(p + TCP_SUM_OFFSET, 0);
    put_be16(p + IP_SUM_OFFSET, in_cksum_buffer(p, length));
}

bool acceptable_length(int length)
{
    if (length >= IP_HDRLEN && length <= IP_MAXPACKET)
        return true;
    xtcpDebug("ip_output(): packet of %d bytes not sent\n", length);
    return false;
}

}  // namespace

IpPacket::IpPacket(socket* so, int length) : length_(length)
{
    conn_ = so ? so->so_conn : nullptr;
    if (conn_) {
        fd_ = so->so_udpfd;
        if (!g_sendFunction.load() && length > 0)
            bytes_ = ip_batch_reserve(conn_, fd_, conn_->remote, static_cast<unsigned>(length));
        held_ = bytes_ != nullptr;
    }
    if (!bytes_) {
        // Kept per thread, so that no packet allocates.
        thread_local std::vector<uint8_t> flat;
        flat.resize(static_cast<size_t>(length > 0 ? length : 1));
        bytes_ = flat.data();
    }
}

IpPacket::~IpPacket()
{
    if (held_ && !done_)
        ip_batch_unreserve(bytes_);
}

int IpPacket::send()
{
    done_ = true;
    if (!conn_) {
        xtcpDebug("ip_output(): packet not sent due to missing inp\n");
        return 0;
    }
    if (!acceptable_length(length_)) {
        if (held_)
            ip_batch_unreserve(bytes_);
        return 0;
    }
    finish_datagram(bytes_, length_);
    ++xtcpSent;
    if (!held_)
        send_datagram(fd_, bytes_, static_cast<unsigned>(length_), conn_->remote);
    return 0;
}

int ip_output(mbuf* m, mbuf* opt, void*, int, void*, inpcb* inp)
{
    if (!m)
        return 0;
    if (opt)
        xtcpDebug("ip_output(): IP options left out\n");
    const int length = m_length(m);
    if (!acceptable_length(length)) {
        m_freem(m);
        return 0;
    }
    // Without a PCB (an answer to a segment no connection took), or for a PCB without a
    // socket (a TIME_WAIT record), the packet leaves through the connection whose UDP
    // socket received the segment being answered.
    xtcpConnection* const received = (m->m_flags & M_PKTHDR) ? m->m_pkthdr.rcvif : nullptr;
    socket* so = inp && inp->inp_socket ? inp->inp_socket : (received ? received->so : nullptr);
    IpPacket packet(so, length);
    m_copydata(m, 0, length, reinterpret_cast<char*>(packet.bytes()));
    m_freem(m);
    return packet.send();
}

void ip_init()
{
    g_ipId.store(0);
    xtcpSent = 0;
    xtcpBytesOut = 0;
    xtcpReceived = 0;
    xtcpBytesIn = 0;
    xtcpDropped = 0;
}

}  // namespace xtcp
