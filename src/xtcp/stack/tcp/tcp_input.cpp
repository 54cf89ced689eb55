// TCP input: one received segment through the connection it belongs to. The intake
// checks, the connection's PCB (with the TIME_WAIT and listening paths), header
// prediction for one-way bulk transfer, the RFC 793 state machine with its reset rules,
// PAWS and trimming, acknowledgement processing, the window update, urgent data,
// delivery and reassembly, and the FIN per state.
#include <arpa/inet.h>

#include <cstring>

#include "xtcp/stack/buffers/socket.h"
#include "xtcp/stack/ip/kern_services.h"
#include "xtcp/stack/runtime/clock.h"
#include "xtcp/stack/runtime/xtcp_debug.h"
#include "xtcp/stack/tcp/tcp_bandwidth.h"
#include "xtcp/stack/tcp/tcp_input_internal.h"
#include "xtcp/stack/tcp/tcp_probe.h"
#include "xtcp/stack/tcp/tcp_reass.h"
#include "xtcp/stack/tcp/tcp_sack.h"
#include "xtcp/stack/tcp/tcp_stat.h"
#include "xtcp/stack/tcp/tcp_syncache.h"
#include "xtcp/stack/tcp/tcp_timer.h"
#include "xtcp/stack/tcp/tcp_timewait.h"
#include "xtcp/stack/tcp/tcp_var.h"

namespace xtcp {

int tcp_minmss_check = 0;     // the small-segment check's average (off while tcp_minmssoverload is 0)
int tcp_minmssoverload = 0;   // segments a second before the check applies

namespace {

// Reasons handed to the reset rate limiter.
constexpr int BANDLIM_UNLIMITED = -1;
constexpr int BANDLIM_RST_CLOSEDPORT = 3;
constexpr int BANDLIM_RST_OPENPORT = 4;

// PAWS: timestamps older than 24 days are no longer compared.
constexpr int TCP_PAWS_IDLE = 24 * 24 * 60 * 60 * hz;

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

// Appends in-order data to the receive buffer (frees it when the socket takes no more)
// and wakes readers.
void append_data(socket* so, mbuf* m)
{
    mtx_lock(&so->so_rcv.sb_mtx);
    if (so->so_rcv.sb_state & SBS_CANTRCVMORE)
        m_freem(m);
    else
        sbappendstream_locked(&so->so_rcv, m);
    sorwakeup_locked(so);
}

// Drops acknowledged bytes from the send buffer and wakes writers; true when more was
// acknowledged than the buffer holds (our FIN is acknowledged too).
bool drop_acked(tcpcb* tp, socket* so, int acked)
{
    bool finAcked;
    mtx_lock(&so->so_snd.sb_mtx);
    if (static_cast<unsigned>(acked) > so->so_snd.sb_cc) {
        tp->snd_wnd -= ulmin(tp->snd_wnd, so->so_snd.sb_cc);
        sbdrop_locked(&so->so_snd, static_cast<int>(so->so_snd.sb_cc));
        finAcked = true;
    } else {
        sbdrop_locked(&so->so_snd, acked);
        tp->snd_wnd -= ulmin(tp->snd_wnd, static_cast<unsigned long>(acked));
        finAcked = false;
    }
    sowwakeup_acked_locked(so);
    return finAcked;
}

// Takes the urgent byte at urp - 1 (counted from the data's start at off) out of the
// chain into t_iobc. False when the chain is shorter than that.
bool tcp_pulloutofband(tcpcb* tp, int urp, mbuf* m, int off)
{
    int cnt = off + urp - 1;
    while (m && cnt >= 0) {
        if (m->m_len > cnt) {
            uint8_t* cp = mtod(m) + cnt;
            tp->t_iobc = static_cast<char>(*cp);
            tp->t_oobflags |= TCPOOB_HAVEDATA;
            std::memmove(cp, cp + 1, static_cast<size_t>(m->m_len - cnt - 1));
            --m->m_len;
            if (m->m_flags & M_PKTHDR)
                --m->m_pkthdr.len;
            return true;
        }
        cnt -= m->m_len;
        m = m->m_next;
    }
    panic("tcp_pulloutofband");
    return false;
}

// The small-segment check: a connection flooded with tiny segments is dropped. False
// when the connection was dropped.
bool small_segment_check(tcpcb*& tp, const ip& iph, const tcphdr& th, int off, int tlen)
{
    if (!tcp_minmss_check || !tcp_minmssoverload || tp->t_state != TCPS_ESTABLISHED || tlen <= 0)
        return true;
    const int now = ticks.load();
    if (ticks_since(tp->rcv_second, now) > 0) {
        ++tp->rcv_pps;
        tp->rcv_byps += IP_HDRLEN + off + tlen;
        if (tp->rcv_pps > tcp_minmssoverload && tp->rcv_byps / tp->rcv_pps < tcp_minmss_check) {
            char text[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, &iph.ip_src, text, sizeof(text));
            xtcpDebug("too many small tcp packets from %s:%u, av. %lubyte/packet, dropping connection\n", text,
                      ntohs(th.th_sport), static_cast<unsigned long>(tp->rcv_byps / tp->rcv_pps));
            tp = tcp_drop(tp, XTCP_ECONNRESET);
            return false;
        }
    } else {
        tp->rcv_second = now + hz;
        tp->rcv_pps = 1;
        tp->rcv_byps = IP_HDRLEN + off + tlen;
    }
    return true;
}

// Output after an ordinary segment of an established connection (in-order data, a bare
// acknowledgement): inside the receiver thread's run it is done once, at the run's end,
// so that a run of segments gets one acknowledgement and its data leaves together.
// Out-of-order and duplicate data is acknowledged at once (the peer counts those).
void output_after(tcpcb* tp, socket* so)
{
    if (!soinput_defer_output(so))
        tcp_output(tp);
}

// New data was acknowledged: probes start over, and one whose data is acknowledged no
// longer tells anything about the holes.
void note_progress(tcpcb* tp)
{
    tp->t_probes = 0;
    if (tp->t_probehigh && SEQ_GEQ(tp->snd_una, tp->t_probehigh))
        tp->t_probehigh = 0;
}

}  // namespace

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

