// The listening socket's handshake in its simplest form: the listening control block
// itself takes the SYN (it becomes SYN_RECEIVED, answers with SYN and ACK through
// output, and retransmits that answer on its own retransmit timer), so no half-open
// entry is ever kept and the ACK completes the handshake on the ordinary input path.
#include "xtcp/stack/tcp/tcp_syncache.h"

#include "xtcp/stack/buffers/socket.h"
#include "xtcp/stack/ip/kern_services.h"
#include "xtcp/stack/runtime/clock.h"
#include "xtcp/stack/tcp/tcp_stat.h"
#include "xtcp/stack/tcp/tcp_timer.h"
#include "xtcp/stack/tcp/tcp_var.h"

namespace xtcp {

namespace {

uint8_t scale_for(unsigned long space)
{
    uint8_t scale = 0;
    while (scale < TCP_MAX_WINSHIFT && (TCP_MAXWIN << scale) < space)
        ++scale;
    return scale;
}

}  // namespace

int syncache_add(in_conninfo* inc, tcpopt* to, tcphdr* th, socket** sop, mbuf* m)
{
    socket* so = *sop;
    inpcb* inp = so->so_pcb;
    tcpcb* tp = inp ? intotcpcb(inp) : nullptr;
    if (!tp || tp->t_state != TCPS_LISTEN)
        return 0;
    m_freem(m);

    // The connection's identity is the segment's.
    if (inp->inp_inc.inc_laddr.s_addr == INADDR_ANY) {
        inp->inp_inc.inc_laddr = inc->inc_laddr;
        in_pcbrehash(inp);
    }
    unsigned long hiwat;
    long space;
    {
        MtxLocker hold(&so->so_rcv.sb_mtx);
        hiwat = so->so_rcv.sb_hiwat;
        space = sbspace(&so->so_rcv);
        so->so_acceptinplace = 0;
    }
    tp->t_state = TCPS_SYN_RECEIVED;
    tp->irs = th->th_seq;
    tp->iss = tcp_new_isn(tp);
    tp->t_bw_rtseq = tp->iss;
    tp->snd_una = tp->snd_nxt = tp->snd_max = tp->snd_up = tp->snd_recover = tp->iss;
    tp->rcv_nxt = tp->rcv_up = tp->irs + 1;
    tp->snd_wl1 = tp->irs;
    tp->snd_wnd = th->th_win;  // a SYN's window is never scaled
    tp->rcv_wnd = static_cast<unsigned long>(lmax(lmin(space, static_cast<long>(TCP_MAXWIN)), 0));
    tp->rcv_adv = tp->rcv_nxt + static_cast<tcp_seq>(tp->rcv_wnd);

    if ((tp->t_flags & TF_REQ_SCALE) && (to->to_flags & TOF_SCALE)) {
        tp->t_flags |= TF_RCVD_SCALE;
        tp->requested_s_scale = to->to_requested_s_scale;
        tp->request_r_scale = scale_for(hiwat);
    } else {
        tp->t_flags &= ~TF_REQ_SCALE;
    }
    if ((tp->t_flags & TF_REQ_TSTMP) && (to->to_flags & TOF_TS)) {
        tp->t_flags |= TF_RCVD_TSTMP;
        tp->ts_recent = to->to_tsval;
        tp->ts_recent_age = ticks.load();
    } else {
        tp->t_flags &= ~TF_REQ_TSTMP;
    }
    if (tp->sack_enable) {
        if (to->to_flags & TOF_SACK)
            tp->t_flags |= TF_SACK_PERMIT;
        else
            tp->sack_enable = 0;
    }
    tcp_mss(tp, (to->to_flags & TOF_MSS) ? to->to_mss : 0);
    callout_reset(&tp->tt_keep, tcp_keepinit, tcp_timer_keep, tp);
    tp->t_flags |= TF_ACKNOW;
    tcp_output(tp);
    *sop = nullptr;
    return 1;
}

int syncache_expand(in_conninfo*, tcphdr*, socket** sop, mbuf*)
{
    // No half-open entries are kept: an ACK for a listening socket completes nothing.
    *sop = nullptr;
    ++tcpstat.tcps_badsyn;
    return 0;
}

void syncache_chkrst(in_conninfo*, tcphdr*) {}

void syncache_badack(in_conninfo*) {}

}  // namespace xtcp
