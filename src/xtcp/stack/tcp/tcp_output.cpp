// The send decision and the building of segments: what a connection should send now
// (new data within the windows, retransmissions from the SACK scoreboard, SYN and FIN,
// ACKs and window updates), the options of each segment, and the persist timer that
// probes a closed window.
#include <cstring>

#include "xtcp/stack/buffers/socket.h"
#include "xtcp/stack/ip/datagram_batch.h"
#include "xtcp/stack/ip/kern_services.h"
#include "xtcp/stack/runtime/clock.h"
#include "xtcp/stack/runtime/xtcp_debug.h"
#include "xtcp/stack/tcp/tcp_probe.h"
#include "xtcp/stack/tcp/tcp_stat.h"
#include "xtcp/stack/tcp/tcp_timer.h"
#include "xtcp/stack/tcp/tcp_var.h"

namespace xtcp {

namespace {

// The options of one segment, each group a multiple of 4 bytes.
class OptionWriter {
public:
    void mss(uint16_t value)
    {
        put(TCPOPT_MAXSEG);
        put(TCPOLEN_MAXSEG);
        put16(value);
    }
    void sack_permitted()
    {
        put(TCPOPT_NOP);
        put(TCPOPT_NOP);
        put(TCPOPT_SACK_PERMITTED);
        put(TCPOLEN_SACK_PERMITTED);
    }
    void window_scale(uint8_t shift)
    {
        put(TCPOPT_NOP);
        put(TCPOPT_WINDOW);
        put(TCPOLEN_WINDOW);
        put(shift);
    }
    void timestamp(uint32_t value, uint32_t echo)
    {
        put(TCPOPT_NOP);
        put(TCPOPT_NOP);
        put(TCPOPT_TIMESTAMP);
        put(TCPOLEN_TIMESTAMP);
        put32(value);
        put32(echo);
    }
    // The report's non-empty blocks in report order, as many as fit (at most three).
    void sack_blocks(const tcpcb* tp)
    {
        const int room = (TCP_MAXOLEN - (length_ + 4)) / TCPOLEN_SACK;
        const int most = imin(room, TCP_MAX_SACK);
        if (most <= 0)
            return;
        const int header = length_;
        length_ += 4;
        int count = 0;
        for (int i = 0; i < tp->rcv_numsacks && i < MAX_SACK_BLKS && count < most; ++i) {
            const sackblk& b = tp->sackblks[i];
            if (b.start == 0 && b.end == 0)
                continue;
            put32(b.start);
            put32(b.end);
            ++count;
        }
        if (count == 0) {
            length_ = header;
            return;
        }
        bytes_[header] = TCPOPT_NOP;
        bytes_[header + 1] = TCPOPT_NOP;
        bytes_[header + 2] = TCPOPT_SACK;
        bytes_[header + 3] = static_cast<uint8_t>(TCPOLEN_SACK * count + 2);
    }

    int length() const { return length_; }
    const uint8_t* bytes() const { return bytes_; }

private:
    void put(uint8_t b) { bytes_[length_++] = b; }
    void put16(uint16_t v)
    {
        put_be16(bytes_ + length_, v);
        length_ += 2;
    }
    void put32(uint32_t v)
    {
        put_be32(bytes_ + length_, v);
        length_ += 4;
    }

