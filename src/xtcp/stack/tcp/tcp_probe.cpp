#include "xtcp/stack/tcp/tcp_probe.h"

#include "xtcp/stack/ip/kern_services.h"
#include "xtcp/stack/tcp/tcp_input_internal.h"
#include "xtcp/stack/tcp/tcp_sack.h"
#include "xtcp/stack/tcp/tcp_stat.h"
#include "xtcp/stack/tcp/tcp_timer.h"
#include "xtcp/stack/tcp/tcp_var.h"

namespace xtcp {

int tcp_do_probe = 1;

namespace {

// Probes without progress before the retransmit timer takes over (each after twice the
// time of the one before).
constexpr int kMaxProbes = 3;

bool probing_applies(const tcpcb* tp)
{
    return tcp_do_probe && tp->sack_enable && TCPS_HAVEESTABLISHED(tp->t_state) && tp->snd_una != tp->snd_max &&
           tp->t_rxtshift == 0 && tp->t_srtt != 0 && !callout_active(&tp->tt_persist);
}

// New data if the buffer and the peer's window have it, else the last segment again: its
// acknowledgement reports whatever before it is missing.
void send_tail_probe(tcpcb* tp)
{
    const tcp_seq oldMax = tp->snd_max;
    const unsigned long oldCwnd = tp->snd_cwnd;
    const unsigned long oldBwnd = tp->snd_bwnd;
    tp->snd_cwnd = (tp->snd_max - tp->snd_una) + tp->t_maxseg;
    tp->snd_bwnd = ulmax(oldBwnd, tp->snd_cwnd);
    tcp_output(tp);
    if (tp->snd_max == oldMax) {
        const tcp_seq oldNxt = tp->snd_nxt;
        const tcp_seq dataEnd = (tp->t_flags & TF_SENTFIN) ? tp->snd_max - 1 : tp->snd_max;
        const tcp_seq from = dataEnd - static_cast<tcp_seq>(tp->t_maxseg);
        tp->snd_nxt = SEQ_GT(from, tp->snd_una) ? from : tp->snd_una;
        tcp_output(tp);
        if (SEQ_GT(oldNxt, tp->snd_nxt))
            tp->snd_nxt = oldNxt;
    }
    tp->snd_cwnd = oldCwnd;
    tp->snd_bwnd = oldBwnd;
}

// Recovery stalled: the retransmissions in flight are lost (or, with every hole repaired,
// the segment at snd_una is). One segment goes again.
void resend_first_hole(tcpcb* tp)
{
    if (!tcp_sack_forget_retransmissions(tp))
        tcp_sack_hole_at(tp, tp->snd_una);
    const unsigned long oldCwnd = tp->snd_cwnd;
    tp->snd_cwnd = tp->t_maxseg;
    tcp_output(tp);
    tp->snd_cwnd = oldCwnd;
}

}  // namespace

int tcp_probe_timeout(const tcpcb* tp)
{
    int timeout = imax(2 * (tp->t_srtt >> TCP_RTT_SHIFT), 2);
    if (tp->snd_max - tp->snd_una <= tp->t_maxseg)
        timeout += tcp_delacktime;
    return timeout << imin(tp->t_probes, kMaxProbes);
}

void tcp_probe_arm(tcpcb* tp)
{
    if (!probing_applies(tp)) {
        callout_stop(&tp->tt_probe);
        return;
    }
    const int timeout = tcp_probe_timeout(tp);
    if (timeout >= tp->t_rxtcur)
        callout_stop(&tp->tt_probe);
    else
        callout_reset(&tp->tt_probe, timeout, tcp_timer_probe, tp);
}

void tcp_probe_fire(tcpcb* tp)
{
    if (!probing_applies(tp))
        return;
    if (IN_FASTRECOVERY(tp)) {
        if (tp->t_probes >= kMaxProbes)
            return;
        ++tp->t_probes;
        ++tcpstat.tcps_probes;
        resend_first_hole(tp);
        return;
    }
    if (tp->snd_holes && tp->snd_holes->start == tp->snd_una) {
        // Data beyond the first hole was reported, and two round trips passed without
        // its repair: the hole is lost, not late.
        ++tcpstat.tcps_probes;
        tcp_sack_recovery_start(tp);
        return;
    }
    if (tp->t_probes >= kMaxProbes)
        return;  // the retransmit timer follows
    ++tp->t_probes;
    ++tcpstat.tcps_probes;
    send_tail_probe(tp);
    tp->t_probehigh = tp->snd_max;
}

}  // namespace xtcp
