// Arbitrary segments toward a live connection: each input opens a fresh ESTABLISHED
// connection (SACK and timestamps on, data waiting to be sent), then its bytes become a
// run of segments (sequence and acknowledgement near the connection's own, any flags,
// window, urgent pointer, data offset, options and data) put through the receive filter
// and TCP input. Nothing may crash, leak or leave an mbuf behind.
#include <arpa/inet.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "xtcp/stack/api/xtcp.h"
#include "xtcp/stack/buffers/socket.h"
#include "xtcp/stack/ip/ip.h"
#include "xtcp/stack/runtime/clock.h"
#include "xtcp/stack/runtime/stack_locks.h"
#include "xtcp/stack/runtime/xtcp_connection.h"
#include "xtcp/stack/tcp/tcp_usrreq.h"
#include "xtcp/stack/tcp/tcp_var.h"

using namespace xtcp;

namespace {

// Opens a nonblocking UDP socket on loopback with a zeroed port, so the kernel picks one, and
// reads that address back through getsockname into bound.
int LoopbackUdp(sockaddr_in* bound)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t length = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    *bound = a;
    return fd;
}

// Writes v in network byte order; for example 0x1234 puts 0x12 at d[at] and 0x34 at d[at + 1].
void Put16(std::vector<uint8_t>& d, size_t at, uint16_t v)
{
    d[at] = static_cast<uint8_t>(v >> 8);
    d[at + 1] = static_cast<uint8_t>(v);
}

// Writes the high half first, so 0x0A0B0C0D puts 0x0A, 0x0B, 0x0C, 0x0D at at through at + 3.
void Put32(std::vector<uint8_t>& d, size_t at, uint32_t v)
{
    Put16(d, at, static_cast<uint16_t>(v >> 16));
    Put16(d, at + 2, static_cast<uint16_t>(v));
}

struct Stack {
    Stack()
    {
        xtcp_set_tick_source(std::make_unique<ManualTickSource>());
        if (xtcpInit() != 1)
            std::abort();
        peer = LoopbackUdp(&peerAddress);
    }
    int peer;
    sockaddr_in peerAddress{};
};