    // The receive filter checked the total length against the datagram's size; the
    // lengths below come from the datagram as received.
    int tlen = ((m->m_flags & M_PKTHDR) ? m->m_pkthdr.len : m_length(m)) - IP_HDRLEN;
    const int off = th.th_off << 2;
    if (tlen != static_cast<int>(iph.ip_len) - IP_HDRLEN || off < TCP_HDRLEN || off > tlen) {
        ++tcpstat.tcps_rcvbadoff;
        m_freem(m);
        return;
    }
    tlen -= off;
    bool bareAck = tlen == 0 && (th.th_flags & (TH_SYN | TH_FIN | TH_RST | TH_ACK)) == TH_ACK;
    uint8_t optbuf[TCP_MAXOLEN];
    const int optlen = off - TCP_HDRLEN;
    if (optlen > 0) {
        if (m->m_len < IP_HDRLEN + off && !(m = m_pullup(m, IP_HDRLEN + off))) {
            ++tcpstat.tcps_rcvshort;
            return;
        }
        std::memcpy(optbuf, mtod(m) + TCPIP_HDRLEN, static_cast<size_t>(optlen));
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
    bool ourfinisacked = false;
    bool progress = false;  // new data acknowledged
    bool ordinary = false;  // in-order data, or an acknowledgement without data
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
        if (tcp_twcheck(inp, &to, &th, m, tlen))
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
        in_conninfo inc{};
        inc.inc_faddr = iph.ip_src;
        inc.inc_fport = th.th_sport;
        inc.inc_laddr = iph.ip_dst;
        inc.inc_lport = th.th_dport;
        inc.inc_udpfd = so->so_udpfd;
        const int handshake = thflags & (TH_RST | TH_ACK | TH_SYN);
        if (handshake == TH_SYN) {
            if (iph.ip_src.s_addr == iph.ip_dst.s_addr && th.th_sport == th.th_dport)
                goto drop;  // a connection to itself
            if (is_multicast(iph.ip_dst) || is_multicast(iph.ip_src) ||
                iph.ip_src.s_addr == INADDR_BROADCAST || in_broadcast(iph.ip_dst, nullptr))
                goto drop;
            if (so->so_qlen > so->so_qlimit)
                goto drop;
            tcp_dooptions(tp, &to, optbuf, optlen, 1, &th);
            socket* sop = so;
            if (!syncache_add(&inc, &to, &th, &sop, m))
                goto drop;
            // Answered: the chain went with the answer.
            INP_UNLOCK(inp);
            INP_INFO_WUNLOCK(&tcbinfo);
            return;
        }
        if (handshake == TH_ACK) {
            socket* sop = so;
            if (!syncache_expand(&inc, &th, &sop, m)) {
                rstreason = BANDLIM_RST_OPENPORT;
                goto dropwithreset;
            }
            if (!sop) {
                INP_UNLOCK(inp);
                INP_INFO_WUNLOCK(&tcbinfo);
                return;
            }
            // The handshake's connection, in SYN_RECEIVED: as output left it after
            // sending SYN and ACK.
            if (sop->so_pcb != inp) {
                INP_UNLOCK(inp);
                inp = sop->so_pcb;
                INP_LOCK(inp);
            }
            so = sop;
            tp = intotcpcb(inp);
            tp->snd_up = tp->snd_una;
            tp->snd_max = tp->snd_nxt = tp->iss + 1;
            tp->last_ack_sent = tp->rcv_nxt;
            tp->snd_wnd = th.th_win;
            tiwin = static_cast<unsigned long>(th.th_win) << tp->snd_scale;
        } else if (thflags & TH_RST) {
            syncache_chkrst(&inc, &th);
            goto drop;
        } else if (thflags & TH_ACK) {
            syncache_badack(&inc);
            rstreason = BANDLIM_RST_OPENPORT;
            goto dropwithreset;
        } else {
            goto drop;
        }
    }

