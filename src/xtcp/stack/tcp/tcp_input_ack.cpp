// Acknowledgement processing of TCP input: duplicate ACKs (RFC 2581 fast retransmit,
// RFC 3042 limited transmit), NewReno (RFC 3782) and SACK recovery, the spurious-
// retransmission undo and the congestion window.
#include "xtcp/stack/buffers/socket.h"
#include "xtcp/stack/ip/kern_services.h"
#include "xtcp/stack/runtime/clock.h"
#include "xtcp/stack/tcp/tcp_input_internal.h"
#include "xtcp/stack/tcp/tcp_sack.h"
#include "xtcp/stack/tcp/tcp_stat.h"
#include "xtcp/stack/tcp/tcp_timer.h"
#include "xtcp/stack/tcp/tcp_var.h"

namespace xtcp {

namespace {

bool recovery_on(const tcpcb* tp)
{
    return tcp_do_newreno || tp->sack_enable;
}

// Sets ssthresh for a loss and enters fast recovery up to what was sent.
void enter_recovery(tcpcb* tp)
{
    tp->snd_ssthresh = tcp_loss_ssthresh(tp);
    ENTER_FASTRECOVERY(tp);
    tp->snd_recover = tp->snd_max;
    tp->t_probehigh = 0;
    callout_stop(&tp->tt_rexmt);
    tp->t_rtttime = 0;
}

// Enters fast recovery at the third duplicate ACK and retransmits the missing segment.
void fast_retransmit(tcpcb* tp, const tcphdr* th)
{
    if (tp->sack_enable) {
        tcp_sack_recovery_start(tp);
        return;
    }
    const tcp_seq onxt = tp->snd_nxt;
    enter_recovery(tp);
    tp->snd_nxt = th->th_ack;
    tp->snd_cwnd = tp->t_maxseg;
    tcp_output(tp);
    // The window inflated by the segments that left the network.
    tp->snd_cwnd = tp->snd_ssthresh + tp->t_maxseg * static_cast<unsigned long>(imax(tp->t_dupacks - tp->snd_limited, 0));
    if (SEQ_GT(onxt, tp->snd_nxt))
        tp->snd_nxt = onxt;
}

// A new segment for each of the first two duplicate ACKs, within the peer's window: a
// segment left the network for each, so neither the congestion window nor the
// bandwidth limit holds it back (on a short path the limit is about the flight itself,
// and holding these back leaves too few duplicates to start a fast retransmit).
void limited_transmit(tcpcb* tp)
{
    const unsigned long oldcwnd = tp->snd_cwnd;
    const unsigned long oldbwnd = tp->snd_bwnd;
    const tcp_seq oldsndmax = tp->snd_max;
    if (tp->t_dupacks == 1)
        tp->snd_limited = 0;
    tp->snd_cwnd = (tp->snd_nxt - tp->snd_una) +
                   static_cast<unsigned long>(imax(tp->t_dupacks - tp->snd_limited, 0)) * tp->t_maxseg;
    tp->snd_bwnd = ulmax(oldbwnd, tp->snd_cwnd);
    tcp_output(tp);
    tp->snd_bwnd = oldbwnd;
    const unsigned long sent = tp->snd_max - oldsndmax;
    if (sent > tp->t_maxseg)
        tp->snd_limited = 2;
    else if (sent > 0)
        ++tp->snd_limited;
    tp->snd_cwnd = oldcwnd;
}

// A partial ACK in NewReno recovery: the next unacknowledged segment goes out at once.
void newreno_partial_ack(tcpcb* tp, const tcphdr* th)
{
    const tcp_seq onxt = tp->snd_nxt;
    const unsigned long ocwnd = tp->snd_cwnd;
    const unsigned long acked = th->th_ack - tp->snd_una;
    ++tcpstat.tcps_newreno_partialack;
    callout_stop(&tp->tt_rexmt);
    tp->t_rtttime = 0;
    tp->snd_nxt = th->th_ack;
    tp->snd_cwnd = tp->t_maxseg + acked;
    tp->t_flags |= TF_ACKNOW;
    tcp_output(tp);
    tp->snd_cwnd = ocwnd;
    if (SEQ_GT(onxt, tp->snd_nxt))
        tp->snd_nxt = onxt;
    // Partial window deflation.
    tp->snd_cwnd = (tp->snd_cwnd > acked ? tp->snd_cwnd - acked : 0) + tp->t_maxseg;
}

}  // namespace

unsigned long tcp_loss_ssthresh(const tcpcb* tp)
{
    unsigned long segments = ulmin(tp->snd_wnd, tp->snd_cwnd) / 2 / tp->t_maxseg;
    if (tp->t_rttlow > 1 && tp->t_srtt > 0) {
        // The flight less what of it sat in a queue: the shortest round trip over the
        // smoothed one. A loss without a queue came from the path, not from congestion
        // the flight caused, and does not halve the window.
        const uint64_t shortest = static_cast<uint64_t>(tp->t_rttlow - 1) << TCP_RTT_SHIFT;
        const uint64_t smoothed = static_cast<uint64_t>(tp->t_srtt);
        const uint64_t flight = tp->snd_max - tp->snd_una;
        const uint64_t unqueued = flight * (shortest < smoothed ? shortest : smoothed) / smoothed;
        segments = ulmax(segments, static_cast<unsigned long>(unqueued / tp->t_maxseg));
    }
    return ulmax(segments, 2) * tp->t_maxseg;
}

void tcp_sack_recovery_start(tcpcb* tp)
{
    enter_recovery(tp);
    // Output retransmits from the scoreboard's first hole.
    ++tcpstat.tcps_sack_recovery_episode;
    tp->sack_newdata = tp->snd_nxt;
    tp->snd_cwnd = tp->t_maxseg;
    tcp_output(tp);
}

void tcp_ack_rtt_sample(tcpcb* tp, const tcpopt* to, tcp_seq ack)
{
    // An echo from the future (forged, or from before a restart of the clock) is no sample.
    const uint32_t now = tcp_ts_now();
    if ((to->to_flags & TOF_TS) && to->to_tsecr && TSTMP_GEQ(now, to->to_tsecr))
        tcp_xmit_timer(tp, static_cast<int>(ulmin(now - to->to_tsecr, kMaxRttSample - 1)) + 1);
    else if (tp->t_rtttime && SEQ_GT(ack, tp->t_rtseq))
        tcp_xmit_timer(tp, ticks_since(ticks.load(), tp->t_rtttime));
}

void tcp_ack_undo_spurious(tcpcb* tp)
{
    if (tp->t_rxtshift != 1 || ticks_since(ticks.load(), tp->t_badrxtwin) >= 0)
        return;
    ++tcpstat.tcps_sndrexmitbad;
    tp->snd_cwnd = tp->snd_cwnd_prev;
    tp->snd_ssthresh = tp->snd_ssthresh_prev;
    tp->snd_recover = tp->snd_recover_prev;
    if (tp->t_flags & TF_WASFRECOVERY)
        ENTER_FASTRECOVERY(tp);
    tp->snd_nxt = tp->snd_max;
    tp->t_badrxtwin = 0;
}

DupAck tcp_dupack(tcpcb* tp, const tcphdr* th, int tlen, unsigned long tiwin)
{
    // A bare ACK with the same window is a duplicate. With SACK, so is any ACK that
    // reports data not reported before, whatever its window or data (RFC 6675): the
    // receiver's window moves as its reader takes data, and a segment carrying data
    // the other way is an ACK too.
    const bool bare = tlen == 0 && tiwin == tp->snd_wnd;
    if (!bare && !(tp->sack_enable && tp->sack_newinfo)) {
        tp->t_dupacks = 0;
        return DupAck::WindowUpdate;
    }
    if (th->th_ack != tp->snd_una) {
        // An old ACK, overtaken by later ones: no sign of loss, nor of its end.
        return DupAck::WindowUpdate;
    }
    ++tcpstat.tcps_rcvdupack;
    if (!callout_active(&tp->tt_rexmt)) {
        // Nothing outstanding.
        tp->t_dupacks = 0;
        return DupAck::WindowUpdate;
    }
    // Once the duplicate did its work, a window or data it carries is still taken in.
    const DupAck done = bare ? DupAck::Consumed : DupAck::WindowUpdate;
    if (++tp->t_dupacks > tcprexmtthresh || (recovery_on(tp) && IN_FASTRECOVERY(tp))) {
        // Each further duplicate means a segment left the network.
        tp->snd_cwnd += tp->t_maxseg;
        tcp_output(tp);
        return done;
    }
    if (tp->t_dupacks < tcprexmtthresh && tcp_sack_first_hole_lost(tp)) {
        // The reports show the loss before the third duplicate (an acknowledgement of new
        // data carried the first report, or duplicates were lost on the way).
        tp->t_dupacks = tcprexmtthresh;
    }
    if (tp->t_dupacks == tcprexmtthresh) {
        if (tp->sack_enable ? IN_FASTRECOVERY(tp) : (tcp_do_newreno && SEQ_LEQ(th->th_ack, tp->snd_recover))) {
            // Still recovering from an earlier loss of the same window.
            tp->t_dupacks = 0;
            return DupAck::WindowUpdate;
        }
        // What earlier acknowledgements of the receiver's run let out goes first: the
        // loss response takes the flight as it stands.
        if (soinput_take_output(tp->t_inpcb->inp_socket))
            tcp_output(tp);
        fast_retransmit(tp, th);
        return done;
    }
    if (tcp_do_rfc3042) {
        limited_transmit(tp);
        return done;
    }
    return DupAck::WindowUpdate;
}

void tcp_ack_recovery(tcpcb* tp, const tcphdr* th)
{
    if (recovery_on(tp)) {
        if (IN_FASTRECOVERY(tp)) {
            if (SEQ_LT(th->th_ack, tp->snd_recover)) {
                if (tp->sack_enable)
                    tcp_sack_partialack(tp, th);
                else
                    newreno_partial_ack(tp, th);
            } else {
                // Recovery ends with the window at ssthresh (RFC 5681). With SACK the
                // flight may be near empty here: the send buffer filled with data
                // reported but not yet acknowledged, and nothing new could go while the
                // hole was repaired. Restarting from that flight (RFC 6582) would cost a
                // slow start after every loss on a long path.
                tp->snd_cwnd = tp->snd_ssthresh;
            }
        }
    } else if (tp->t_dupacks >= tcprexmtthresh && tp->snd_cwnd > tp->snd_ssthresh) {
        tp->snd_cwnd = tp->snd_ssthresh;
    }
    tp->t_dupacks = 0;
    if (tp->sack_enable && tp->sack_newinfo && !IN_FASTRECOVERY(tp) && tp->snd_holes &&
        tp->snd_holes->start == th->th_ack) {
        // An acknowledgement of new data that reports data beyond a hole at its edge is
        // the first duplicate of that hole; its successors count on from it, and limited
        // transmit takes it as having sent its segment already (the acknowledgement
        // itself clocks new data out).
        tp->t_dupacks = 1;
        tp->snd_limited = 1;
    }
}

void tcp_ack_open_cwnd(tcpcb* tp, unsigned long acked)
{
    if (recovery_on(tp) && IN_FASTRECOVERY(tp))
        return;
    // By the bytes acknowledged rather than by the ACK, since one ACK may cover a whole
    // run of segments (the peer acknowledges a run it took in at once): in slow start the
    // bytes, at most two segments an ACK; then about one segment per window of bytes.
    const unsigned long cw = tp->snd_cwnd;
    const unsigned long seg = tp->t_maxseg;
    unsigned long incr = ulmin(acked, 2 * seg);
    if (cw > tp->snd_ssthresh)
        incr = seg * ulmin(acked, cw) / (cw ? cw : 1);
    tp->snd_cwnd = ulmin(cw + incr, TCP_MAXWIN << tp->snd_scale);
}

}  // namespace xtcp
