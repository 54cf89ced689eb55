// TCP input: one received segment through the connection it belongs to.
//
// The paths built so far: intake checks, the connection's PCB, the reset for a segment
// no connection takes, the options, SYN_SENT (the answer to our SYN), SYN_RECEIVED's
// ACK check, the reset rules, PAWS, front and tail trimming, the ACK path (round-trip
// sample, congestion window, acknowledged data dropped, FIN acknowledged per state),
// the window update, in-order delivery and the FIN per state. Segments for a listening
// socket, duplicate-ACK recovery, urgent data and the reassembly of out-of-order data
// are not taken yet: out-of-order data is dropped and acknowledged, so the peer sends
// it again.
#include "xtcp/stack/buffers/socket.h"
#include "xtcp/stack/ip/kern_services.h"
#include "xtcp/stack/runtime/clock.h"
#include "xtcp/stack/runtime/xtcp_debug.h"
#include "xtcp/stack/tcp/tcp_bandwidth.h"
#include "xtcp/stack/tcp/tcp_stat.h"
#include "xtcp/stack/tcp/tcp_syncache.h"
#include "xtcp/stack/tcp/tcp_timer.h"
#include "xtcp/stack/tcp/tcp_timewait.h"
#include "xtcp/stack/tcp/tcp_var.h"