    if (tp->t_state == TCPS_LISTEN) {
        // Only the listening path above may see a listening block: a segment reaching
        // it here is not processed.
        panic("tcp_input: TCPS_LISTEN");
        goto drop;
    }

    if (!small_segment_check(tp, iph, th, off, tlen))
        goto drop;

    tp->sack_newinfo = false;
    tcp_dooptions(tp, &to, optbuf, optlen, thflags & TH_SYN, &th);
    if (to.to_flags & TOF_FORGED) {
        // Not the peer's: it neither keeps the connection alive nor counts as a report.
        ++tcpstat.tcps_rcvforged;
        goto drop;
    }
    tp->t_rcvtime = ticks.load();
    if (TCPS_HAVEESTABLISHED(tp->t_state))
        callout_reset(&tp->tt_keep, tcp_keepidle, tcp_timer_keep, tp);
    // Holes the cumulative acknowledgement covers go (only for an acknowledgement of
    // what was sent: the field means nothing without ACK).
    if ((tp->t_state != TCPS_SYN_SENT || !(thflags & TH_SYN)) && tp->sack_enable && (thflags & TH_ACK) &&
        SEQ_LEQ(th.th_ack, tp->snd_max))
        tcp_del_sackholes(tp, &th);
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
            if (!(to.to_flags & TOF_SACK)) {
                tp->sack_enable = 0;
            } else {
                tp->t_flags |= TF_SACK_PERMIT;
                if ((thflags & TH_ACK) && SEQ_LEQ(th.th_ack, tp->snd_max))
                    tcp_del_sackholes(tp, &th);
            }
        }
    }

    // Header prediction: the common cases of a one-way bulk transfer (a pure ACK of new
    // data, in-order data with nothing queued) skip the state machine.
    if (tp->t_state == TCPS_ESTABLISHED && (thflags & TH_FLAGS) == TH_ACK &&
        !(tp->t_flags & (TF_NEEDSYN | TF_NEEDFIN)) &&
        (!(to.to_flags & TOF_TS) || TSTMP_GEQ(to.to_tsval, tp->ts_recent)) && th.th_seq == tp->rcv_nxt &&
        tiwin && tiwin == tp->snd_wnd && tp->snd_nxt == tp->snd_max) {
        if ((to.to_flags & TOF_TS) && SEQ_LEQ(th.th_seq, tp->last_ack_sent)) {
            tp->ts_recent_age = ticks.load();
            tp->ts_recent = to.to_tsval;
        }
        const bool recovering = (tcp_do_newreno || tp->sack_enable) ? IN_FASTRECOVERY(tp)
                                                                    : tp->t_dupacks >= tcprexmtthresh;
        if (tlen == 0) {
            // An acknowledgement while the peer reports holes, or data carrying a new
            // report, takes the full path, which counts the reports as duplicates.
            if (SEQ_GT(th.th_ack, tp->snd_una) && SEQ_LEQ(th.th_ack, tp->snd_max) && tp->snd_cwnd >= tp->snd_wnd &&
                !recovering && !tp->snd_holes) {
                ++tcpstat.tcps_predack;
                tcp_ack_undo_spurious(tp);
                tcp_ack_rtt_sample(tp, &to, th.th_ack);
                tcp_xmit_bandwidth_limit(tp, th.th_ack);
                mtx_lock(&so->so_snd.sb_mtx);
                sbdrop_locked(&so->so_snd, static_cast<int>(th.th_ack - tp->snd_una));
                sowwakeup_acked_locked(so);
                if (SEQ_GT(tp->snd_una, tp->snd_recover) && SEQ_LEQ(th.th_ack, tp->snd_recover))
                    tp->snd_recover = th.th_ack - 1;
                tp->snd_una = tp->snd_wl2 = th.th_ack;
                tp->t_dupacks = 0;
                note_progress(tp);
                m_freem(m);
                m = nullptr;
                if (tp->snd_una == tp->snd_max)
                    callout_stop(&tp->tt_rexmt);
                else if (!callout_active(&tp->tt_persist))
                    callout_reset(&tp->tt_rexmt, tp->t_rxtcur, tcp_timer_rexmt, tp);
                tcp_probe_arm(tp);
                INP_INFO_WUNLOCK(&tcbinfo);
                headlocked = false;
                bool more;
                {
                    MtxLocker hold(&so->so_snd.sb_mtx);
                    more = so->so_snd.sb_cc != 0;
                }
                if (more)
                    output_after(tp, so);
                goto check_delack;
            }
        } else if (th.th_ack == tp->snd_una && !tp->t_segq.lh_first && !tp->sack_newinfo) {
            long space;
            {
                MtxLocker hold(&so->so_rcv.sb_mtx);
                space = sbspace(&so->so_rcv);
            }
            if (tlen <= space) {
                ++tcpstat.tcps_preddat;
                if (tp->sack_enable && tp->rcv_numsacks)
                    tcp_clean_sackreport(tp);
                tp->rcv_nxt += static_cast<tcp_seq>(tlen);
                tp->snd_wl1 = th.th_seq;
                tp->rcv_up = tp->rcv_nxt;
                m_adj(m, drop_hdrlen);
                append_data(so, m);
                m = nullptr;
                INP_INFO_WUNLOCK(&tcbinfo);
                headlocked = false;
                if (delay_ack(tp)) {
                    tp->t_flags |= TF_DELACK;
                } else {
                    // Every second in-order segment is acknowledged at once.
                    tp->t_flags |= TF_ACKNOW;
                    output_after(tp, so);
                }
                goto check_delack;
            }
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
            // Our FIN, and what went before it, is not acknowledged yet: the reset drops
            // it, which the user must be able to tell from the end in order that the
            // acknowledgement would have brought.
            case TCPS_CLOSING:
            case TCPS_LAST_ACK:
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
                bareAck = false;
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
            ++tcpstat.tcps_rcvafterclose;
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
                    ++tcpstat.tcps_rcvwinprobe;
                } else {
                    goto dropafterack;
                }
            }
            m_adj(m, -todrop);
            tlen -= todrop;
            thflags &= ~(TH_PUSH | TH_FIN);
        }
    }

    // The timestamp to echo comes only from a segment that covers the edge last
    // acknowledged (RFC 7323): a wholly old one, which anyone could make up, would
    // otherwise set it far ahead and have PAWS drop the peer's real segments.
    if ((to.to_flags & TOF_TS) && SEQ_LEQ(th.th_seq, tp->last_ack_sent) &&
        SEQ_LEQ(tp->last_ack_sent, th.th_seq + static_cast<tcp_seq>(tlen) + ((thflags & (TH_SYN | TH_FIN)) ? 1 : 0))) {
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
        if (tlen == 0 && !(thflags & TH_FIN))
            tcp_reass(tp, nullptr, nullptr, nullptr);
        tp->snd_wl1 = th.th_seq - 1;
    }

    if (TCPS_HAVEESTABLISHED(tp->t_state) &&
        SEQ_LT(th.th_ack, tp->snd_una - static_cast<tcp_seq>(ulmax(tp->max_sndwnd, tp->snd_wnd)))) {
        // Older than any window the peer could still be acknowledging: forged (RFC 5961).
        ++tcpstat.tcps_rcvforged;
        goto drop;
    }
    if (SEQ_LEQ(th.th_ack, tp->snd_una)) {
        if (tp->sack_newinfo)
            tcp_probe_arm(tp);  // a new report is progress too
        if (tcp_dupack(tp, &th, tlen, tiwin) == DupAck::Consumed)
            goto drop;
        goto step6;
    }
    if (SEQ_GT(th.th_ack, tp->snd_max)) {
        // Beyond what was sent: answered with an ACK, nothing else changes.
        ++tcpstat.tcps_rcvacktoomuch;
        goto dropafterack;
    }
    tcp_ack_recovery(tp, &th);
    if (tp->t_flags & TF_NEEDSYN) {
        // Simultaneous open: our SYN is acknowledged now.
        tp->t_flags &= ~TF_NEEDSYN;
        ++tp->snd_una;
        adopt_window_scales(tp);
    }

