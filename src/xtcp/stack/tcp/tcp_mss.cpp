// The segment size of a connection and what follows from it: the buffers rounded to
// whole segments, the first congestion window, and round-trip values remembered for the
// peer in the host cache.
#include "xtcp/stack/buffers/socket.h"
#include "xtcp/stack/ip/ip.h"
#include "xtcp/stack/ip/kern_services.h"
#include "xtcp/stack/pcb/tcp_hostcache.h"
#include "xtcp/stack/tcp/tcp_timer.h"
#include "xtcp/stack/tcp/tcp_var.h"

namespace xtcp {

namespace {

unsigned long roundup(unsigned long value, unsigned long unit)
{
    return (value + unit - 1) / unit * unit;
}

// The buffer's mark rounded up to whole segments (at most sb_max), reserved when that
// grows it; the mark in use afterwards.
unsigned long round_buffer(sockbuf* sb, unsigned long size, unsigned long mss)
{
    size = roundup(size, mss);
    if (size > sb_max)
        size = sb_max;
    if (size > sb->sb_hiwat)
        sbreserve_locked(sb, size, nullptr, nullptr);
    return sb->sb_hiwat;
}

}  // namespace

unsigned long tcp_maxmtu(const in_conninfo* inc)
{
    in_addr faddr = inc->inc_faddr;
    const int mtu = xtcpLocalMTU(static_cast<unsigned>(inc->inc_udpfd), &faddr, inc->inc_fport);
    return mtu > 0 ? static_cast<unsigned long>(mtu) : 0;
}

int tcp_mssopt(const in_conninfo* inc)
{
    const unsigned long maxmtu = tcp_maxmtu(inc);
    const unsigned long cached = tcp_hc_getmtu(inc);
    unsigned long mtu;
    if (maxmtu && cached)
        mtu = ulmin(maxmtu, cached);
    else
        mtu = maxmtu ? maxmtu : cached;
    if (mtu == 0)
        return tcp_mssdflt;
    return static_cast<int>(mtu > TCPIP_HDRLEN ? mtu - TCPIP_HDRLEN : 0);
}

void tcp_mss(tcpcb* tp, int offer)
{
    inpcb* inp = tp->t_inpcb;
    socket* so = inp->inp_socket;
    const int origoffer = offer;

    const unsigned long maxmtu = tcp_maxmtu(&inp->inp_inc);
    tp->t_maxseg = tp->t_maxopd = static_cast<unsigned>(tcp_mssdflt);
    if (maxmtu == 0 || !so)
        return;

    // The peer's offer: none means the default; a tiny one is raised to the floor.
    if (offer == 0)
        offer = tcp_mssdflt;
    else
        offer = imax(imax(offer, tcp_minmss), 64);

    hc_metrics_lite metrics{};
    tcp_hc_get(&inp->inp_inc, &metrics);

    long mss;
    if (metrics.rmx_mtu) {
        mss = static_cast<long>(ulmin(metrics.rmx_mtu, maxmtu)) - TCPIP_HDRLEN;
    } else {
        mss = static_cast<long>(maxmtu) - TCPIP_HDRLEN;
        if (!path_mtu_discovery && !in_localaddr(inp->inp_inc.inc_faddr))
            mss = lmin(mss, tcp_mssdflt);
    }
    mss = lmin(mss, offer);
    if (mss < 1)
        mss = 1;
    tp->t_maxopd = static_cast<unsigned>(mss);

    // Room for the timestamp option when it is (or may be) in use.
    if ((tp->t_flags & (TF_REQ_TSTMP | TF_NOOPT)) == TF_REQ_TSTMP &&
        (origoffer == -1 || (tp->t_flags & TF_RCVD_TSTMP)))
        mss -= TCPOLEN_TSTAMP_APPA;
    if (mss > MCLBYTES)
        mss &= ~static_cast<long>(MCLBYTES - 1);
    if (mss < 1)
        mss = 1;

    {
        MtxLocker hold(&so->so_snd.sb_mtx);
        unsigned long size = so->so_snd.sb_hiwat;
        if (size == tcp_sendspace && metrics.rmx_sendpipe)
            size = metrics.rmx_sendpipe;
        if (size < static_cast<unsigned long>(mss))
            mss = static_cast<long>(size);
        else
            round_buffer(&so->so_snd, size, static_cast<unsigned long>(mss));
    }
    tp->t_maxseg = static_cast<unsigned>(mss);

    unsigned long sendHiwat;
    {
        MtxLocker hold(&so->so_rcv.sb_mtx);
        unsigned long size = so->so_rcv.sb_hiwat;
        if (size == tcp_recvspace && metrics.rmx_recvpipe)
            size = metrics.rmx_recvpipe;
        if (size > static_cast<unsigned long>(mss))
            round_buffer(&so->so_rcv, size, static_cast<unsigned long>(mss));
    }
    {
        MtxLocker hold(&so->so_snd.sb_mtx);
        sendHiwat = so->so_snd.sb_hiwat;
    }

    // A round-trip estimate remembered for the peer, when this connection has none.
    if (tp->t_srtt == 0 && metrics.rmx_rtt) {
        tp->t_srtt = static_cast<int>(metrics.rmx_rtt);
        tp->t_rttbest = static_cast<unsigned>(tp->t_srtt + TCP_RTT_SCALE);
        tp->t_rttvar = metrics.rmx_rttvar ? static_cast<int>(metrics.rmx_rttvar)
                                          : tp->t_srtt * TCP_RTTVAR_SCALE / TCP_RTT_SCALE;
        tp->t_rxtcur = TCPT_RANGESET(((tp->t_srtt >> 2) + tp->t_rttvar) >> 1, static_cast<int>(tp->t_rttmin),
                                     TCPTV_REXMTMAX);
    }
    const unsigned long seg = static_cast<unsigned long>(mss);
    if (metrics.rmx_ssthresh)
        tp->snd_ssthresh = ulmax(2 * seg, metrics.rmx_ssthresh);
    if (metrics.rmx_bandwidth)
        tp->snd_bandwidth = metrics.rmx_bandwidth;

    // The first congestion window (RFC 3390: up to four segments, about 4 KB).
    if (metrics.rmx_cwnd)
        tp->snd_cwnd = ulmax(seg, ulmin(metrics.rmx_cwnd / 2, ulmin(tp->snd_wnd, sendHiwat)));
    else if (tcp_do_rfc3390)
        tp->snd_cwnd = ulmin(4 * seg, ulmax(2 * seg, 4380));
    else if (in_localaddr(inp->inp_inc.inc_faddr))
        tp->snd_cwnd = seg * static_cast<unsigned long>(ss_fltsz_local);
    else
        tp->snd_cwnd = seg * static_cast<unsigned long>(ss_fltsz);
}

}  // namespace xtcp
