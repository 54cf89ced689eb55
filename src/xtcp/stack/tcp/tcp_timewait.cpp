/*
 * Moves a connection from its control block into a small TIME_WAIT record, answers segments that
 * still arrive for it, and expires records from two queues walked by a half-second slow timer.
 * tcp_twstart builds the record, detaches the socket and queues it; tcp_twcheck handles later
 * segments and tcp_twrespond sends their ACKs; tcp_timer_2msl_tw closes expired records, or gives
 * up the oldest one for reuse when memory runs out. The queues, the count and the slow timer's
 * armed flag are shared state, changed under the global mutex.
 */
#include "xtcp/stack/tcp/tcp_timewait.h"

#include <new>

#include "xtcp/stack/buffers/socket.h"
#include "xtcp/stack/ip/kern_services.h"
#include "xtcp/stack/runtime/clock.h"
#include "xtcp/stack/runtime/stack_locks.h"
#include "xtcp/stack/runtime/xtcp_debug.h"
#include "xtcp/stack/tcp/tcp_seq.h"
#include "xtcp/stack/tcp/tcp_stat.h"
#include "xtcp/stack/tcp/tcp_timer.h"
#include "xtcp/stack/tcp/tcp_var.h"

namespace xtcp {

namespace {

// Under the global mutex.
tailq_head<tcptw> twq_2msl[2];
// Records currently in TIME_WAIT; tcp_twclose decrements it, and tcp_tw_count reads it under
// tcbinfo.ipi_mtx.
int tw_count = 0;
callout pfslow_callout;
bool pfslow_armed = false;  // under the TCP layer's global mutex

constexpr int kSlowTimerTicks = hz / 2;

// The timestamp option of an answer: two NOPs, kind 8, length 10, our clock, the echo.
constexpr int kTimestampOptionBytes = 12;

}  // namespace

void tcp_twstart(tcpcb* tp)
{
    inpcb* inp = tp->t_inpcb;
    tcptw* tw = new (std::nothrow) tcptw{};
    if (!tw) {
        // Without memory, the oldest queued record is closed whatever its time and reused; with
        // none queued, the connection just closes.
        tw = tcp_timer_2msl_tw(1);
        if (!tw) {
            tcp_close(tp);
            return;
        }
        *tw = tcptw{};
    }
    tw->tw_list = -1;
    tw->tw_inpcb = inp;
    // The window still offered (advertised edge minus rcv_nxt), shifted back into the 16-bit
    // header field.
    tw->last_win = static_cast<uint16_t>((tp->rcv_adv - tp->rcv_nxt) >> tp->rcv_scale);
    // Echoed only when both sides used timestamps and options were not turned off; otherwise
    // t_recent stays 0 and tcp_twrespond sends no timestamp.
    if ((tp->t_flags & (TF_REQ_TSTMP | TF_RCVD_TSTMP | TF_NOOPT)) == (TF_REQ_TSTMP | TF_RCVD_TSTMP))
        tw->t_recent = tp->ts_recent;
    tw->snd_nxt = tp->snd_nxt;
    tw->rcv_nxt = tp->rcv_nxt;
    tw->iss = tp->iss;
    tw->irs = tp->irs;
    tw->cc_recv = tp->cc_recv;
    tw->cc_send = tp->cc_send;
    tw->t_starttime = tp->t_starttime;

    // A young connection always acknowledges once more; an older one when it owes it.
    const unsigned lived = static_cast<unsigned>(ticks.load()) - static_cast<unsigned>(tp->t_starttime);
    const bool acknow = lived < static_cast<unsigned>(tcp_msl) || (tp->t_flags & TF_ACKNOW);
    socket* so = inp->inp_socket;
    // Everything the record needs was copied above, because tp is unusable after this call.
    tcp_discardcb(tp);

    // The answer still leaves through the socket, which the record then lets go of.
    if (acknow)
        tcp_twrespond(tw, TH_ACK);
    if (so) {
        MtxLocker holdAccept(&accept_mtx);
        MtxLocker holdReceive(&so->so_rcv.sb_mtx);
        if (so->so_pcb == inp)
            so->so_pcb = nullptr;
    }
    inp->inp_ppcb = tw;
    inp->inp_socket = nullptr;
    inp->inp_vflag |= INP_TIMEWAIT;
    ++tw_count;
    // rearm is 0 because tw_list was set to -1 above, so there is nothing to unlink first.
    tcp_timer_2msl_reset(tw, 1, 0);
    INP_UNLOCK(inp);
}

int tcp_twrespond(tcptw* tw, int flags, xtcpConnection* via)
{
    inpcb* inp = tw->tw_inpcb;
    mbuf* m = m_gethdr(M_DONTWAIT, MT_HEADER);
    if (!m)
        return XTCP_ENOBUFS;
    // Only a pure ACK carries the timestamp option; a RST or other flags go without it.
    const bool stamped = tw->t_recent && flags == TH_ACK;
    const int optlen = stamped ? kTimestampOptionBytes : 0;
    m->m_data = M_START(m) + max_linkhdr;
    m->m_len = TCPIP_HDRLEN + optlen;
    m->m_pkthdr.len = m->m_len;
    m->m_pkthdr.rcvif = via;

    ip iph;
    tcphdr th;
    tcpip_fillheaders(inp, &iph, &th);
    iph.ip_len = static_cast<uint16_t>(TCPIP_HDRLEN + optlen);
    iph.ip_off = path_mtu_discovery ? IP_DF : 0;
    th.th_seq = tw->snd_nxt;
    th.th_ack = tw->rcv_nxt;
    // th_off counts 32-bit words; the 12 option bytes keep the header a multiple of four.
    th.th_off = static_cast<uint8_t>((TCP_HDRLEN + optlen) >> 2);
    th.th_flags = static_cast<uint8_t>(flags);
    th.th_win = tw->last_win;
    // Only the pseudo-header sum is stored; CSUM_TCP below leaves the rest of the checksum to
    // output.
    th.th_sum = in_pseudo(iph.ip_src.s_addr, iph.ip_dst.s_addr, htons(static_cast<uint16_t>(TCP_HDRLEN + optlen + IPPROTO_TCP)));
    uint8_t* p = mtod(m);
    ip_write(p, iph);
    tcp_write_header(p + IP_HDRLEN, th);
    if (stamped) {
        uint8_t* o = p + TCPIP_HDRLEN;
        o[0] = TCPOPT_NOP;
        o[1] = TCPOPT_NOP;
        o[2] = TCPOPT_TIMESTAMP;
        o[3] = TCPOLEN_TIMESTAMP;
        put_be32(o + 4, tcp_ts_now());
        put_be32(o + 8, tw->t_recent);
    }
    m->m_pkthdr.csum_flags = CSUM_TCP;
    m->m_pkthdr.csum_data = TCP_SUM_FIELD;
    return ip_output(m, inp->inp_options, nullptr, 0, nullptr, inp);
}

tcptw* tcp_twclose(tcptw* tw, int reuse)
{
    inpcb* inp = tw->tw_inpcb;
    tw->tw_inpcb = nullptr;
    tcp_timer_2msl_stop(tw);
    inp->inp_ppcb = nullptr;
    in_pcbdetach(inp);
    --tw_count;
    ++tcpstat.tcps_closed;
    // With reuse, the record outlives its PCB so that tcp_twstart can refill it.
    if (reuse)
        return tw;
    delete tw;
    return nullptr;
}

void tcp_twrelease(in_addr faddr, uint16_t fport, in_addr laddr, uint16_t lport)
{
    inpcb* inp = in_pcblookup_hash(&tcbinfo, faddr, fport, laddr, lport, 0, nullptr);
    if (!inp || !(inp->inp_vflag & INP_TIMEWAIT))
        return;
    INP_LOCK(inp);
    tcp_twclose(static_cast<tcptw*>(inp->inp_ppcb), 0);
}

bool tcp_twrecycleable(const tcptw* tw)
{
    const tcp_seq elapsed = static_cast<tcp_seq>(ticks.load() - tw->t_starttime);
    // Estimates how far each sequence space has moved since the connection started: the send side
    // about 1048576 per second, the receive side 250000. At hz = 100 and 200 ticks elapsed, iss
    // has moved 200 * 10485 = 2097000.
    const tcp_seq sendMoved = tw->iss + elapsed * (1048576 / hz);
    const tcp_seq receiveMoved = tw->irs + elapsed * (250000 / hz);
    return SEQ_GT(sendMoved, tw->snd_nxt) && SEQ_GT(receiveMoved, tw->rcv_nxt);
}

int tcp_twcheck(inpcb* inp, tcpopt*, tcphdr* th, mbuf* m, int tlen)
{
    tcptw* const tw = static_cast<tcptw*>(inp->inp_ppcb);
    const int thflags = th->th_flags;
    xtcpConnection* const via = (m->m_flags & M_PKTHDR) ? m->m_pkthdr.rcvif : nullptr;

    // RFC 1337: a reset does not end TIME_WAIT early.
    if (thflags & TH_RST)
        goto drop;

    // A new connection request beyond the old sequence space ends the record.
    if ((thflags & TH_SYN) && SEQ_GT(th->th_seq, tw->rcv_nxt)) {
        // Returns 1 with the PCB gone and m not freed; every other path frees m, drops both
        // mutexes and returns 0.
        tcp_twclose(tw, 0);
        return 1;
    }

    if (!(thflags & TH_ACK))
        goto drop;

    // The peer sent its FIN again: our ACK was lost, so stay the full 2 MSL.
    if ((thflags & TH_FIN) &&
        th->th_seq + static_cast<tcp_seq>(tlen) + ((thflags & TH_SYN) ? 1 : 0) + 1 == tw->rcv_nxt)
        tcp_timer_2msl_reset(tw, 2 * tcp_msl, 1);

    // A segment that is exactly the expected bare ACK gets no answer; anything else is answered
    // with an ACK.
    if (thflags != TH_ACK || tlen != 0 || th->th_seq != tw->rcv_nxt || th->th_ack != tw->snd_nxt)
        tcp_twrespond(tw, TH_ACK, via);

drop:
    INP_UNLOCK(inp);
    m_freem(m);
    INP_INFO_WUNLOCK(&tcbinfo);
    return 0;
}

void tcp_timer_2msl_reset(tcptw* tw, int timeout, int rearm)
{
    if (rearm)
        tcp_timer_2msl_stop(tw);
    tw->tw_time = static_cast<int>(static_cast<unsigned>(ticks.load()) + static_cast<unsigned>(timeout));
    // A timeout longer than one MSL goes to queue 1. Since tcp_timer_2msl_tw stops at the first
    // unexpired head, tail insertion relies on each queue's entries expiring in the order they
    // were added.
    tw->tw_list = timeout > tcp_msl ? 1 : 0;
    tailq_insert_tail<&tcptw::tw_2msl>(twq_2msl[tw->tw_list], tw);
    if (!pfslow_armed) {
        pfslow_armed = true;
        callout_reset(&pfslow_callout, kSlowTimerTicks, pfslowtimo, nullptr);
    }
}

void tcp_timer_2msl_stop(tcptw* tw)
{
    // A tw_list of -1 means the record is on no queue, so a second stop does nothing.
    if (tw->tw_list < 0)
        return;
    tailq_remove<&tcptw::tw_2msl>(twq_2msl[tw->tw_list], tw);
    tw->tw_list = -1;
    tw->tw_time = 0;
}

tcptw* tcp_timer_2msl_tw(int reuse)
{
    for (tailq_head<tcptw>& list : twq_2msl) {
        while (tcptw* tw = list.tqh_first) {
            if (tw->tw_time)
                xtcpDebug("tcp_timer_2msl_tw() %d/%d\r", tw->tw_time, ticks.load());
            // For expiry, each queue is walked only until its first unexpired head. With reuse,
            // the first entry is taken at once.
            if (!reuse && ticks_since(ticks.load(), tw->tw_time) < 0)
                break;
            // tcp_twclose detaches the PCB, which needs its lock held.
            INP_LOCK(tw->tw_inpcb);
            if (tcp_twclose(tw, reuse))
                return tw;
        }
    }
    return nullptr;
}

void tcp_timer_init()
{
    twq_2msl[0].init();
    twq_2msl[1].init();
    tw_count = 0;
    callout_init(&pfslow_callout, 1);
    // Runs one pass at once; the timer is armed only if records are already queued.
    pfslowtimo(nullptr);
}

void tcp_timer_fini()
{
    // Stopped first so that the slow timer cannot walk the queues while they are emptied below.
    callout_stop(&pfslow_callout);
    INP_INFO_WLOCK(&tcbinfo);
    for (tailq_head<tcptw>& list : twq_2msl) {
        while (tcptw* tw = list.tqh_first) {
            INP_LOCK(tw->tw_inpcb);
            tcp_twclose(tw, 0);
        }
    }
    INP_INFO_WUNLOCK(&tcbinfo);
}

void pfslowtimo(void*)
{
    tcp_slowtimo();
    // Only TIME_WAIT needs the slow timer: it rests while there is none (an idle stack
    // costs no wake-ups) and the next connection to enter TIME_WAIT arms it again.
    MtxLocker hold(&tcbinfo.ipi_mtx);
    pfslow_armed = twq_2msl[0].tqh_first || twq_2msl[1].tqh_first;
    if (pfslow_armed)
        callout_reset(&pfslow_callout, kSlowTimerTicks, pfslowtimo, nullptr);
}

void tcp_slowtimo()
{
    // Recomputed on each pass so that changes to tcp_keepcnt or tcp_keepintvl take effect.
    tcp_maxidle = tcp_keepcnt * tcp_keepintvl;
    INP_INFO_WLOCK(&tcbinfo);
    tcp_timer_2msl_tw(0);
    INP_INFO_WUNLOCK(&tcbinfo);
}

int tcp_tw_count()
{
    MtxLocker hold(&tcbinfo.ipi_mtx);
    return tw_count;
}

}  // namespace xtcp