process_ACK: {
    const int acked = static_cast<int>(th.th_ack - tp->snd_una);
    ++tcpstat.tcps_rcvackpack;
    tcp_ack_undo_spurious(tp);
    tcp_ack_rtt_sample(tp, &to, th.th_ack);
    tcp_xmit_bandwidth_limit(tp, th.th_ack);

    if (th.th_ack == tp->snd_max) {
        callout_stop(&tp->tt_rexmt);
        needoutput = true;
    } else if (!callout_active(&tp->tt_persist)) {
        callout_reset(&tp->tt_rexmt, tp->t_rxtcur, tcp_timer_rexmt, tp);
    }
    if (acked == 0)
        goto step6;

    tcp_ack_open_cwnd(tp, static_cast<unsigned long>(acked));
    ourfinisacked = drop_acked(tp, so, acked);

    if (tcp_do_newreno || tp->sack_enable) {
        if (IN_FASTRECOVERY(tp)) {
            if (SEQ_GEQ(th.th_ack, tp->snd_recover))
                EXIT_FASTRECOVERY(tp);
        } else if (SEQ_GT(tp->snd_una, tp->snd_recover) && SEQ_LEQ(th.th_ack, tp->snd_recover)) {
            tp->snd_recover = th.th_ack - 1;
        }
    }
    tp->snd_una = th.th_ack;
    note_progress(tp);
    progress = true;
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
        if (tlen == 0 && tp->snd_wl2 == th.th_ack && tiwin > tp->snd_wnd)
            ++tcpstat.tcps_rcvwinupd;
        tp->snd_wnd = tiwin;
        tp->snd_wl1 = th.th_seq;
        tp->snd_wl2 = th.th_ack;
        if (tp->snd_wnd > tp->max_sndwnd)
            tp->max_sndwnd = tp->snd_wnd;
        needoutput = true;
    }

    // Urgent data.
    if ((thflags & TH_URG) && th.th_urp && !TCPS_HAVERCVDFIN(tp->t_state)) {
        bool pull = true;
        {
            MtxLocker hold(&so->so_rcv.sb_mtx);
            if (th.th_urp + so->so_rcv.sb_cc > sb_max) {
                // A pointer beyond what any buffer holds: forgotten.
                th.th_urp = 0;
                thflags &= ~TH_URG;
                pull = false;
            } else if (SEQ_GT(th.th_seq + th.th_urp, tp->rcv_up)) {
                tp->rcv_up = th.th_seq + th.th_urp;
                so->so_oobmark = static_cast<int>(so->so_rcv.sb_cc + (tp->rcv_up - tp->rcv_nxt) - 1);
                if (so->so_oobmark == 0)
                    so->so_rcv.sb_state |= SBS_RCVATMARK;
                tp->t_oobflags &= ~(TCPOOB_HAVEDATA | TCPOOB_HADDATA);
            }
        }
        if (pull) {
            sohasoutofband(so);
            // The urgent byte leaves the data when it lies in this segment.
            if (th.th_urp <= tlen && !tcp_pulloutofband(tp, th.th_urp, m, drop_hdrlen))
                goto drop;
        }
    } else if (SEQ_GT(tp->rcv_nxt, tp->rcv_up)) {
        tp->rcv_up = tp->rcv_nxt;
    }

    // Data and FIN.
    if ((tlen || (thflags & TH_FIN)) && !TCPS_HAVERCVDFIN(tp->t_state)) {
        const tcp_seq save_start = th.th_seq;
        const tcp_seq save_end = th.th_seq + static_cast<tcp_seq>(tlen);
        m_adj(m, drop_hdrlen);
        if (th.th_seq == tp->rcv_nxt && !tp->t_segq.lh_first && TCPS_HAVEESTABLISHED(tp->t_state)) {
            if (delay_ack(tp))
                tp->t_flags |= TF_DELACK;
            else
                tp->t_flags |= TF_ACKNOW;
            tp->rcv_nxt += static_cast<tcp_seq>(tlen);
            thflags &= TH_FIN;
            ++tcpstat.tcps_rcvpack;
            append_data(so, m);
            ordinary = true;
        } else {
            // Out of order (or before the handshake completed): queued, and acknowledged
            // at once so that the peer's fast retransmit works.
            ++tcpstat.tcps_rcvoopack;
            th.th_flags = static_cast<uint8_t>(thflags);
            thflags = tcp_reass(tp, &th, &tlen, m);
            tp->t_flags |= TF_ACKNOW;
        }
        m = nullptr;
        if (tlen > 0 && tp->sack_enable) {
            tp->rcv_laststart = save_start;
            tp->rcv_lastend = save_end;
            tcp_update_sack_list(tp);
        }
    } else {
        m_freem(m);
        m = nullptr;
        thflags &= ~TH_FIN;
    }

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
    if (progress || tp->sack_newinfo)
        tcp_probe_arm(tp);
    if (needoutput || (tp->t_flags & TF_ACKNOW)) {
        if ((ordinary || bareAck) && tp->t_state == TCPS_ESTABLISHED && !(thflags & TH_FIN))
            output_after(tp, so);
        else
            tcp_output(tp);
    }

check_delack:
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
        iph.ip_src.s_addr == INADDR_BROADCAST || in_broadcast(iph.ip_dst, nullptr) || badport_bandlim(rstreason) < 0)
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
