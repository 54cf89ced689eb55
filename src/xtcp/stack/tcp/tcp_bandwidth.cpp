#include "xtcp/stack/tcp/tcp_bandwidth.h"

#include <atomic>

#include "xtcp/stack/buffers/socket.h"
#include "xtcp/stack/ip/kern_services.h"
#include "xtcp/stack/pcb/tcp_hostcache.h"
#include "xtcp/stack/runtime/clock.h"
#include "xtcp/stack/runtime/xtcp_debug.h"
#include "xtcp/stack/tcp/tcp_seq.h"
#include "xtcp/stack/tcp/tcp_timer.h"
#include "xtcp/stack/tcp/tcp_var.h"

namespace xtcp {

// Off by default: the window it computes follows an average of the very rate it allows,
// plus two segments, so it opens by about two segments a round trip, slowed further by
// the 1/16 average. On a path of tens of milliseconds that holds the flight at a fraction
// of the path's bandwidth-delay product for seconds; on a short one it holds it at a few
// segments. The flight is bounded by the 64 KiB send buffer anyway.
int tcp_inflight_enable = 0;
int tcp_inflight_debug = 0;
int tcp_inflight_min = 6144;
int64_t tcp_inflight_max = static_cast<int64_t>(TCP_MAXWIN) << TCP_MAX_WINSHIFT;
int tcp_inflight_stab = 20;

namespace {

// One clock for the debug lines of all connections.
std::atomic<int> g_lastDebugTick{0};

}  // namespace

void tcp_xmit_bandwidth_limit(tcpcb* tp, tcp_seq ack)
{
    if (!tcp_inflight_enable) {
        tp->snd_bwnd = static_cast<unsigned long>(tcp_inflight_max);
        tp->snd_bandwidth = 0;
        return;
    }
    const int now = ticks.load();
    if (now == tp->t_bw_rtttime)
        return;
    const int64_t elapsed = ticks_since(now, tp->t_bw_rtttime);
    const int64_t sample = static_cast<int64_t>(static_cast<tcp_seq>(ack - tp->t_bw_rtseq)) * hz / elapsed;
    tp->t_bw_rtttime = now;
    tp->t_bw_rtseq = ack;
    if (now == 0 || sample < 0)
        return;
    const int64_t bandwidth = (static_cast<int64_t>(tp->snd_bandwidth) * 15 + sample) / 16;
    tp->snd_bandwidth = static_cast<unsigned long>(bandwidth);

    // The round trip is the mean of the smoothed and the best one (both scaled by 32).
    const int64_t rtt = (static_cast<int64_t>(tp->t_srtt) + tp->t_rttbest) / 2;
    int64_t window = bandwidth * rtt / (static_cast<int64_t>(hz) << TCP_RTT_SHIFT) +
                     static_cast<int64_t>(tcp_inflight_stab) * tp->t_maxseg / 10;

    if (tcp_inflight_debug > 0 && ticks_since(now, g_lastDebugTick.load()) >= hz / tcp_inflight_debug) {
        g_lastDebugTick.store(now);
        xtcpDebug("%p bw %ld rttbest %d srtt %d bwnd %ld\n", static_cast<void*>(tp), static_cast<long>(bandwidth),
                  static_cast<int>(tp->t_rttbest), tp->t_srtt, static_cast<long>(window));
    }
    window = qmax(window, tcp_inflight_min);
    window = qmin(window, tcp_inflight_max);
    window = qmax(window, 2 * static_cast<int64_t>(tp->t_maxseg));
    tp->snd_bwnd = static_cast<unsigned long>(window);
}

inpcb* tcp_mtudisc(inpcb* inp, int)
{
    tcpcb* tp = intotcpcb(inp);
    if (!tp)
        return inp;
    const unsigned long maxmtu = tcp_maxmtu(&inp->inp_inc);
    const unsigned long cached = tcp_hc_getmtu(&inp->inp_inc);
    const unsigned long mtu = cached ? (maxmtu ? ulmin(cached, maxmtu) : cached) : maxmtu;
    if (mtu == 0) {
        tp->t_maxseg = tp->t_maxopd = static_cast<unsigned>(tcp_mssdflt);
        return inp;
    }
    if (mtu <= TCPIP_HDRLEN)
        return inp;
    unsigned mss = static_cast<unsigned>(mtu - TCPIP_HDRLEN);
    if (mss >= tp->t_maxopd)
        return inp;
    tp->t_maxopd = mss;
    if ((tp->t_flags & (TF_REQ_TSTMP | TF_RCVD_TSTMP | TF_NOOPT)) == (TF_REQ_TSTMP | TF_RCVD_TSTMP))
        mss -= TCPOLEN_TSTAMP_APPA;
    if (mss > 2048)
        mss &= ~2047u;
    if (socket* so = inp->inp_socket) {
        MtxLocker hold(&so->so_snd.sb_mtx);
        if (so->so_snd.sb_hiwat && mss > so->so_snd.sb_hiwat)
            mss = static_cast<unsigned>(so->so_snd.sb_hiwat);
    }
    tp->t_maxseg = mss;

    // Retransmit from snd_una at the new size.
    tp->t_rtttime = 0;
    tp->snd_nxt = tp->snd_una;
    tcp_free_sackholes(tp);
    tp->snd_recover = tp->snd_max;
    if (tp->sack_enable)
        EXIT_FASTRECOVERY(tp);
    tcp_output(tp);
    return inp;
}

}  // namespace xtcp
