/*
 * Carries out the user requests on a TCP socket and its option get and set. Most requests build a
 * Request, which takes the global mutex and then the PCB's, checks for a live control block and
 * releases both on return. A request that may close the block stores the result back into r.tp, so
 * that the PCB's mutex, which left with the PCB, is not released twice. Connect and a send with an
 * address share tcp_connect. Send with PRUS_EOF, shutdown and disconnect all step the state
 * through tcp_usrclosed.
 */
#include "xtcp/stack/tcp/tcp_usrreq.h"

#include <algorithm>
#include <cstring>

#include "xtcp/stack/buffers/socket.h"
#include "xtcp/stack/runtime/xtcp_debug.h"
#include "xtcp/stack/tcp/tcp_stat.h"
#include "xtcp/stack/tcp/tcp_timer.h"
#include "xtcp/stack/tcp/tcp_timewait.h"
#include "xtcp/stack/tcp/tcp_var.h"

namespace xtcp {

namespace {

// A null address counts as not multicast; IN_MULTICAST tests host byte order, hence ntohl.
bool is_multicast(const sockaddr_in* address)
{
    return address && IN_MULTICAST(ntohl(address->sin_addr.s_addr));
}

// Holds the global mutex and, when the socket has a PCB, the PCB's for one request.
// A request that closes the block clears tp; the PCB's mutex went with the PCB then.
class Request {
public:
    // The global mutex comes before the PCB's, the order every TCP lock holder keeps. Without a
    // PCB, tp stays null and ok() fails.
    explicit Request(socket* so)
    {
        INP_INFO_WLOCK(&tcbinfo);
        inp = so->so_pcb;
        if (inp) {
            INP_LOCK(inp);
            tp = intotcpcb(inp);
        }
    }
    // Unlocks the PCB only while tp is set: once tcp_close or tcp_drop has cleared it, the PCB is
    // gone along with its hold.
    ~Request()
    {
        if (inp && tp)
            INP_UNLOCK(inp);
        INP_INFO_WUNLOCK(&tcbinfo);
    }
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    // The socket has a PCB with a live control block.
    bool ok() const { return inp && tp; }