    uint8_t bytes_[TCP_MAXOLEN] = {};
    int length_ = 0;
};

// The send loop of tcp_output; *sentData tells whether a segment with data or a FIN went
// out.
int send_segments(tcpcb* tp, bool* sentData)
{
    inpcb* const inp = tp->t_inpcb;
    socket* const so = inp->inp_socket;
    if (!so)
        return 0;

    // Idle: after a silence of a retransmit time-out, restart from slow start.
    bool idle = (tp->t_flags & TF_LASTIDLE) || tp->snd_max == tp->snd_una;
    if (idle && ticks_since(ticks.load(), tp->t_rcvtime) >= tp->t_rxtcur) {
        tp->snd_cwnd = tp->t_maxseg * static_cast<unsigned long>(in_localaddr(inp->inp_inc.inc_faddr) ? ss_fltsz_local
                                                                                                       : ss_fltsz);
    }
    tp->t_flags &= ~TF_LASTIDLE;
    if (idle && (tp->t_flags & TF_MORETOCOME)) {
        tp->t_flags |= TF_LASTIDLE;
        idle = false;
    }

    for (;;) {  // one segment a pass; sendalot asks for another
        if (tp->sack_enable && SEQ_LT(tp->snd_nxt, tp->snd_max))
            tcp_sack_adjust(tp);
        bool sendalot = false;
        long off = static_cast<long>(tp->snd_nxt - tp->snd_una);
        // Recovery keeps its own account of the flight: the bandwidth limit, measured
        // from acknowledgements that stalled at the loss, does not hold it back.
        long sendwin = static_cast<long>(ulmin(tp->snd_wnd, tp->snd_cwnd));
        if (!IN_FASTRECOVERY(tp))
            sendwin = static_cast<long>(ulmin(static_cast<unsigned long>(sendwin), tp->snd_bwnd));
        int flags = tcp_outflags[tp->t_state];
        long len = 0;

        // Retransmission from the scoreboard during SACK recovery, within the window
        // left after what was already retransmitted, never beyond snd_recover.
        int sack_bytes_rxmt = 0;
        bool sack_rxmit = false;
        sackhole* p = nullptr;
        if (tp->sack_enable && IN_FASTRECOVERY(tp) && (p = tcp_sack_output(tp, &sack_bytes_rxmt))) {
            const long cwin =
                lmax(static_cast<long>(ulmin(tp->snd_wnd, tp->snd_cwnd)) - static_cast<long>(sack_bytes_rxmt), 0);
            if (SEQ_GT(p->end, tp->snd_recover)) {
                if (SEQ_GEQ(p->rxmit, tp->snd_recover))
                    p = nullptr;
                else
                    len = lmin(cwin, static_cast<long>(tp->snd_recover - p->rxmit));
            } else {
                len = lmin(cwin, static_cast<long>(p->end - p->rxmit));
            }
            if (p) {
                off = static_cast<long>(p->rxmit - tp->snd_una);
                if (len > 0) {
                    sack_rxmit = true;
                    sendalot = true;
                }
            }
        }

        if (tp->t_flags & TF_NEEDFIN)
            flags |= TH_FIN;
        if (tp->t_flags & TF_NEEDSYN)
            flags |= TH_SYN;

        // The receive side first (its lock comes before the send buffer's).
        long recwin;
        unsigned long rcvHiwat;
        {
            MtxLocker hold(&so->so_rcv.sb_mtx);
            recwin = sbspace(&so->so_rcv);
            rcvHiwat = so->so_rcv.sb_hiwat;
        }

        mtx_lock(&so->so_snd.sb_mtx);
        const long buffered = static_cast<long>(so->so_snd.sb_cc);
        if (tp->t_force) {
            if (sendwin == 0) {
                // A probe of the closed window: one byte, and no FIN before the data.
                if (off < buffered)
                    flags &= ~TH_FIN;
                sendwin = 1;
            } else {
                callout_stop(&tp->tt_persist);
                tp->t_rxtshift = 0;
            }
        }

        if (sack_rxmit && len > buffered - off) {
            // A retransmission from the scoreboard carries only what the buffer holds (a
            // FIN's sequence number is no data); with nothing left, output goes on as
            // without the hole.
            len = buffered - off;
            if (len <= 0) {
                sack_rxmit = false;
                sendalot = false;
                p = nullptr;
                off = static_cast<long>(tp->snd_nxt - tp->snd_una);
                len = 0;
            }
        }
        if (!sack_rxmit) {
            if (sack_bytes_rxmt == 0) {
                len = lmin(buffered, sendwin) - off;
            } else {
                // Recovery after the holes: new data within what the window leaves.
                len = lmin(buffered, static_cast<long>(tp->snd_wnd)) - off;
                if (len > 0) {
                    const long cwin = lmax(static_cast<long>(tp->snd_cwnd) -
                                               static_cast<long>(tp->snd_nxt - tp->sack_newdata) - sack_bytes_rxmt,
                                           0);
                    len = lmin(len, cwin);
                }
            }
        }

        // A SYN already sent: outside SYN_RECEIVED it is not sent again, and in SYN_SENT
        // data waits for the handshake.
        if ((flags & TH_SYN) && SEQ_GT(tp->snd_nxt, tp->snd_una)) {
            if (tp->t_state != TCPS_SYN_RECEIVED)
                flags &= ~TH_SYN;
            --off;
            ++len;
            if (len > 0 && tp->t_state == TCPS_SYN_SENT) {
                mtx_unlock(&so->so_snd.sb_mtx);
                return 0;
            }
        }
        if (flags & TH_SYN) {
            len = 0;
            flags &= ~TH_FIN;
        }
        // A reset carries no data.
        if (flags & TH_RST)
            len = 0;

        if (len < 0) {
            // A FIN sent but not acknowledged, or a window that shrank: with no window
            // left, retransmission waits for the persist timer.
            len = 0;
            if (sendwin == 0) {
                callout_stop(&tp->tt_rexmt);
                tp->t_rxtshift = 0;
                tp->snd_nxt = tp->snd_una;
                if (!callout_active(&tp->tt_persist))
                    tcp_setpersist(tp);
            }
        }
        if (len > static_cast<long>(tp->t_maxseg)) {
            len = tp->t_maxseg;
            sendalot = true;
        }
        const tcp_seq from = sack_rxmit ? p->rxmit : tp->snd_nxt;
        if (SEQ_LT(from + static_cast<tcp_seq>(len), tp->snd_una + static_cast<tcp_seq>(buffered)))
            flags &= ~TH_FIN;

        bool send = false;
        if (len) {
            if (len == static_cast<long>(tp->t_maxseg))
                send = true;
            else if (!(tp->t_flags & TF_MORETOCOME) && (idle || (tp->t_flags & TF_NODELAY)) &&
                     len + off >= buffered && !(tp->t_flags & TF_NOPUSH))
                send = true;
            else if (tp->t_force)
                send = true;
            else if (tp->max_sndwnd > 0 && len >= static_cast<long>(tp->max_sndwnd / 2))
                send = true;
            else if (SEQ_LT(tp->snd_nxt, tp->snd_max))
                send = true;
            else if (sack_rxmit)
                send = true;
        }
        // A window update worth sending: two segments, or half the buffer.
        if (!send && recwin > 0 && !(tp->t_flags & TF_NEEDSYN)) {
            const long adv = lmin(recwin, static_cast<long>(TCP_MAXWIN << tp->rcv_scale)) -
                             static_cast<long>(tp->rcv_adv - tp->rcv_nxt);
            if (adv >= static_cast<long>(2 * tp->t_maxseg) || 2 * adv >= static_cast<long>(rcvHiwat))
                send = true;
        }
        if (!send && (tp->t_flags & TF_ACKNOW))
            send = true;
        if (!send && ((flags & TH_RST) || ((flags & TH_SYN) && !(tp->t_flags & TF_NEEDSYN))))
            send = true;
        if (!send && SEQ_GT(tp->snd_up, tp->snd_una))
            send = true;
        if (!send && (flags & TH_FIN) && (!(tp->t_flags & TF_SENTFIN) || tp->snd_nxt == tp->snd_una))
            send = true;

        if (!send) {
            if (tp->sack_enable && SEQ_GT(tp->snd_max, tp->snd_una) && !callout_active(&tp->tt_rexmt) &&
                !callout_active(&tp->tt_persist)) {
                callout_reset(&tp->tt_rexmt, tp->t_rxtcur, tcp_timer_rexmt, tp);
            } else if (buffered && !callout_active(&tp->tt_rexmt) && !callout_active(&tp->tt_persist)) {
                // Data waits for a window: probe it.
                tp->t_rxtshift = 0;
                tcp_setpersist(tp);
            }
            mtx_unlock(&so->so_snd.sb_mtx);
            return 0;
        }

        // ---- Building the segment ----
        OptionWriter options;
        if (flags & TH_SYN) {
            tp->snd_nxt = tp->iss;
            if (!(tp->t_flags & TF_NOOPT)) {
                options.mss(static_cast<uint16_t>(tcp_mssopt(&inp->inp_inc)));
                if (tp->sack_enable && (!(flags & TH_ACK) || (tp->t_flags & TF_SACK_PERMIT)))
                    options.sack_permitted();
                if ((tp->t_flags & TF_REQ_SCALE) && (!(flags & TH_ACK) || (tp->t_flags & TF_RCVD_SCALE)))
                    options.window_scale(tp->request_r_scale);
            }
        }
        if ((tp->t_flags & (TF_REQ_TSTMP | TF_NOOPT)) == TF_REQ_TSTMP && !(flags & TH_RST) &&
            (!(flags & TH_ACK) || (tp->t_flags & TF_RCVD_TSTMP)))
            options.timestamp(tcp_ts_now(), tp->ts_recent);
        // The report goes out as long as data can arrive, a half-closed connection included.
        if (tp->sack_enable && TCPS_HAVEESTABLISHED(tp->t_state) &&
            (tp->t_flags & (TF_SACK_PERMIT | TF_NOOPT)) == TF_SACK_PERMIT && tp->rcv_numsacks)
            options.sack_blocks(tp);
        const int optlen = options.length();
        const int hdrlen = TCPIP_HDRLEN + optlen;
        if (len + optlen > static_cast<long>(tp->t_maxopd)) {
            flags &= ~TH_FIN;
            len = static_cast<long>(tp->t_maxopd) - optlen;
            sendalot = true;
        }
        if (max_linkhdr + hdrlen > MHLEN)
            panic("tcphdr too big");

        // The segment is built in place in the datagram it leaves in, its data copied
        // straight from the send buffer (whose data never moves).
        IpPacket packet(so, hdrlen + static_cast<int>(len));
        uint8_t* const bytes = packet.bytes();
        if (len) {
            if (tp->t_force && len == 1) {
                ++tcpstat.tcps_sndprobe;
            } else if (SEQ_LT(tp->snd_nxt, tp->snd_max) || sack_rxmit) {
                ++tcpstat.tcps_sndrexmitpack;
                tcpstat.tcps_sndrexmitbyte += static_cast<uint32_t>(len);
            } else {
                ++tcpstat.tcps_sndpack;
                tcpstat.tcps_sndbyte += static_cast<uint32_t>(len);
            }
            const bool copied = m_copydata(so->so_snd.sb_mb, static_cast<int>(off), static_cast<int>(len),
                                           reinterpret_cast<char*>(bytes + hdrlen));
            if (off + len == buffered)
                flags |= TH_PUSH;
            mtx_unlock(&so->so_snd.sb_mtx);
            if (!copied) {
                // The buffer holds less than it counts: nothing is sent, the retransmit
                // timer tries again later.
                panic("tcp_output: send buffer shorter than its count");
                if (!callout_active(&tp->tt_rexmt) && !callout_active(&tp->tt_persist))
                    callout_reset(&tp->tt_rexmt, tp->t_rxtcur, tcp_timer_rexmt, tp);
                return 0;
            }
        } else {
            mtx_unlock(&so->so_snd.sb_mtx);
            if (tp->t_flags & TF_ACKNOW)
                ++tcpstat.tcps_sndacks;
            else if (flags & (TH_SYN | TH_FIN | TH_RST))
                ++tcpstat.tcps_sndctrl;
            else if (SEQ_GT(tp->snd_up, tp->snd_una))
                ++tcpstat.tcps_sndurg;
            else
                ++tcpstat.tcps_sndwinup;
        }

        ip iph;
        tcphdr th;
        tcpip_fillheaders(inp, &iph, &th);
        // A FIN sent before and sent again takes its old sequence number.
        if ((flags & TH_FIN) && (tp->t_flags & TF_SENTFIN) && tp->snd_nxt == tp->snd_max)
            --tp->snd_nxt;
        if (sack_rxmit) {
            th.th_seq = p->rxmit;
            p->rxmit += static_cast<tcp_seq>(len);
            p->rxmit_max = tp->snd_max;
        } else if (len || (flags & (TH_SYN | TH_FIN)) || callout_active(&tp->tt_persist)) {
            th.th_seq = tp->snd_nxt;
        } else {
            th.th_seq = tp->snd_max;
        }
        th.th_ack = tp->rcv_nxt;
        th.th_off = static_cast<uint8_t>((TCP_HDRLEN + optlen) >> 2);
        th.th_flags = static_cast<uint8_t>(flags);

        // Silly-window avoidance: no window smaller than a quarter of the buffer and one
        // segment; never shrink what was advertised.
        if (recwin < static_cast<long>(rcvHiwat / 4) && recwin < static_cast<long>(tp->t_maxseg))
            recwin = 0;
        if (recwin < static_cast<long>(tp->rcv_adv - tp->rcv_nxt))
            recwin = static_cast<long>(tp->rcv_adv - tp->rcv_nxt);
        if (recwin > static_cast<long>(TCP_MAXWIN << tp->rcv_scale))
            recwin = static_cast<long>(TCP_MAXWIN << tp->rcv_scale);
        th.th_win = static_cast<uint16_t>(recwin >> tp->rcv_scale);
        if (recwin == 0)
            tp->t_flags |= TF_RXWIN0SENT;
        else
            tp->t_flags &= ~TF_RXWIN0SENT;
        if (SEQ_GT(tp->snd_up, tp->snd_nxt)) {
            th.th_urp = static_cast<uint16_t>(tp->snd_up - tp->snd_nxt);
            th.th_flags |= TH_URG;
        } else {
            tp->snd_up = tp->snd_una;
        }
        th.th_sum = in_pseudo(iph.ip_src.s_addr, iph.ip_dst.s_addr,
                              htons(static_cast<uint16_t>(TCP_HDRLEN + IPPROTO_TCP + optlen + len)));

        // The sequence advance; a probe of a closed window moves only snd_max.
        const bool persistProbe = tp->t_force && callout_active(&tp->tt_persist);
        if (!persistProbe) {
            const tcp_seq startseq = tp->snd_nxt;
            if (flags & TH_SYN)
                ++tp->snd_nxt;
            if (flags & TH_FIN) {
                ++tp->snd_nxt;
                tp->t_flags |= TF_SENTFIN;
            }
            if (!sack_rxmit) {
                tp->snd_nxt += static_cast<tcp_seq>(len);
                if (SEQ_GT(tp->snd_nxt, tp->snd_max)) {
                    tp->snd_max = tp->snd_nxt;
                    if (tp->t_rtttime == 0) {
                        // Time this segment.
                        tp->t_rtttime = ticks.load();
                        tp->t_rtseq = startseq;
                        ++tcpstat.tcps_segstimed;
                    }
                }
            }
            if (!callout_active(&tp->tt_rexmt) &&
                ((sack_rxmit && tp->snd_nxt != tp->snd_max) || tp->snd_nxt != tp->snd_una)) {
                if (callout_active(&tp->tt_persist)) {
                    callout_stop(&tp->tt_persist);
                    tp->t_rxtshift = 0;
                }
                callout_reset(&tp->tt_rexmt, tp->t_rxtcur, tcp_timer_rexmt, tp);
            }
        } else {
            long xlen = len;
            if (flags & TH_SYN)
                ++xlen;
            if (flags & TH_FIN) {
                ++xlen;
                tp->t_flags |= TF_SENTFIN;
            }
            if (SEQ_GT(tp->snd_nxt + static_cast<tcp_seq>(xlen), tp->snd_max))
                tp->snd_max = tp->snd_nxt + static_cast<tcp_seq>(len);
        }

        iph.ip_len = static_cast<uint16_t>(hdrlen + len);
        if (path_mtu_discovery)
            iph.ip_off |= IP_DF;
        ip_write(bytes, iph);
        tcp_write_header(bytes + IP_HDRLEN, th);
        std::memcpy(bytes + TCPIP_HDRLEN, options.bytes(), static_cast<size_t>(optlen));
        ++tcpstat.tcps_sndtotal;

        const int error = packet.send();
        if (error) {
            // The packet is lost: undo the sequence advance (not of a probe or a SYN).
            if (!persistProbe && !(flags & TH_SYN)) {
                if (sack_rxmit)
                    p->rxmit -= static_cast<tcp_seq>(len);
                else
                    tp->snd_nxt -= static_cast<tcp_seq>(len);
            }
            if (error == XTCP_ENOBUFS) {
                if (!callout_active(&tp->tt_rexmt) && !callout_active(&tp->tt_persist))
                    callout_reset(&tp->tt_rexmt, tp->t_rxtcur, tcp_timer_rexmt, tp);
                tcp_quench(inp, 0);
                return 0;
            }
            if ((error == XTCP_EHOSTUNREACH || error == XTCP_ENETDOWN) && TCPS_HAVERCVDSYN(tp->t_state)) {
                tp->t_softerror = error;
                return 0;
            }
            return error;
        }

        // Sent: the advertised edge, the ACK owed is paid.
        if (recwin > 0 && SEQ_GT(tp->rcv_nxt + static_cast<tcp_seq>(recwin), tp->rcv_adv))
            tp->rcv_adv = tp->rcv_nxt + static_cast<tcp_seq>(recwin);
        tp->last_ack_sent = tp->rcv_nxt;
        tp->t_flags &= ~(TF_ACKNOW | TF_DELACK);
        if (callout_active(&tp->tt_delack))
            callout_stop(&tp->tt_delack);
        if (len || (flags & TH_FIN))
            *sentData = true;
        if (!sendalot)
            return 0;
    }
}

}  // namespace

int tcp_output(tcpcb* tp)
{
    bool sentData = false;
    int result;
    {
        // The call's segments leave together, before the caller lets go of its locks.
        IpBatch batch;
        result = send_segments(tp, &sentData);
    }
    // Once for the whole call rather than for each segment: the probe waits from the
    // last transmission.
    if (sentData)
        tcp_probe_arm(tp);
    return result;
}

void tcp_setpersist(tcpcb* tp)
{
    const int t = ((tp->t_srtt >> 2) + tp->t_rttvar) >> 1;
    if (callout_active(&tp->tt_rexmt))
        panic("tcp_setpersist: retransmit pending");
    const int timeout = TCPT_RANGESET(t * tcp_backoff[tp->t_rxtshift], TCPTV_PERSMIN, TCPTV_PERSMAX);
    callout_reset(&tp->tt_persist, timeout, tcp_timer_persist, tp);
    if (tp->t_rxtshift < TCP_MAXRXTSHIFT)
        ++tp->t_rxtshift;
}

}  // namespace xtcp
