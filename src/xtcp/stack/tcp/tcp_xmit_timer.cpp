// The round-trip estimator: each sample smooths the estimate and its variance (RFC 793
// smoothing in the fixed point of the control block) and sets the retransmit time-out.
#include "xtcp/stack/ip/kern_services.h"
#include "xtcp/stack/tcp/tcp_input_internal.h"
#include "xtcp/stack/tcp/tcp_stat.h"
#include "xtcp/stack/tcp/tcp_timer.h"
#include "xtcp/stack/tcp/tcp_var.h"

namespace xtcp {

void tcp_xmit_timer(tcpcb* tp, int rtt)
{
    // A sample comes from the peer's timestamp echo: kept within what the fixed-point
    // fields hold (about 2.9 hours), so a forged echo cannot overflow them.
    rtt = imin(imax(rtt, 1), kMaxRttSample);
    ++tcpstat.tcps_rttupdated;
    ++tp->t_rttupdated;
    if (tp->t_rttlow == 0 || rtt < tp->t_rttlow)
        tp->t_rttlow = rtt;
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

}  // namespace xtcp
