#include "xtcp/stack/tcp/tcp_timer.h"

#include "xtcp/stack/ip/kern_services.h"
#include "xtcp/stack/runtime/clock.h"
#include "xtcp/stack/runtime/xtcp_debug.h"
#include "xtcp/stack/tcp/tcp_probe.h"
#include "xtcp/stack/tcp/tcp_stat.h"
#include "xtcp/stack/tcp/tcp_var.h"

namespace xtcp {

int tcp_keepinit = 0;
int tcp_keepidle = 0;
int tcp_keepintvl = 0;
int tcp_keepcnt = 0;
int tcp_maxidle = 0;
int tcp_maxpersistidle = 0;
int tcp_msl = 0;
int tcp_delacktime = 0;
int tcp_rexmit_min = 0;
int tcp_rexmit_slop = 0;

std::atomic<unsigned> xtcpRexmt{0};

const int tcp_backoff[TCP_MAXRXTSHIFT + 1] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 512, 512, 512};
const int tcp_syn_backoff[TCP_MAXRXTSHIFT + 1] = {1, 1, 1, 1, 1, 2, 4, 8, 16, 32, 64, 64, 64};
const int tcp_totbackoff = 2559;

void tcp_timer_values_init()
{
    tcp_keepinit = TCPTV_KEEP_INIT;
    tcp_keepidle = TCPTV_KEEP_IDLE;
    tcp_keepintvl = TCPTV_KEEPINTVL;
    tcp_keepcnt = TCPTV_KEEPCNT;
    tcp_maxidle = tcp_keepcnt * tcp_keepintvl;
    tcp_maxpersistidle = TCPTV_MAXPERSISTIDLE;
    tcp_msl = TCPTV_MSL;
    tcp_delacktime = TCPTV_DELACK;
    tcp_rexmit_min = TCPTV_MIN;
    tcp_rexmit_slop = TCPTV_CPU_VAR;
}

int TCP_REXMTVAL(const tcpcb* tp)
{
    const int value = ((tp->t_srtt >> (TCP_RTT_SHIFT - TCP_DELTA_SHIFT)) + tp->t_rttvar) >> TCP_DELTA_SHIFT;
    return imax(static_cast<int>(tp->t_rttmin), value);
}

int TCPT_RANGESET(int value, int low, int high)
{
    const long long v = static_cast<long long>(value) + tcp_rexmit_slop;
    if (v < low)
        return low;
    if (v > high)
        return high;
    return static_cast<int>(v);
}

namespace {

// The common entry of a callback: the global mutex, then the PCB's. Null when the block
// was discarded while the call waited (then freed here, the call being its last user)
// or when the callout was stopped or re-armed meanwhile; otherwise the callout is marked
// inactive and both mutexes are held.
inpcb* timer_enter(tcpcb* tp, callout* c)
{
    INP_INFO_WLOCK(&tcbinfo);
    inpcb* inp = tp->t_inpcb;
    if (!inp) {
        callout_release_current(c);
        INP_INFO_WUNLOCK(&tcbinfo);
        delete tp;
        return nullptr;
    }
    INP_LOCK(inp);
    if (callout_pending(c) || !callout_active(c)) {
        callout_release_current(c);
        INP_UNLOCK(inp);
        INP_INFO_WUNLOCK(&tcbinfo);
        return nullptr;
    }
    callout_deactivate(c);
    return inp;
}

// The end of a callback: tp is null when the call closed the connection (the PCB and
// its mutex are gone then).
void timer_leave(tcpcb* tp, inpcb* inp, callout* c, bool headlocked)
{
    callout_release_current(c);
    if (tp)
        INP_UNLOCK(inp);
    if (headlocked)
        INP_INFO_WUNLOCK(&tcbinfo);
}

}  // namespace

void tcp_timer_delack(void* argument)
{
    auto* tp = static_cast<tcpcb*>(argument);
    callout* const c = &tp->tt_delack;
    inpcb* inp = timer_enter(tp, c);
    if (!inp)
        return;
    tp->t_flags |= TF_ACKNOW;
    ++tcpstat.tcps_delack;
    tcp_output(tp);
    timer_leave(tp, inp, c, true);
}

void tcp_timer_probe(void* argument)
{
    auto* tp = static_cast<tcpcb*>(argument);
    callout* const c = &tp->tt_probe;
    inpcb* inp = timer_enter(tp, c);
    if (!inp)
        return;
    tcp_probe_fire(tp);
    timer_leave(tp, inp, c, true);
}

void tcp_timer_2msl(void* argument)
{
    auto* tp = static_cast<tcpcb*>(argument);
    callout* const c = &tp->tt_2msl;
    inpcb* inp = timer_enter(tp, c);
    if (!inp)
        return;
    tcp_free_sackholes(tp);
    if (ticks_since(ticks.load(), tp->t_rcvtime) <= tcp_maxidle)
        callout_reset(&tp->tt_2msl, tcp_keepintvl, tcp_timer_2msl, tp);
    else
        tp = tcp_close(tp);
    timer_leave(tp, inp, c, true);
}

