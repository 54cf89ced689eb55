// A connection record with its socket and PCB over a loopback UDP socket, and a second
// UDP socket as the peer it sends to: enough of a connection for the datagram layer.
#pragma once

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "../stack_test_support.h"
#include "datagram_bytes.h"
#include "xtcp/stack/buffers/socket.h"
#include "xtcp/stack/ip/ip.h"
#include "xtcp/stack/pcb/in_pcb.h"
#include "xtcp/stack/runtime/stack_locks.h"
#include "xtcp/stack/runtime/xtcp_connection.h"

namespace stacktest {

inline int LoopbackUdp(sockaddr_in* bound = nullptr)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t length = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    if (bound)
        *bound = a;
    return fd;
}

// One datagram within timeoutMs, or nothing.
inline Bytes ReceiveDatagram(int fd, int timeoutMs = 2000, sockaddr_in* source = nullptr)
{
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1)
        return {};
    Bytes data(65536);
    sockaddr_in from{};
    socklen_t length = sizeof(from);
    const ssize_t n = recvfrom(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (source)
        *source = from;
    data.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return data;
}

class ConnectionTest : public StackTest {
protected:
    void SetUp() override
    {
        StackTest::SetUp();
        xtcpUtilInit();
        peer_ = LoopbackUdp(&peerAddress_);
        udp_ = LoopbackUdp(&udpAddress_);
        so_ = xtcp::soalloc(0);
        so_->so_udpfd = udp_;
        so_->so_conn = &conn_;
        conn_.so = so_;
        conn_.number = 1;
        conn_.remote = peerAddress_;
        info_ = xtcp::inpcbinfo{};
        ASSERT_EQ(xtcp::in_pcballoc(so_, &info_, "tcpinp"), 0);
        inp_ = so_->so_pcb;
    }
    void TearDown() override
    {
        xtcp::ip_set_send_function(nullptr);
        if (inp_)
            xtcp::in_pcbdetach(inp_);
        xtcp::mtx_lock(&xtcp::accept_mtx);
        xtcp::mtx_lock(&so_->so_rcv.sb_mtx);
        xtcp::sofree(so_);
        close(peer_);
        StackTest::TearDown();
    }

    // A segment as the TCP layer hands it down: 20-byte header (the fragment field as
    // given), a TCP header whose checksum field holds something, and the payload.
    xtcp::mbuf* Segment(const Bytes& payload, uint16_t ipOff = xtcp::IP_DF)
    {
        xtcp::mbuf* m = xtcp::m_gethdr(xtcp::M_DONTWAIT, xtcp::MT_HEADER);
        xtcp::ip header{};
        header.ip_v = 4;
        header.ip_hl = 5;
        header.ip_len = static_cast<uint16_t>(40 + payload.size());
        header.ip_off = ipOff;
        header.ip_ttl = xtcp::ip_defttl;
        header.ip_p = IPPROTO_TCP;
        header.ip_src.s_addr = htonl(0x0A000001);
        header.ip_dst.s_addr = htonl(0x0A000002);
        Bytes headers(40, 0);
        xtcp::ip_write(headers.data(), header);
        Put16(headers, 20, 4000);
        Put16(headers, 22, 5000);
        headers[32] = 0x50;
        headers[33] = 0x18;
        Put16(headers, 36, 0xBEEF);
        headers.insert(headers.end(), payload.begin(), payload.end());
        m->m_len = 0;
        xtcp::m_copyback(m, 0, static_cast<int>(headers.size()), reinterpret_cast<const char*>(headers.data()));
        return m;
    }

    xtcp::xtcpConnection conn_;
    xtcp::socket* so_ = nullptr;
    xtcp::inpcbinfo info_{};
    xtcp::inpcb* inp_ = nullptr;
    int peer_ = -1;
    int udp_ = -1;
    sockaddr_in peerAddress_{};
    sockaddr_in udpAddress_{};
};

}  // namespace stacktest