// Reads until recv fails on the empty nonblocking socket, so what the stack sent to the peer does
// not pile up across runs; 70000 bytes holds any UDP datagram.
void Drain(int fd)
{
    char buffer[70000];
    while (recv(fd, buffer, sizeof(buffer), 0) > 0) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Stack stack;
    FuzzedDataProvider in(data, size);

    sockaddr_in local{};
    const int udp = LoopbackUdp(&local);
    // Freed only at the end, after sofree.
    auto* conn = new xtcpConnection;
    conn->number = 777;
    conn->remote = stack.peerAddress;
    conn->local = local;
    xtcp::socket* so = nullptr;
    if (socreate(AF_INET, &so, SOCK_STREAM, IPPROTO_TCP, nullptr, nullptr, static_cast<unsigned>(udp), conn) != 0)
        std::abort();
    conn->so = so;
    inpcb* inp = so->so_pcb;
    tcpcb* tp = intotcpcb(inp);

    // ours is the first sequence number to send and theirs the first to receive; with ours = 1000,
    // iss is 999.
    const uint32_t ours = in.ConsumeIntegral<uint32_t>();
    const uint32_t theirs = in.ConsumeIntegral<uint32_t>();
    INP_INFO_WLOCK(&tcbinfo);
    INP_LOCK(inp);
    inp->inp_inc.inc_faddr = stack.peerAddress.sin_addr;
    inp->inp_inc.inc_fport = stack.peerAddress.sin_port;
    if (in_pcbbind(inp, &local, nullptr) != 0)
        std::abort();
    // Puts the connection straight into ESTABLISHED with nothing in flight: snd_una, snd_nxt and
    // snd_max all equal ours, and the advertised window ends at theirs + 65535.
    tp->t_state = TCPS_ESTABLISHED;
    tp->iss = ours - 1;
    tp->snd_una = tp->snd_nxt = tp->snd_max = tp->snd_up = ours;
    tp->snd_recover = tp->iss;
    tp->snd_wl1 = theirs - 1;
    tp->snd_wl2 = ours;
    tp->irs = theirs - 1;
    tp->rcv_nxt = tp->rcv_up = tp->last_ack_sent = theirs;
    tp->rcv_adv = theirs + 65535;
    tp->snd_wnd = tp->max_sndwnd = 65535;
    tp->snd_cwnd = 8000;
    tp->t_maxseg = tp->t_maxopd = 1000;
    tp->t_flags |= TF_SACK_PERMIT | TF_RCVD_TSTMP;
    tp->sack_enable = 1;
    INP_UNLOCK(inp);
    INP_INFO_WUNLOCK(&tcbinfo);
    soisconnected(so);
    // Up to 6000 queued bytes give the acknowledgements in the segments something to cover.
    const int queued = in.ConsumeIntegralInRange<int>(0, 6000);
    if (queued > 0) {
        std::vector<char> bytes(static_cast<size_t>(queued), 's');
        tcp_usr_send(so, 0, m_devget(bytes.data(), queued, 0, nullptr), nullptr, nullptr);
    }

    for (int count = 0; count < 64 && in.remaining_bytes() > 0; ++count) {
        // The offsets reach before, inside and beyond the 65535-byte receive window, and acks
        // reach behind and past the up to 6000 queued bytes.
        const uint32_t seq = theirs + static_cast<uint32_t>(in.ConsumeIntegralInRange<int>(-70000, 140000));
        const uint32_t ack = ours + static_cast<uint32_t>(in.ConsumeIntegralInRange<int>(-3000, 9000));
        const uint8_t flags = in.ConsumeIntegral<uint8_t>();
        const uint16_t win = in.ConsumeIntegral<uint16_t>();
        const uint16_t urp = in.ConsumeIntegral<uint16_t>();
        const uint8_t offsetWords = in.ConsumeIntegralInRange<uint8_t>(0, 15);
        // A data offset of 5 or less gives no options; 8 gives 12 option bytes, and any the input
        // cannot supply are padded with 1.
        const size_t optionBytes = offsetWords > 5 ? (offsetWords - 5) * 4u : 0u;
        std::vector<uint8_t> options = in.ConsumeBytes<uint8_t>(optionBytes);
        options.resize(optionBytes, 1);
        const size_t dataBytes = in.ConsumeIntegralInRange<size_t>(0, 1500);

        // 20 bytes of IPv4 header and 20 of TCP header: 0x45 is version 4 with a 5-word header,
        // TTL 64, protocol 6; addresses and ports are copied as stored, already in network order.
        std::vector<uint8_t> d(40 + optionBytes + dataBytes, 'd');
        d[0] = 0x45;
        Put16(d, 2, static_cast<uint16_t>(d.size()));
        d[8] = 64;
        d[9] = 6;
        std::memcpy(&d[12], &stack.peerAddress.sin_addr.s_addr, 4);
        std::memcpy(&d[16], &local.sin_addr.s_addr, 4);
        std::memcpy(&d[20], &stack.peerAddress.sin_port, 2);
        std::memcpy(&d[22], &local.sin_port, 2);
        Put32(d, 24, seq);
        Put32(d, 28, ack);
        d[32] = static_cast<uint8_t>(offsetWords << 4);
        d[33] = flags;
        Put16(d, 34, win);
        Put16(d, 38, urp);
        if (optionBytes)
            std::memcpy(&d[40], options.data(), optionBytes);
        mbuf* m = m_devget(reinterpret_cast<const char*>(d.data()), static_cast<int>(d.size()), 0, conn);
        if (m)
            ip_input(m);
        Drain(stack.peer);
        // A null so_pcb means the segments ended the connection, so the remaining input is not
        // used.
        if (!so->so_pcb)
            break;  // the connection ended
    }

    // Closes the TCP control block, or detaches the bare pcb when none is left, before the socket
    // is freed with the accept and receive-buffer mutexes taken.
    INP_INFO_WLOCK(&tcbinfo);
    if (inpcb* p = so->so_pcb) {
        INP_LOCK(p);
        if (tcpcb* t = intotcpcb(p))
            tcp_close(t);
        else
            in_pcbdetach(p);
    }
    INP_INFO_WUNLOCK(&tcbinfo);
    mtx_lock(&accept_mtx);
    mtx_lock(&so->so_rcv.sb_mtx);
    sofree(so);
    delete conn;
    Drain(stack.peer);
    // Every mbuf of this run must be freed by now; a leftover one aborts.
    if (mbuf_inuse() != 0)
        std::abort();
    return 0;
}