void tcp_timer_keep(void* argument)
{
    auto* tp = static_cast<tcpcb*>(argument);
    callout* const c = &tp->tt_keep;
    inpcb* inp = timer_enter(tp, c);
    if (!inp)
        return;
    xtcpDebug("CALLOUT: tcp_timer_keep\n");
    ++tcpstat.tcps_keeptimeo;
    const int idle = ticks_since(ticks.load(), tp->t_rcvtime);
    // FIN_WAIT_2 is probed too: a half-closed connection whose user still reads would
    // otherwise wait for a vanished peer for ever.
    const bool probed = tp->t_state <= TCPS_CLOSING || tp->t_state == TCPS_FIN_WAIT_2;
    if (tp->t_state < TCPS_ESTABLISHED || (probed && idle >= tcp_keepidle + tcp_maxidle)) {
        // Not established within tcp_keepinit, or a peer silent through every probe.
        ++tcpstat.tcps_keepdrops;
        tp = tcp_drop(tp, XTCP_ETIMEDOUT);
    } else if (probed) {
        // A bare ACK with an old sequence number, which the peer must answer.
        ++tcpstat.tcps_keepprobe;
        if (tcptemp* t = tcpip_maketemplate(inp)) {
            tcp_respond(tp, &t->tt_ipgen, &t->tt_t, nullptr, tp->rcv_nxt, tp->snd_una - 1, 0);
            tcp_freetemplate(t);
        }
        callout_reset(&tp->tt_keep, tcp_keepintvl, tcp_timer_keep, tp);
    } else {
        callout_reset(&tp->tt_keep, tcp_keepidle, tcp_timer_keep, tp);
    }
    timer_leave(tp, inp, c, true);
}

void tcp_timer_persist(void* argument)
{
    auto* tp = static_cast<tcpcb*>(argument);
    callout* const c = &tp->tt_persist;
    inpcb* inp = timer_enter(tp, c);
    if (!inp)
        return;
    xtcpDebug("CALLOUT: tcp_timer_persist\n");
    ++tcpstat.tcps_persisttimeo;
    // Persisting at the back-off limit, silent beyond both bounds: give up.
    const int idle = ticks_since(ticks.load(), tp->t_rcvtime);
    if (tp->t_rxtshift == TCP_MAXRXTSHIFT &&
        (idle >= tcp_maxpersistidle || idle >= TCP_REXMTVAL(tp) * tcp_totbackoff)) {
        ++tcpstat.tcps_persistdrop;
        tp = tcp_drop(tp, XTCP_ETIMEDOUT);
    } else {
        tcp_setpersist(tp);
        tp->t_force = 1;
        tcp_output(tp);
        tp->t_force = 0;
    }
    timer_leave(tp, inp, c, true);
}

void tcp_timer_rexmt(void* argument)
{
    auto* tp = static_cast<tcpcb*>(argument);
    callout* const c = &tp->tt_rexmt;
    inpcb* inp = timer_enter(tp, c);
    if (!inp)
        return;
    ++xtcpRexmt;
    xtcpDebug("CALLOUT: tcp_timer_rexmt\n");
    tcp_free_sackholes(tp);
    if (++tp->t_rxtshift > TCP_MAXRXTSHIFT) {
        tp->t_rxtshift = TCP_MAXRXTSHIFT;
        ++tcpstat.tcps_timeoutdrop;
        tp = tcp_drop(tp, tp->t_softerror ? tp->t_softerror : XTCP_ETIMEDOUT);
        timer_leave(tp, inp, c, true);
        return;
    }
    INP_INFO_WUNLOCK(&tcbinfo);
    if (tp->t_rxtshift == 1) {
        // Saved so that an ACK proving the retransmission spurious can undo it.
        tp->snd_cwnd_prev = tp->snd_cwnd;
        tp->snd_ssthresh_prev = tp->snd_ssthresh;
        tp->snd_recover_prev = tp->snd_recover;
        if (IN_FASTRECOVERY(tp))
            tp->t_flags |= TF_WASFRECOVERY;
        else
            tp->t_flags &= ~TF_WASFRECOVERY;
        tp->t_badrxtwin = static_cast<int>(static_cast<unsigned>(ticks.load()) +
                                           static_cast<unsigned>(tp->t_srtt >> (TCP_RTT_SHIFT + 1)));
    }
    ++tcpstat.tcps_rexmttimeo;
    const int* backoff = tp->t_state == TCPS_SYN_SENT ? tcp_syn_backoff : tcp_backoff;
    tp->t_rxtcur = TCPT_RANGESET(TCP_REXMTVAL(tp) * backoff[tp->t_rxtshift], static_cast<int>(tp->t_rttmin),
                                 TCPTV_REXMTMAX);
    if (tp->t_state == TCPS_SYN_SENT && tp->t_rxtshift == 3) {
        // A peer that drops SYNs with options gets the later ones without them.
        tp->t_flags &= ~(TF_REQ_SCALE | TF_REQ_TSTMP | TF_REQ_CC);
    } else if (tp->t_rxtshift > TCP_MAXRXTSHIFT / 4) {
        // The estimate is distrusted; the next sample starts afresh.
        tp->t_rttvar += tp->t_srtt >> TCP_RTT_SHIFT;
        tp->t_srtt = 0;
    }
    tp->snd_nxt = tp->snd_una;
    tp->snd_recover = tp->snd_max;
    tp->t_flags |= TF_ACKNOW;
    tp->t_rtttime = 0;
    unsigned long win = ulmin(tp->snd_wnd, tp->snd_cwnd) / 2 / tp->t_maxseg;
    if (win < 2)
        win = 2;
    tp->snd_cwnd = tp->t_maxseg;
    tp->snd_ssthresh = win * tp->t_maxseg;
    tp->t_dupacks = 0;
    EXIT_FASTRECOVERY(tp);
    tcp_output(tp);
    timer_leave(tp, inp, c, false);
}

}  // namespace xtcp