namespace xtcp {

namespace {

// Reasons handed to the reset rate limiter.
constexpr int BANDLIM_UNLIMITED = -1;
constexpr int BANDLIM_RST_CLOSEDPORT = 3;
constexpr int BANDLIM_RST_OPENPORT = 4;

// PAWS: timestamps older than 24 days are no longer compared.
constexpr int TCP_PAWS_IDLE = 24 * 24 * 60 * 60 * hz;

// The largest round-trip sample taken, in ticks.
constexpr int kMaxRttSample = 1 << 20;

bool delay_ack(const tcpcb* tp)
{
    return !callout_active(&tp->tt_delack) && !(tp->t_flags & TF_RXWIN0SENT) &&
           (tcp_delack_enabled || (tp->t_flags & TF_NEEDSYN));
}

bool is_multicast(in_addr a)
{
    return IN_MULTICAST(ntohl(a.s_addr));
}

void adopt_window_scales(tcpcb* tp)
{
    if ((tp->t_flags & (TF_RCVD_SCALE | TF_REQ_SCALE)) == (TF_RCVD_SCALE | TF_REQ_SCALE)) {
        tp->snd_scale = tp->requested_s_scale;
        tp->rcv_scale = tp->request_r_scale;
    }
}

bool cant_receive_more(socket* so)
{
    MtxLocker hold(&so->so_rcv.sb_mtx);
    return (so->so_rcv.sb_state & SBS_CANTRCVMORE) != 0;
}

}  // namespace

void tcp_dooptions(tcpcb*, tcpopt* to, const uint8_t* cp, int cnt, int is_syn, const tcphdr*)
{
    *to = tcpopt{};
    int optlen;
    for (; cnt > 0; cnt -= optlen, cp += optlen) {
        const uint8_t opt = cp[0];
        if (opt == TCPOPT_EOL)
            break;
        if (opt == TCPOPT_NOP) {
            optlen = 1;
            continue;
        }
        if (cnt < 2)
            break;
        optlen = cp[1];
        if (optlen < 2 || optlen > cnt)
            break;
        switch (opt) {
        case TCPOPT_MAXSEG:
            if (optlen == TCPOLEN_MAXSEG && is_syn) {
                to->to_flags |= TOF_MSS;
                to->to_mss = get_be16(cp + 2);
            }
            break;
        case TCPOPT_WINDOW:
            if (optlen == TCPOLEN_WINDOW && is_syn) {
                to->to_flags |= TOF_SCALE;
                to->to_requested_s_scale = static_cast<uint8_t>(imin(cp[2], TCP_MAX_WINSHIFT));
            }
            break;
        case TCPOPT_SACK_PERMITTED:
            if (optlen == TCPOLEN_SACK_PERMITTED && is_syn && tcp_do_sack)
                to->to_flags |= TOF_SACK;
            break;
        case TCPOPT_TIMESTAMP:
            if (optlen == TCPOLEN_TIMESTAMP) {
                to->to_flags |= TOF_TS;
                to->to_tsval = get_be32(cp + 2);
                to->to_tsecr = get_be32(cp + 6);
            }
            break;
        case TCPOPT_CC:
            if (optlen == TCPOLEN_CC) {
                to->to_flags |= TOF_CC;
                to->to_cc = get_be32(cp + 2);
            }
            break;
        case TCPOPT_CCNEW:
            if (optlen == TCPOLEN_CC && is_syn) {
                to->to_flags |= TOF_CCNEW;
                to->to_ccnew = get_be32(cp + 2);
            }
            break;
        case TCPOPT_CCECHO:
            if (optlen == TCPOLEN_CC && is_syn) {
                to->to_flags |= TOF_CCECHO;
                to->to_ccecho = get_be32(cp + 2);
            }
            break;
        default:
            // SACK blocks are read once the sender's scoreboard exists; any other kind
            // is skipped by its length.
            break;
        }
    }
}

void tcp_xmit_timer(tcpcb* tp, int rtt)
{
    // A sample comes from the peer's timestamp echo: kept within what the fixed-point
    // fields hold (about 2.9 hours), so a forged echo cannot overflow them.
    rtt = imin(imax(rtt, 1), kMaxRttSample);
    ++tcpstat.tcps_rttupdated;
    ++tp->t_rttupdated;
    if (tp->t_srtt != 0) {
        // Smoothing in the fixed point of the fields: srtt gains 1/8 of the error,
        // rttvar 1/4 of the error's deviation.
        int delta = ((rtt - 1) << TCP_DELTA_SHIFT) - (tp->t_srtt >> (TCP_RTT_SHIFT - TCP_DELTA_SHIFT));
        if ((tp->t_srtt += delta) <= 0)
            tp->t_srtt = 1;
        if (delta < 0)
            delta = -delta;
        delta -= tp->t_rttvar >> (TCP_RTTVAR_SHIFT - TCP_DELTA_SHIFT);
        if ((tp->t_rttvar += delta) <= 0)
            tp->t_rttvar = 1;
        if (tp->t_rttbest > static_cast<unsigned>(tp->t_srtt + tp->t_rttvar))
            tp->t_rttbest = static_cast<unsigned>(tp->t_srtt + tp->t_rttvar);
    } else {
        tp->t_srtt = rtt << TCP_RTT_SHIFT;
        tp->t_rttvar = rtt << (TCP_RTTVAR_SHIFT - 1);
        tp->t_rttbest = static_cast<unsigned>(tp->t_srtt + tp->t_rttvar);
    }
    tp->t_rtttime = 0;
    tp->t_rxtshift = 0;
    tp->t_rxtcur = TCPT_RANGESET(TCP_REXMTVAL(tp), imax(static_cast<int>(tp->t_rttmin), rtt + 2), TCPTV_REXMTMAX);
    tp->t_softerror = 0;
}

void tcp_input(mbuf* m, int off0)
{
    ++tcpstat.tcps_rcvtotal;
    if (off0 > IP_HDRLEN) {
        ip_stripoptions(m, nullptr);
        off0 = IP_HDRLEN;
    }
    if (m->m_len < TCPIP_HDRLEN && !(m = m_pullup(m, TCPIP_HDRLEN))) {
        ++tcpstat.tcps_rcvshort;
        return;
    }
    ip iph;
    tcphdr th;
    ip_read(mtod(m), &iph);
    tcp_read_header(mtod(m) + IP_HDRLEN, &th);

    // The receive filter checked the total length against the datagram's size.
    int tlen = static_cast<int>(iph.ip_len) - IP_HDRLEN;
    const int off = th.th_off << 2;
    if (off < TCP_HDRLEN || off > tlen) {
        ++tcpstat.tcps_rcvbadoff;
        m_freem(m);
        return;
    }
    tlen -= off;
    uint8_t optbuf[TCP_MAXOLEN];
    const int optlen = off - TCP_HDRLEN;
    if (optlen > 0) {
        if (m->m_len < IP_HDRLEN + off && !(m = m_pullup(m, IP_HDRLEN + off))) {
            ++tcpstat.tcps_rcvshort;
            return;
        }
        const uint8_t* const options = mtod(m) + TCPIP_HDRLEN;
        for (int i = 0; i < optlen; ++i)
            optbuf[i] = options[i];
    }
    int thflags = th.th_flags;
    int drop_hdrlen = IP_HDRLEN + off;  // bytes before the data

    tcpcb* tp = nullptr;
    inpcb* inp = nullptr;
    socket* so = nullptr;
    tcpopt to{};
    unsigned long tiwin = 0;
    bool headlocked = true;
    bool needoutput = false;
    int rstreason = 0;

    INP_INFO_WLOCK(&tcbinfo);
findpcb:
    // Only a PCB of the connection whose UDP socket read the segment may take it.
    inp = in_pcblookup_conn(&tcbinfo, iph.ip_src, th.th_sport, iph.ip_dst, th.th_dport, 1, m->m_pkthdr.rcvif);
    if (!inp) {
        rstreason = BANDLIM_RST_CLOSEDPORT;
        goto dropwithreset;
    }
    INP_LOCK(inp);
    if (inp->inp_vflag & INP_TIMEWAIT) {
        if (thflags & TH_SYN)
            tcp_dooptions(nullptr, &to, optbuf, optlen, 1, &th);
        if (tcp_twcheck(static_cast<tcptw*>(inp->inp_ppcb), &iph, &th, &to, m, tlen))
            goto findpcb;
        return;
    }
    tp = intotcpcb(inp);
    if (!tp) {
        INP_UNLOCK(inp);
        rstreason = BANDLIM_RST_CLOSEDPORT;
        goto dropwithreset;
    }
    if (tp->t_state == TCPS_CLOSED)
        goto drop;
    so = inp->inp_socket;
    if (!so)
        goto drop;
    // The window of a SYN is never scaled.
    tiwin = (thflags & TH_SYN) ? th.th_win : static_cast<unsigned long>(th.th_win) << tp->snd_scale;
    if (so->so_acceptinplace) {
        // The listening socket: handshakes go through the SYN cache.
        in_conninfo inc{};
        inc.inc_faddr = iph.ip_src;
        inc.inc_fport = th.th_sport;
        inc.inc_laddr = iph.ip_dst;
        inc.inc_lport = th.th_dport;
        switch (thflags & (TH_RST | TH_ACK | TH_SYN)) {
        case TH_SYN:
            if ((th.th_sport == th.th_dport && iph.ip_src.s_addr == iph.ip_dst.s_addr) ||
                is_multicast(iph.ip_dst) || is_multicast(iph.ip_src) || iph.ip_src.s_addr == INADDR_BROADCAST ||
                in_broadcast(iph.ip_dst, nullptr))
                goto drop;
            tcp_dooptions(tp, &to, optbuf, optlen, 1, &th);
            if (!syncache_add(&inc, &to, &th, &so, m))
                goto drop;
            INP_UNLOCK(inp);
            INP_INFO_WUNLOCK(&tcbinfo);
            return;
        case TH_ACK:
            if (!syncache_expand(&inc, &th, &so, m)) {
                rstreason = BANDLIM_RST_OPENPORT;
                goto dropwithreset;
            }
            if (!so) {
                INP_UNLOCK(inp);
                INP_INFO_WUNLOCK(&tcbinfo);
                return;
            }
            // Now the connection in SYN_RECEIVED, as if it had sent its SYN|ACK itself.
            tp->snd_up = tp->snd_una;
            tp->snd_max = tp->snd_nxt = tp->iss + 1;
            tp->last_ack_sent = tp->rcv_nxt;
            tp->snd_wnd = th.th_win;
            tiwin = static_cast<unsigned long>(th.th_win) << tp->snd_scale;
            break;
        default:
            if (thflags & TH_RST) {
                syncache_chkrst(&inc, &th);
                goto drop;
            }
            if (thflags & TH_ACK) {
                syncache_badack(&inc);
                rstreason = BANDLIM_RST_OPENPORT;
                goto dropwithreset;
            }
            goto drop;
        }
    }
    if (tp->t_state == TCPS_LISTEN)
        goto drop;

    tp->t_rcvtime = ticks.load();
    if (TCPS_HAVEESTABLISHED(tp->t_state))
        callout_reset(&tp->tt_keep, tcp_keepidle, tcp_timer_keep, tp);

    tcp_dooptions(tp, &to, optbuf, optlen, thflags & TH_SYN, &th);
    if (tp->t_state == TCPS_SYN_SENT && (thflags & TH_SYN)) {
        if (to.to_flags & TOF_SCALE) {
            tp->t_flags |= TF_RCVD_SCALE;
            tp->requested_s_scale = to.to_requested_s_scale;
        }
        if (to.to_flags & TOF_TS) {
            tp->t_flags |= TF_RCVD_TSTMP;
            tp->ts_recent = to.to_tsval;
            tp->ts_recent_age = ticks.load();
        }
        if (to.to_flags & (TOF_CC | TOF_CCNEW))
            tp->t_flags |= TF_RCVD_CC;
        if (to.to_flags & TOF_MSS)
            tcp_mss(tp, to.to_mss);
        if (tp->sack_enable) {
            if (!(to.to_flags & TOF_SACK))
                tp->sack_enable = 0;
            else
                tp->t_flags |= TF_SACK_PERMIT;
        }
    }

    {
        long win;
        {
            MtxLocker hold(&so->so_rcv.sb_mtx);
            win = sbspace(&so->so_rcv);
        }
        tp->rcv_wnd = static_cast<unsigned long>(lmax(lmax(win, 0), static_cast<long>(tp->rcv_adv - tp->rcv_nxt)));
    }

    switch (tp->t_state) {
    case TCPS_SYN_RECEIVED:
        if ((thflags & TH_ACK) && (SEQ_LEQ(th.th_ack, tp->snd_una) || SEQ_GT(th.th_ack, tp->snd_max))) {
            rstreason = BANDLIM_RST_OPENPORT;
            goto dropwithreset;
        }
        break;

    case TCPS_SYN_SENT:
        // The answer to our SYN.
        if ((thflags & TH_ACK) && (SEQ_LEQ(th.th_ack, tp->iss) || SEQ_GT(th.th_ack, tp->snd_max))) {
            rstreason = BANDLIM_UNLIMITED;
            goto dropwithreset;
        }
        if (thflags & TH_RST) {
            if (thflags & TH_ACK)
                tp = tcp_drop(tp, XTCP_ECONNREFUSED);
            goto drop;
        }
        if (!(thflags & TH_SYN))
            goto drop;
        tp->snd_wnd = th.th_win;
        tp->irs = th.th_seq;
        tp->rcv_adv = tp->rcv_nxt = tp->irs + 1;
        if (thflags & TH_ACK) {
            if (to.to_flags & TOF_CCECHO) {
                if (tp->cc_send != to.to_ccecho) {
                    rstreason = BANDLIM_UNLIMITED;
                    goto dropwithreset;
                }
            } else {
                tp->t_flags &= ~TF_RCVD_CC;
            }
            ++tcpstat.tcps_connects;
            soisconnected(so);
            adopt_window_scales(tp);
            tp->rcv_adv += static_cast<tcp_seq>(tp->rcv_wnd);
            ++tp->snd_una;
            if (delay_ack(tp) && tlen != 0)
                callout_reset(&tp->tt_delack, tcp_delacktime, tcp_timer_delack, tp);
            else
                tp->t_flags |= TF_ACKNOW;
            tp->t_starttime = ticks.load();
            if (tp->t_flags & TF_NEEDFIN) {
                tp->t_state = TCPS_FIN_WAIT_1;
                tp->t_flags &= ~TF_NEEDFIN;
                thflags &= ~TH_SYN;
            } else {
                tp->t_state = TCPS_ESTABLISHED;
                callout_reset(&tp->tt_keep, tcp_keepidle, tcp_timer_keep, tp);
            }
        } else {
            // Simultaneous open.
            tp->t_flags |= TF_ACKNOW | TF_NEEDSYN;
            callout_stop(&tp->tt_rexmt);
            tp->t_state = TCPS_SYN_RECEIVED;
        }
        // The SYN takes a sequence number; data beyond the window is cut off.
        ++th.th_seq;
        if (tlen > static_cast<long>(tp->rcv_wnd)) {
            m_adj(m, -(tlen - static_cast<int>(tp->rcv_wnd)));
            tlen = static_cast<int>(tp->rcv_wnd);
            thflags &= ~TH_FIN;
        }
        tp->snd_wl1 = th.th_seq - 1;
        tp->rcv_up = th.th_seq;
        if (thflags & TH_ACK)
            goto process_ACK;
        goto step6;

    default:
        break;
    }

    // A reset is acceptable inside the window; in ESTABLISHED only exactly at the edge.
    if (thflags & TH_RST) {
        const bool inWindow =
            (SEQ_GEQ(th.th_seq, tp->last_ack_sent) &&
             SEQ_LT(th.th_seq, tp->last_ack_sent + static_cast<tcp_seq>(tp->rcv_wnd))) ||
            (tp->rcv_wnd == 0 && tp->last_ack_sent == th.th_seq);
        if (inWindow) {
            int error = 0;
            switch (tp->t_state) {
            case TCPS_SYN_RECEIVED:
                error = XTCP_ECONNREFUSED;
                break;
            case TCPS_ESTABLISHED:
                if (tp->last_ack_sent != th.th_seq) {
                    ++tcpstat.tcps_badrst;
                    goto drop;
                }
                error = XTCP_ECONNRESET;
                break;
            case TCPS_FIN_WAIT_1:
            case TCPS_FIN_WAIT_2:
            case TCPS_CLOSE_WAIT:
                error = XTCP_ECONNRESET;
                break;
            default:
                break;
            }
            if (error) {
                {
                    MtxLocker hold(&so->so_rcv.sb_mtx);
                    so->so_error = error;
                }
                tp->t_state = TCPS_CLOSED;
                ++tcpstat.tcps_drops;
            }
            tp = tcp_close(tp);
        }
        goto drop;
    }

    // PAWS: a timestamp older than the last one is a duplicate.
    if ((to.to_flags & TOF_TS) && tp->ts_recent && TSTMP_LT(to.to_tsval, tp->ts_recent)) {
        if (ticks_since(ticks.load(), tp->ts_recent_age) > TCP_PAWS_IDLE) {
            tp->ts_recent = 0;
        } else {
            ++tcpstat.tcps_pawsdrop;
            if (tlen)
                goto dropafterack;
            goto drop;
        }
    }

    if (tp->t_state == TCPS_SYN_RECEIVED && SEQ_LT(th.th_seq, tp->irs)) {
        rstreason = BANDLIM_RST_OPENPORT;
        goto dropwithreset;
    }

    // Front trim: what lies before rcv_nxt was received already.
    {
        int todrop = static_cast<int>(tp->rcv_nxt - th.th_seq);
        if (todrop > 0) {
            if (thflags & TH_SYN) {
                thflags &= ~TH_SYN;
                ++th.th_seq;
                if (th.th_urp > 1)
                    --th.th_urp;
                else
                    thflags &= ~TH_URG;
                --todrop;
            }
            if (todrop > tlen || (todrop == tlen && !(thflags & TH_FIN))) {
                // Wholly old: acknowledge it at once.
                thflags &= ~TH_FIN;
                tp->t_flags |= TF_ACKNOW;
                todrop = tlen;
                ++tcpstat.tcps_rcvduppack;
            }
            drop_hdrlen += todrop;
            th.th_seq += static_cast<tcp_seq>(todrop);
            tlen -= todrop;
            if (th.th_urp > todrop) {
                th.th_urp = static_cast<uint16_t>(th.th_urp - todrop);
            } else {
                thflags &= ~TH_URG;
                th.th_urp = 0;
            }
        }
    }

    {
        bool noOwner;
        {
            MtxLocker hold(&so->so_rcv.sb_mtx);
            noOwner = (so->so_state & SS_NOFDREF) != 0;
        }
        if (noOwner && tp->t_state > TCPS_CLOSE_WAIT && tlen) {
            // Data for a connection its owner closed.
            tp = tcp_close(tp);
            rstreason = BANDLIM_UNLIMITED;
            goto dropwithreset;
        }
    }

    // Tail trim: what lies beyond the window.
    {
        const int todrop = static_cast<int>((th.th_seq + static_cast<tcp_seq>(tlen)) -
                                            (tp->rcv_nxt + static_cast<tcp_seq>(tp->rcv_wnd)));
        if (todrop > 0) {
            if (todrop >= tlen) {
                if (tp->rcv_wnd == 0 && th.th_seq == tp->rcv_nxt) {
                    // A probe of our closed window.
                    tp->t_flags |= TF_ACKNOW;
                } else {
                    goto dropafterack;
                }
            }
            m_adj(m, -todrop);
            tlen -= todrop;
            thflags &= ~(TH_PUSH | TH_FIN);
        }
    }

    if ((to.to_flags & TOF_TS) && SEQ_LEQ(th.th_seq, tp->last_ack_sent)) {
        tp->ts_recent_age = ticks.load();
        tp->ts_recent = to.to_tsval;
    }

    if (thflags & TH_SYN) {
        // A SYN inside the window.
        tp = tcp_drop(tp, XTCP_ECONNRESET);
        goto drop;
    }

    if (!(thflags & TH_ACK)) {
        if (tp->t_state == TCPS_SYN_RECEIVED || (tp->t_flags & TF_NEEDSYN))
            goto step6;
        if (tp->t_flags & TF_ACKNOW)
            goto dropafterack;
        goto drop;
    }

    if (tp->t_state == TCPS_SYN_RECEIVED) {
        ++tcpstat.tcps_connects;
        soisconnected(so);
        adopt_window_scales(tp);
        tp->t_starttime = ticks.load();
        if (tp->t_flags & TF_NEEDFIN) {
            tp->t_state = TCPS_FIN_WAIT_1;
            tp->t_flags &= ~TF_NEEDFIN;
        } else {
            tp->t_state = TCPS_ESTABLISHED;
            callout_reset(&tp->tt_keep, tcp_keepidle, tcp_timer_keep, tp);
        }
        tp->snd_wl1 = th.th_seq - 1;
    }

    if (SEQ_LEQ(th.th_ack, tp->snd_una)) {
        // A duplicate: on to the window update.
        if (!(tlen == 0 && tiwin == tp->snd_wnd))
            tp->t_dupacks = 0;
        goto step6;
    }
    tp->t_dupacks = 0;
    if (SEQ_GT(th.th_ack, tp->snd_max)) {
        ++tcpstat.tcps_rcvacktoomuch;
        goto dropafterack;
    }
    if (tp->t_flags & TF_NEEDSYN) {
        // Simultaneous open: our SYN is acknowledged now.
        tp->t_flags &= ~TF_NEEDSYN;
        ++tp->snd_una;
        adopt_window_scales(tp);
    }

process_ACK: {
    const int acked = static_cast<int>(th.th_ack - tp->snd_una);
    ++tcpstat.tcps_rcvackpack;
    // An echo from the future (forged, or from before a restart of the clock) is no sample.
    const uint32_t now = static_cast<uint32_t>(ticks.load());
    if ((to.to_flags & TOF_TS) && to.to_tsecr && TSTMP_GEQ(now, to.to_tsecr))
        tcp_xmit_timer(tp, static_cast<int>(ulmin(now - to.to_tsecr, kMaxRttSample - 1)) + 1);
    else if (tp->t_rtttime && SEQ_GT(th.th_ack, tp->t_rtseq))
        tcp_xmit_timer(tp, ticks_since(ticks.load(), tp->t_rtttime));
    tcp_xmit_bandwidth_limit(tp, th.th_ack);

    if (th.th_ack == tp->snd_max) {
        callout_stop(&tp->tt_rexmt);
        needoutput = true;
    } else if (!callout_active(&tp->tt_persist)) {
        callout_reset(&tp->tt_rexmt, tp->t_rxtcur, tcp_timer_rexmt, tp);
    }
    if (acked == 0)
        goto step6;

    // Open the congestion window: a segment per ACK in slow start, then about one
    // segment per window.
    if (!IN_FASTRECOVERY(tp)) {
        const unsigned long cw = tp->snd_cwnd;
        unsigned long incr = tp->t_maxseg;
        if (cw > tp->snd_ssthresh)
            incr = incr * incr / cw;
        tp->snd_cwnd = ulmin(cw + incr, TCP_MAXWIN << tp->snd_scale);
    }

    bool ourfinisacked;
    mtx_lock(&so->so_snd.sb_mtx);
    if (static_cast<unsigned>(acked) > so->so_snd.sb_cc) {
        // Beyond the data: our FIN is acknowledged too.
        tp->snd_wnd -= ulmin(tp->snd_wnd, so->so_snd.sb_cc);
        sbdrop_locked(&so->so_snd, static_cast<int>(so->so_snd.sb_cc));
        ourfinisacked = true;
    } else {
        sbdrop_locked(&so->so_snd, acked);
        tp->snd_wnd -= ulmin(tp->snd_wnd, static_cast<unsigned long>(acked));
        ourfinisacked = false;
    }
    sowwakeup_locked(so);

    if (!IN_FASTRECOVERY(tp) && SEQ_GT(tp->snd_una, tp->snd_recover) && SEQ_LEQ(th.th_ack, tp->snd_recover))
        tp->snd_recover = th.th_ack - 1;
    tp->snd_una = th.th_ack;
    if (tp->sack_enable && SEQ_GT(tp->snd_una, tp->snd_recover))
        tp->snd_recover = tp->snd_una;
    if (SEQ_LT(tp->snd_nxt, tp->snd_una))
        tp->snd_nxt = tp->snd_una;

    if (ourfinisacked) {
        switch (tp->t_state) {
        case TCPS_FIN_WAIT_1:
            if (cant_receive_more(so)) {
                soisdisconnected(so);
                callout_reset(&tp->tt_2msl, tcp_maxidle, tcp_timer_2msl, tp);
            }
            tp->t_state = TCPS_FIN_WAIT_2;
            break;
        case TCPS_CLOSING:
            tcp_twstart(tp);
            INP_INFO_WUNLOCK(&tcbinfo);
            m_freem(m);
            return;
        case TCPS_LAST_ACK:
            tp = tcp_close(tp);
            goto drop;
        default:
            break;
        }
    }
}

step6:
    // The window update, from the newest segment only.
    if ((thflags & TH_ACK) &&
        (SEQ_LT(tp->snd_wl1, th.th_seq) ||
         (tp->snd_wl1 == th.th_seq &&
          (SEQ_LT(tp->snd_wl2, th.th_ack) || (tp->snd_wl2 == th.th_ack && tiwin > tp->snd_wnd))))) {
        tp->snd_wnd = tiwin;
        tp->snd_wl1 = th.th_seq;
        tp->snd_wl2 = th.th_ack;
        if (tp->snd_wnd > tp->max_sndwnd)
            tp->max_sndwnd = tp->snd_wnd;
        needoutput = true;
    }
    if (SEQ_GT(tp->rcv_nxt, tp->rcv_up))
        tp->rcv_up = tp->rcv_nxt;

    if ((tlen || (thflags & TH_FIN)) && !TCPS_HAVERCVDFIN(tp->t_state)) {
        m_adj(m, drop_hdrlen);
        if (th.th_seq == tp->rcv_nxt && !tp->t_segq.lh_first && TCPS_HAVEESTABLISHED(tp->t_state)) {
            if (delay_ack(tp))
                tp->t_flags |= TF_DELACK;
            else
                tp->t_flags |= TF_ACKNOW;
            tp->rcv_nxt += static_cast<tcp_seq>(tlen);
            thflags &= TH_FIN;
            ++tcpstat.tcps_rcvpack;
            mtx_lock(&so->so_rcv.sb_mtx);
            if (so->so_rcv.sb_state & SBS_CANTRCVMORE)
                m_freem(m);
            else
                sbappendstream_locked(&so->so_rcv, m);
            sorwakeup_locked(so);
        } else {
            // Out of order: not queued yet; the immediate ACK makes the peer resend.
            m_freem(m);
            thflags = 0;
            tp->t_flags |= TF_ACKNOW;
        }
    } else {
        m_freem(m);
        thflags &= ~TH_FIN;
    }
    m = nullptr;

    if (thflags & TH_FIN) {
        if (!TCPS_HAVERCVDFIN(tp->t_state)) {
            socantrcvmore(so);
            if (tp->t_flags & TF_NEEDSYN)
                tp->t_flags |= TF_DELACK;
            else
                tp->t_flags |= TF_ACKNOW;
            ++tp->rcv_nxt;
        }
        switch (tp->t_state) {
        case TCPS_SYN_RECEIVED:
            tp->t_starttime = ticks.load();
            [[fallthrough]];
        case TCPS_ESTABLISHED:
            tp->t_state = TCPS_CLOSE_WAIT;
            break;
        case TCPS_FIN_WAIT_1:
            tp->t_state = TCPS_CLOSING;
            break;
        case TCPS_FIN_WAIT_2:
            tcp_twstart(tp);
            INP_INFO_WUNLOCK(&tcbinfo);
            return;
        default:
            break;
        }
    }

    INP_INFO_WUNLOCK(&tcbinfo);
    headlocked = false;
    if (needoutput || (tp->t_flags & TF_ACKNOW))
        tcp_output(tp);
    if (tp->t_flags & TF_DELACK) {
        tp->t_flags &= ~TF_DELACK;
        callout_reset(&tp->tt_delack, tcp_delacktime, tcp_timer_delack, tp);
    }
    INP_UNLOCK(inp);
    return;

dropafterack:
    // In SYN_RECEIVED an ACK outside what was sent gets a reset instead.
    if (tp->t_state == TCPS_SYN_RECEIVED && (thflags & TH_ACK) &&
        (SEQ_GT(tp->snd_una, th.th_ack) || SEQ_GT(th.th_ack, tp->snd_max))) {
        rstreason = BANDLIM_RST_OPENPORT;
        goto dropwithreset;
    }
    m_freem(m);
    tp->t_flags |= TF_ACKNOW;
    tcp_output(tp);
    INP_UNLOCK(inp);
    INP_INFO_WUNLOCK(&tcbinfo);
    return;

dropwithreset:
    // Never for a reset, nor for broadcast or multicast ends.
    if ((thflags & TH_RST) || is_multicast(iph.ip_dst) || is_multicast(iph.ip_src) ||
        iph.ip_src.s_addr == INADDR_BROADCAST || in_broadcast(iph.ip_dst, nullptr) ||
        badport_bandlim(rstreason) < 0)
        goto drop;
    if (thflags & TH_ACK) {
        tcp_respond(tp, &iph, &th, m, 0, th.th_ack, TH_RST);
    } else {
        if (thflags & TH_SYN)
            ++tlen;
        tcp_respond(tp, &iph, &th, m, th.th_seq + static_cast<tcp_seq>(tlen), 0, TH_RST | TH_ACK);
    }
    if (tp)
        INP_UNLOCK(inp);
    if (headlocked)
        INP_INFO_WUNLOCK(&tcbinfo);
    return;

drop:
    if (tp)
        INP_UNLOCK(inp);
    if (headlocked)
        INP_INFO_WUNLOCK(&tcbinfo);
    m_freem(m);
}

}  // namespace xtcp