    inpcb* inp = nullptr;
    tcpcb* tp = nullptr;
};

// A null remote leaves the foreign end as the wildcard address with port 0.
void set_foreign(inpcb* inp, const sockaddr_in* remote)
{
    inp->inp_inc.inc_faddr = remote ? remote->sin_addr : in_addr{INADDR_ANY};
    inp->inp_inc.inc_fport = remote ? remote->sin_port : 0;
}

// The smallest shift with TCP_MAXWIN << shift at least space, capped at TCP_MAX_WINSHIFT. For
// 131072 bytes: 65535 and 131070 both fall short, 262140 does not, so the shift is 2.
uint8_t scale_for(unsigned long space)
{
    uint8_t scale = 0;
    while (scale < TCP_MAX_WINSHIFT && (TCP_MAXWIN << scale) < space)
        ++scale;
    return scale;
}

// The active open's set-up: the foreign end, the local end entered into the hashes,
// the window scale to ask for, SYN_SENT with the establishment limit running, the
// initial sequence numbers.
int tcp_connect(tcpcb* tp, const sockaddr_in* remote, const sockaddr_in* local)
{
    inpcb* inp = tp->t_inpcb;
    socket* so = inp->inp_socket;
    set_foreign(inp, remote);
    const in_conninfo& inc = inp->inp_inc;
    // A TIME_WAIT record with the same four values would keep them taken. An unbound socket
    // without a local address releases nothing, because the bind picks the port.
    if (inc.inc_lport)
        tcp_twrelease(inc.inc_faddr, inc.inc_fport, inc.inc_laddr, inc.inc_lport);
    else if (local)
        tcp_twrelease(inc.inc_faddr, inc.inc_fport, local->sin_addr, local->sin_port);
    // An already bound socket only enters the hashes; otherwise the bind picks or checks the local
    // end.
    const int error = inc.inc_lport ? in_pcbinshash(inp) : in_pcbbind(inp, local, nullptr);
    if (error)
        return error;
    // The foreign end set above is part of the hash key.
    in_pcbrehash(inp);
    {
        MtxLocker hold(&so->so_rcv.sb_mtx);
        tp->request_r_scale = scale_for(so->so_rcv.sb_hiwat);
    }
    soisconnecting(so);
    ++tcpstat.tcps_connattempt;
    tp->t_state = TCPS_SYN_SENT;
    // The keep timer bounds how long the handshake may take.
    callout_reset(&tp->tt_keep, tcp_keepinit, tcp_timer_keep, tp);
    tp->iss = tcp_new_isn(tp);
    tp->t_bw_rtseq = tp->iss;
    // Every send pointer starts at iss, so the first segment tcp_output builds is the SYN at iss.
    tp->snd_una = tp->snd_nxt = tp->snd_max = tp->snd_up = tp->snd_recover = tp->iss;
    return 0;
}

}  // namespace

int tcp_usr_attach(socket* so, int, thread*)
{
    // Holds the global mutex directly rather than through a Request, because the socket has no PCB
    // yet.
    MtxLocker hold(&tcbinfo.ipi_mtx);
    if (so->so_pcb)
        return XTCP_EISCONN;
    bool reserve;
    {
        MtxLocker holdReceive(&so->so_rcv.sb_mtx);
        MtxLocker holdSend(&so->so_snd.sb_mtx);
        // Default buffers are reserved only when either side has no high-water mark, so sizes set
        // earlier survive.
        reserve = so->so_snd.sb_hiwat == 0 || so->so_rcv.sb_hiwat == 0;
    }
    if (reserve) {
        if (const int error = soreserve(so, tcp_sendspace, tcp_recvspace))
            return error;
    }
    if (const int error = in_pcballoc(so, &tcbinfo, "tcpinp"))
        return error;
    inpcb* inp = so->so_pcb;
    inp->inp_vflag |= INP_IPV4;
    tcpcb* tp = tcp_newtcpcb(inp);
    if (!tp) {
        // SS_NOFDREF is cleared for the detach and its old value put back afterwards, so the
        // socket's state after the failure is as before.
        short nofd;
        {
            MtxLocker holdReceive(&so->so_rcv.sb_mtx);
            nofd = so->so_state & SS_NOFDREF;
            so->so_state &= ~SS_NOFDREF;
        }
        in_pcbdetach(inp);
        MtxLocker holdReceive(&so->so_rcv.sb_mtx);
        so->so_state |= nofd;
        return XTCP_ENOBUFS;
    }
    tp->t_state = TCPS_CLOSED;
    return 0;
}

int tcp_usr_bind(socket* so, const sockaddr_in* local, const sockaddr_in* remote)
{
    Request r(so);
    if (!r.ok())
        return XTCP_EINVAL;
    if (is_multicast(local))
        return XTCP_EAFNOSUPPORT;
    // The foreign end is set first so that the TIME_WAIT release and the bind see all four values.
    set_foreign(r.inp, remote);
    if (local)
        tcp_twrelease(r.inp->inp_inc.inc_faddr, r.inp->inp_inc.inc_fport, local->sin_addr, local->sin_port);
    return in_pcbbind(r.inp, local, nullptr);
}

int tcp_usr_listen(socket* so)
{
    Request r(so);
    if (!r.ok())
        return XTCP_EINVAL;
    // Listening on an unbound socket binds it to a port chosen by in_pcbbind.
    if (r.inp->inp_inc.inc_lport == 0) {
        if (const int error = in_pcbbind(r.inp, nullptr, nullptr))
            return error;
    }
    r.tp->t_state = TCPS_LISTEN;
    return 0;
}

int tcp_usr_accept(socket* so, sockaddr_in** address)
{
    *address = nullptr;
    {
        MtxLocker hold(&so->so_rcv.sb_mtx);
        // Checked under the receive buffer's mutex, before the request takes the TCP locks.
        if (so->so_state & SS_ISDISCONNECTED)
            return XTCP_ECONNABORTED;
    }
    Request r(so);
    if (!r.ok())
        return XTCP_EINVAL;
    *address = in_sockaddr(r.inp->inp_inc.inc_fport, &r.inp->inp_inc.inc_faddr);
    // in_sockaddr gives null without memory, which becomes 55.
    return *address ? 0 : XTCP_ENOBUFS;
}

int tcp_usr_connect(socket* so, const sockaddr_in* remote, const sockaddr_in* local, thread*)
{
    Request r(so);
    if (!r.ok())
        return XTCP_EINVAL;
    if (is_multicast(remote))
        return XTCP_EAFNOSUPPORT;
    if (const int error = tcp_connect(r.tp, remote, local))
        return error;
    return tcp_output(r.tp);
}

int tcp_usr_send(socket* so, int flags, mbuf* m, const sockaddr_in* remote, const sockaddr_in* local,
                 mbuf* control, thread*)
{
    Request r(so);
    if (!r.ok()) {
        m_freem(m);
        m_freem(control);
        return XTCP_ECONNRESET;
    }
    // An empty control chain is freed and ignored; a non-empty one rejects the send and frees the
    // data as well.
    if (control) {
        const bool empty = m_length(control) == 0;
        m_freem(control);
        if (!empty) {
            m_freem(m);
            return XTCP_EINVAL;
        }
    }
    tcpcb* tp = r.tp;
    // An unconnected socket given an address connects first; the data waits for the
    // handshake.
    const auto implied_connect = [&]() -> int {
        // Only CLOSED and LISTEN connect here. The 4096-byte window stands until the peer
        // advertises one, and tcp_mss(-1) sizes segments before any SYN is seen.
        if (!remote || tp->t_state >= TCPS_SYN_SENT)
            return 0;
        if (const int error = tcp_connect(tp, remote, local))
            return error;
        tp->snd_wnd = 4096;
        tcp_mss(tp, -1);
        return 0;
    };
    if (flags & PRUS_OOB) {
        {
            MtxLocker hold(&so->so_snd.sb_mtx);
            // Urgent data may overrun the buffer by up to 512 bytes: a space of -100 accepts the
            // chain, -600 drops it.
            if (sbspace(&so->so_snd) < -512) {
                m_freem(m);
                return XTCP_ENOBUFS;
            }
            sbappendstream_locked(&so->so_snd, m);
        }
        if (const int error = implied_connect())
            return error;
        {
            MtxLocker hold(&so->so_snd.sb_mtx);
            // The urgent pointer is one past the queued data: snd_una 1000 with 300 bytes queued
            // gives 1300.
            tp->snd_up = tp->snd_una + so->so_snd.sb_cc;
        }
        // t_force makes tcp_output send even when the window would hold the segment back.
        tp->t_force = 1;
        const int error = tcp_output(tp);
        tp->t_force = 0;
        return error;
    }
    sbappendstream(&so->so_snd, m);
    if (const int error = implied_connect())
        return error;
    if (flags & PRUS_EOF) {
        socantsendmore(so);
        // Stored in r.tp as well, so that the destructor skips the PCB unlock when tcp_usrclosed
        // closed the block.
        r.tp = tp = tcp_usrclosed(tp);
        if (!tp)
            return 0;
    }
    // The flag holds only for this one tcp_output call.
    if (flags & PRUS_MORETOCOME)
        tp->t_flags |= TF_MORETOCOME;
    const int error = tcp_output(tp);
    if (flags & PRUS_MORETOCOME)
        tp->t_flags &= ~TF_MORETOCOME;
    return error;
}

int tcp_usr_rcvd(socket* so, int)
{
    Request r(so);
    if (!r.ok())
        return XTCP_EINVAL;
    tcp_output(r.tp);
    return 0;
}

int tcp_usr_shutdown(socket* so)
{
    xtcpDebug("tcp_shutdown()\n");
    Request r(so);
    if (!r.ok())
        return XTCP_EINVAL;
    socantsendmore(so);
    r.tp = tcp_usrclosed(r.tp);
    return r.tp ? tcp_output(r.tp) : 0;
}

int tcp_usr_disconnect(socket* so)
{
    xtcpDebug("tcp_usr_disconnect()\n");
    Request r(so);
    if (!r.ok())
        return XTCP_EINVAL;
    r.tp = tcp_disconnect(r.tp);
    return 0;
}

int tcp_usr_abort(socket* so)
{
    xtcpDebug("tcp_usr_abort()\n");
    Request r(so);
    if (!r.ok())
        return XTCP_EINVAL;
    r.tp = tcp_drop(r.tp, XTCP_ECONNABORTED);
    return 0;
}

int tcp_usr_detach(socket* so)
{
    xtcpDebug("tcp_usr_detach()\n");
    Request r(so);
    if (r.ok())
        r.tp = tcp_disconnect(r.tp);
    return 0;
}

tcpcb* tcp_usrclosed(tcpcb* tp)
{
    switch (tp->t_state) {
    case TCPS_CLOSED:
    case TCPS_LISTEN:
        tp->t_state = TCPS_CLOSED;
        return tcp_close(tp);
    case TCPS_SYN_SENT:
    case TCPS_SYN_RECEIVED:
        tp->t_flags |= TF_NEEDFIN;
        break;
    case TCPS_ESTABLISHED:
        tp->t_state = TCPS_FIN_WAIT_1;
        break;
    case TCPS_CLOSE_WAIT:
        tp->t_state = TCPS_LAST_ACK;
        break;
    default:
        break;
    }
    // ESTABLISHED moves only to FIN_WAIT_1, so this case covers a block that was already in
    // FIN_WAIT_2. tcp_maxidle limits how long it waits for the peer's FIN.
    if (tp->t_state == TCPS_FIN_WAIT_2) {
        // A peer that never sends its FIN must not hold the connection for ever.
        soisdisconnected(tp->t_inpcb->inp_socket);
        callout_reset(&tp->tt_2msl, tcp_maxidle, tcp_timer_2msl, tp);
    }
    return tp;
}

tcpcb* tcp_disconnect(tcpcb* tp)
{
    xtcpDebug("tcp_disconnect()\n");
    // CLOSED, LISTEN, SYN_SENT and SYN_RECEIVED close at once, with no FIN sent.
    if (tp->t_state < TCPS_ESTABLISHED)
        return tcp_close(tp);
    socket* so = tp->t_inpcb->inp_socket;
    soisdisconnecting(so);
    // Received data the user never read is thrown away.
    sbflush(&so->so_rcv);
    tp = tcp_usrclosed(tp);
    if (tp)
        tcp_output(tp);
    return tp;
}

int sooptcopyin(const sockopt* sopt, void* buf, size_t len, size_t minlen)
{
    if (!sopt->sopt_val || sopt->sopt_valsize < minlen)
        return XTCP_EINVAL;
    // At most len bytes are copied: a request of 8 bytes into a 4-byte buf copies 4.
    std::memcpy(buf, sopt->sopt_val, std::min(len, sopt->sopt_valsize));
    return 0;
}

int sooptcopyout(sockopt* sopt, const void* buf, size_t len)
{
    // Zero room writes nothing and succeeds even when sopt_val is null; sopt_valsize is left
    // holding the count written.
    const size_t count = std::min(len, sopt->sopt_valsize);
    if (count && !sopt->sopt_val)
        return XTCP_EINVAL;
    if (count)
        std::memcpy(sopt->sopt_val, buf, count);
    sopt->sopt_valsize = count;
    return 0;
}

int tcp_ctloutput(socket* so, sockopt* sopt)
{
    Request r(so);
    if (!r.ok())
        return XTCP_ECONNRESET;
    tcpcb* tp = r.tp;
    int optval = 0;
    unsigned flag = 0;
    switch (sopt->sopt_name) {
    case TCP_NODELAY:
        flag = TF_NODELAY;
        break;
    case TCP_NOOPT:
        flag = TF_NOOPT;
        break;
    case TCP_NOPUSH:
        flag = TF_NOPUSH;
        break;
    // TCP_MAXSEG has no flag; its value is read from or written to t_maxseg.
    case TCP_MAXSEG:
        break;
    default:
        return XTCP_ENOPROTOOPT;
    }
    if (sopt->sopt_dir == SOPT_SET) {
        if (const int error = sooptcopyin(sopt, &optval, sizeof(optval), sizeof(optval)))
            return error;
        if (sopt->sopt_name == TCP_MAXSEG) {
            // The MSS may only be lowered: from 1 up to the current t_maxseg, and large enough
            // that optval plus 40 header bytes reaches tcp_minmss. With 216, the value 176 passes
            // and 175 fails.
            if (optval <= 0 || static_cast<unsigned>(optval) > tp->t_maxseg || optval + 40 < tcp_minmss)
                return XTCP_EINVAL;
            tp->t_maxseg = static_cast<unsigned>(optval);
            return 0;
        }
        if (optval)
            tp->t_flags |= flag;
        else
            tp->t_flags &= ~flag;
        // Clearing TCP_NOPUSH sends the data it was holding back right away.
        if (sopt->sopt_name == TCP_NOPUSH && !optval)
            return tcp_output(tp);
        return 0;
    }
    // A flag option returns the raw bit, so TCP_NOPUSH when set reads 0x1000 rather than 1.
    optval = sopt->sopt_name == TCP_MAXSEG ? static_cast<int>(tp->t_maxseg) : static_cast<int>(tp->t_flags & flag);
    return sooptcopyout(sopt, &optval, sizeof(optval));
}

}  // namespace xtcp
