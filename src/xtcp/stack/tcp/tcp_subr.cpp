// The TCP layer's start and stop, the life of a control block (birth, discard, close,
// drop), the answer segment built without a connection, and the header template.
#include <cstring>
#include <new>

#include "xtcp/stack/buffers/socket.h"
#include "xtcp/stack/ip/kern_services.h"
#include "xtcp/stack/ip/protosw.h"
#include "xtcp/stack/pcb/tcp_hostcache.h"
#include "xtcp/stack/runtime/clock.h"
#include "xtcp/stack/runtime/xtcp_debug.h"
#include "xtcp/stack/tcp/tcp_reass.h"
#include "xtcp/stack/tcp/tcp_stat.h"
#include "xtcp/stack/tcp/tcp_syncache.h"
#include "xtcp/stack/tcp/tcp_timer.h"
#include "xtcp/stack/tcp/tcp_timewait.h"
#include "xtcp/stack/tcp/tcp_usrreq.h"
#include "xtcp/stack/tcp/tcp_var.h"

namespace xtcp {

// Defaults for every new control block; tcp_newtcpcb and the SYN cache read these switches when
// they start a connection.
int tcp_mssdflt = 512;
int tcp_minmss = 216;
unsigned long tcp_sendspace = 65536;
unsigned long tcp_recvspace = 131072;
int tcp_do_rfc1323 = 1;
int tcp_do_sack = 1;
int tcp_do_newreno = 1;
int tcp_delack_enabled = 1;
int path_mtu_discovery = 1;
int ss_fltsz = 1;
int ss_fltsz_local = 4;
int tcp_do_rfc3390 = 1;
int tcp_do_rfc3042 = 1;
int tcp_do_rfc1644 = 0;
int debug_mpsafenet = 1;
int do_tcpdrain = 1;
// Set to 1 by tcp_init, so it is never 0 once the layer runs.
uint32_t tcp_ccgen = 0;

inpcbinfo tcbinfo;

// Both tables are indexed by t_state and must follow the order of the TCPS_ values.
const char* const tcpstates[TCP_NSTATES] = {"CLOSED",      "LISTEN",     "SYN_SENT",   "SYN_RCVD",
                                            "ESTABLISHED", "CLOSE_WAIT", "FIN_WAIT_1", "CLOSING",
                                            "LAST_ACK",    "FIN_WAIT_2", "TIME_WAIT"};

// The flags output sends in each state; CLOSED gives RST|ACK, which is how tcp_drop resets a
// synchronised peer.
const uint8_t tcp_outflags[TCP_NSTATES] = {
    TH_RST | TH_ACK, 0,      TH_SYN,         TH_SYN | TH_ACK, TH_ACK, TH_ACK,
    TH_FIN | TH_ACK, TH_FIN | TH_ACK, TH_FIN | TH_ACK, TH_ACK, TH_ACK,
};

namespace {

// Bucket count for both the connection hash and the port hash.
constexpr int kPcbHashElements = 512;

// Frees every segment of the connection's reassembly queue (the global count follows).
void tcp_reass_flush(tcpcb* tp)
{
    // Each entry owns its buffer chain; both the connection's and the layer-wide counts drop by
    // one per entry, so they must stay in step with the list.
    while (tseg_qent* q = tp->t_segq.lh_first) {
        list_remove<&tseg_qent::tqe_q>(q);
        m_freem(q->tqe_m);
        delete q;
        --tp->t_segqlen;
        --tcp_reass_qsize;
    }
}

// Hooks tcp_init registers, so the protocol layer passes TCP segments to tcp_input.
const pr_usrreqs tcp_usrreqs = {tcp_usr_attach, tcp_usr_abort, tcp_usr_rcvd};
const protosw tcp_protosw = {IPPROTO_TCP, tcp_input, &tcp_usrreqs};

}  // namespace

bool tcp_init()
{
    tcp_ccgen = 1;
    tcp_timer_values_init();
    tcbinfo.ipi_listhead.lh_first = nullptr;
    tcbinfo.ipi_count = 0;
    tcbinfo.ipi_gencnt = 0;
    // Each hashinit call writes its mask into tcbinfo, and the mask is needed again to free the
    // table.
    tcbinfo.ipi_hashbase = static_cast<list_head<inpcb>*>(hashinit(kPcbHashElements, nullptr, &tcbinfo.ipi_hashmask));
    tcbinfo.ipi_porthashbase =
        static_cast<list_head<inpcbport>*>(hashinit(kPcbHashElements, nullptr, &tcbinfo.ipi_porthashmask));
    // Any failed step undoes all of them, so a false return leaves no table or cache allocated.
    if (!tcbinfo.ipi_hashbase || !tcbinfo.ipi_porthashbase || !tcp_hc_init() || !syncache_init()) {
        syncache_dealloc();
        hashdestroy(tcbinfo.ipi_hashbase, nullptr, tcbinfo.ipi_hashmask);
        hashdestroy(tcbinfo.ipi_porthashbase, nullptr, tcbinfo.ipi_porthashmask);
        tcbinfo.ipi_hashbase = nullptr;
        tcbinfo.ipi_porthashbase = nullptr;
        return false;
    }
    mtx_init(&tcbinfo.ipi_mtx, "tcp", nullptr, 0);
    if (max_protohdr < TCPIP_HDRLEN)
        max_protohdr = TCPIP_HDRLEN;
    // Answers are built in one header buffer, at max_linkhdr from its start, so link, IP and TCP
    // headers together must fit in MHLEN.
    if (max_linkhdr + TCPIP_HDRLEN > MHLEN)
        panic("tcp_init");
    tcp_reass_init();
    tcp_isn_reset();
    tcp_timer_init();
    pf_register(&tcp_protosw);
    return true;
}

void tcp_fini(void*)
{
    pf_unregister(IPPROTO_TCP);
    tcp_timer_fini();
    tcp_isn_stop();
    syncache_dealloc();
    hashdestroy(tcbinfo.ipi_hashbase, nullptr, tcbinfo.ipi_hashmask);
    hashdestroy(tcbinfo.ipi_porthashbase, nullptr, tcbinfo.ipi_porthashmask);
    tcbinfo.ipi_hashbase = nullptr;
    tcbinfo.ipi_porthashbase = nullptr;
    mtx_destroy(&tcbinfo.ipi_mtx);
}

tcpcb* tcp_newtcpcb(inpcb* inp)
{
    auto* tp = new (std::nothrow) tcpcb{};
    if (!tp)
        return nullptr;
    tp->t_maxseg = tp->t_maxopd = static_cast<unsigned>(tcp_mssdflt);
    callout_init(&tp->tt_rexmt, debug_mpsafenet);
    callout_init(&tp->tt_persist, debug_mpsafenet);
    callout_init(&tp->tt_keep, debug_mpsafenet);
    callout_init(&tp->tt_2msl, debug_mpsafenet);
    callout_init(&tp->tt_delack, debug_mpsafenet);
    callout_init(&tp->tt_probe, debug_mpsafenet);
    // Small writes go out at once: there is no Nagle delay unless an option asks for it.
    tp->t_flags = TF_NODELAY;
    if (tcp_do_rfc1323)
        tp->t_flags |= TF_REQ_SCALE | TF_REQ_TSTMP;
    tp->sack_enable = tcp_do_sack;
    tp->t_inpcb = inp;
    // With no sample yet the variance alone gives the first time-out of 3 s.
    tp->t_srtt = TCPTV_SRTTBASE;
    // The variance is stored scaled by TCP_RTTVAR_SHIFT; dividing by 4 offsets the four-times
    // weight the time-out gives it.
    tp->t_rttvar = ((TCPTV_RTOBASE - TCPTV_SRTTBASE) << TCP_RTTVAR_SHIFT) / 4;
    tp->t_rttmin = static_cast<unsigned>(tcp_rexmit_min);
    tp->t_rxtcur = TCPTV_RTOBASE;
    // Window, bandwidth window and threshold start at the largest scalable window, so they do not
    // limit sending until something lowers them.
    tp->snd_cwnd = TCP_MAXWIN << TCP_MAX_WINSHIFT;
    tp->snd_bwnd = TCP_MAXWIN << TCP_MAX_WINSHIFT;
    tp->snd_ssthresh = TCP_MAXWIN << TCP_MAX_WINSHIFT;
    tp->t_rcvtime = ticks.load();
    tp->t_bw_rtttime = ticks.load();
    inp->inp_ip_ttl = ip_defttl;
    inp->inp_ppcb = tp;
    return tp;
}

void tcp_discardcb(tcpcb* tp)
{
    inpcb* inp = tp->t_inpcb;
    socket* so = inp->inp_socket;

    callout* const timers[] = {&tp->tt_rexmt, &tp->tt_persist, &tp->tt_keep,
                               &tp->tt_2msl,  &tp->tt_delack,  &tp->tt_probe};
    bool inUse = false;
    for (callout* c : timers) {
        callout_stop(c);
        // A call already taken from the wheel waits for the global mutex, which the
        // caller holds: that call frees the block when it finds it discarded.
        if (callout_running_elsewhere(c))
            inUse = true;
    }

    // What the connection learned about the path, once it has enough samples.
    if (tp->t_rttupdated >= 4) {
        hc_metrics_lite metrics{};
        unsigned long ssthresh = tp->snd_ssthresh;
        unsigned long sendHiwat = 0;
        if (so) {
            MtxLocker hold(&so->so_snd.sb_mtx);
            sendHiwat = so->so_snd.sb_hiwat;
        }
        // The threshold is kept only when below half the send buffer, rounded to whole segments,
        // at least two, and counted with headers. Example: ssthresh 10000, t_maxseg 1460, send
        // buffer 65536: (10000 + 730) / 1460 = 7 segments, stored as 7 * (1460 + TCPIP_HDRLEN).
        // Otherwise 0 is stored.
        if (ssthresh != 0 && ssthresh < sendHiwat / 2) {
            ssthresh = (ssthresh + tp->t_maxseg / 2) / tp->t_maxseg;
            if (ssthresh < 2)
                ssthresh = 2;
            ssthresh *= tp->t_maxseg + TCPIP_HDRLEN;
        } else {
            ssthresh = 0;
        }
        metrics.rmx_ssthresh = static_cast<uint32_t>(ssthresh);
        metrics.rmx_rtt = static_cast<uint32_t>(tp->t_srtt);
        metrics.rmx_rttvar = static_cast<uint32_t>(tp->t_rttvar);
        metrics.rmx_bandwidth = static_cast<uint32_t>(tp->snd_bandwidth);
        metrics.rmx_cwnd = static_cast<uint32_t>(tp->snd_cwnd);
        tcp_hc_update(&inp->inp_inc, &metrics);
    }

    tcp_reass_flush(tp);
    tcp_free_sackholes(tp);
    // Half-open connections of a listener that goes must not outlive it.
    if (tp->t_state == TCPS_LISTEN)
        syncache_purge(tp);
    // Both links are cleared before the delete, so a timer call still running finds the block
    // detached.
    inp->inp_ppcb = nullptr;
    tp->t_inpcb = nullptr;
    if (!inUse)
        delete tp;
    if (so)
        soisdisconnected(so);
}

// Returns null so callers can write tp = tcp_close(tp) and not touch the freed block.
tcpcb* tcp_close(tcpcb* tp)
{
    inpcb* inp = tp->t_inpcb;
    tcp_discardcb(tp);
    in_pcbdetach(inp);
    ++tcpstat.tcps_closed;
    return nullptr;
}

tcpcb* tcp_drop(tcpcb* tp, int error)
{
    socket* so = tp->t_inpcb->inp_socket;
    // A synchronised peer gets a reset: CLOSED maps to RST|ACK in tcp_outflags. An attempt still
    // before its SYN is dropped silently.
    if (TCPS_HAVERCVDSYN(tp->t_state)) {
        tp->t_state = TCPS_CLOSED;
        tcp_output(tp);
        ++tcpstat.tcps_drops;
    } else {
        ++tcpstat.tcps_conndrops;
    }
    // A time-out reports the last soft error, such as an unreachable report, when one was kept.
    if (error == XTCP_ETIMEDOUT && tp->t_softerror)
        error = tp->t_softerror;
    if (so) {
        MtxLocker hold(&so->so_rcv.sb_mtx);
        so->so_error = error;
    }
    return tcp_close(tp);
}

void tcp_drain()
{
    if (!do_tcpdrain)
        return;
    INP_INFO_WLOCK(&tcbinfo);
    for (inpcb* inp = tcbinfo.ipi_listhead.lh_first; inp; inp = inp->inp_list.le_next) {
        INP_LOCK(inp);
        // TIME_WAIT entries carry no control block, so they are skipped.
        tcpcb* tp = (inp->inp_vflag & INP_TIMEWAIT) ? nullptr : intotcpcb(inp);
        if (tp) {
            tcp_reass_flush(tp);
            tcp_clean_sackreport(tp);
        }
        INP_UNLOCK(inp);
    }
    INP_INFO_WUNLOCK(&tcbinfo);
}

void tcp_canceltimers(tcpcb* tp)
{
    callout_stop(&tp->tt_2msl);
    callout_stop(&tp->tt_persist);
    callout_stop(&tp->tt_keep);
    callout_stop(&tp->tt_rexmt);
    callout_stop(&tp->tt_probe);
}

inpcb* tcp_quench(inpcb* inp, int)
{
    // The congestion window falls to one segment.
    if (tcpcb* tp = intotcpcb(inp))
        tp->snd_cwnd = tp->t_maxseg;
    return inp;
}

uint32_t tcp_ts_now()
{
    // Timestamps follow the tick counter offset by one, so a value taken at tick 0 is 1.
    return static_cast<uint32_t>(ticks.load()) + 1u;
}

uint16_t in_pseudo(uint32_t a, uint32_t b, uint32_t c)
{
    // Sums three 32-bit words and folds the carries back into 16 bits, with no complement, so the
    // result only seeds th_sum. Example: a sum of 0x200010003 folds to 0x0003 + 0x0001 + 0x0002 =
    // 6. Three folds are needed: the first leaves at most 18 bits, the next two absorb the
    // remaining carries.
    uint64_t sum = static_cast<uint64_t>(a) + b + c;
    sum = (sum & 0xFFFF) + (sum >> 16 & 0xFFFF) + (sum >> 32 & 0xFFFF) + (sum >> 48);
    sum = (sum & 0xFFFF) + (sum >> 16);
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(sum);
}

void tcpip_fillheaders(inpcb* inp, ip* iph, tcphdr* th)
{
    *iph = ip{};
    iph->ip_v = IPVERSION;
    iph->ip_hl = IP_HDRLEN / 4;
    iph->ip_tos = inp->inp_ip_tos;
    iph->ip_ttl = inp->inp_ip_ttl;
    iph->ip_p = IPPROTO_TCP;
    iph->ip_src = inp->inp_inc.inc_laddr;
    iph->ip_dst = inp->inp_inc.inc_faddr;
    *th = tcphdr{};
    th->th_sport = inp->inp_inc.inc_lport;
    th->th_dport = inp->inp_inc.inc_fport;
    th->th_off = TCP_HDRLEN / 4;
}

tcptemp* tcpip_maketemplate(inpcb* inp)
{
    auto* t = new (std::nothrow) tcptemp;
    if (t)
        tcpip_fillheaders(inp, &t->tt_ipgen, &t->tt_t);
    return t;
}

void tcp_freetemplate(tcptemp* t)
{
    delete t;
}

int tcp_respond(tcpcb* tp, const ip* ipgen, const tcphdr* thgen, mbuf* m, tcp_seq ack, tcp_seq seq, int flags)
{
    inpcb* inp = tp ? tp->t_inpcb : nullptr;
    long win = 0;
    if (tp && !(flags & TH_RST) && inp->inp_socket) {
        socket* so = inp->inp_socket;
        {
            MtxLocker hold(&so->so_rcv.sb_mtx);
            win = sbspace(&so->so_rcv);
        }
        // The free receive space is clamped to zero and to the largest window the scale can
        // express, then shifted down by rcv_scale for the header.
        win = lmin(lmax(win, 0), static_cast<long>(TCP_MAXWIN << tp->rcv_scale));
    }
    ip iph = *ipgen;
    tcphdr th = *thgen;
    // With no received segment the answer is a fresh buffer built from the given headers
    // unchanged, and flags are forced to a plain ACK. A failed allocation sends nothing and
    // returns 0.
    if (!m) {
        m = m_gethdr(M_DONTWAIT, MT_HEADER);
        if (!m)
            return 0;
        flags = TH_ACK;
    } else {
        // The received segment's first buffer carries the answer; the rest goes.
        m_freem(m->m_next);
        m->m_next = nullptr;
        if (!(m->m_flags & M_PKTHDR)) {
            m_freem(m);
            return 0;
        }
        // Answering the received segment means sending back to where it came from, so the ends
        // swap.
        std::swap(iph.ip_src, iph.ip_dst);
        std::swap(th.th_sport, th.th_dport);
    }
    m->m_data = M_START(m) + max_linkhdr;
    m->m_len = TCPIP_HDRLEN;
    m->m_pkthdr.len = TCPIP_HDRLEN;
    iph.ip_v = IPVERSION;
    iph.ip_hl = IP_HDRLEN / 4;
    iph.ip_len = TCPIP_HDRLEN;
    iph.ip_id = 0;
    // Sent with Don't Fragment when path MTU discovery is on.
    iph.ip_off = path_mtu_discovery ? IP_DF : 0;
    iph.ip_ttl = ip_defttl;
    iph.ip_p = IPPROTO_TCP;
    iph.ip_sum = 0;
    th.th_seq = seq;
    th.th_ack = ack;
    th.th_x2 = 0;
    th.th_off = TCP_HDRLEN / 4;
    th.th_flags = static_cast<uint8_t>(flags);
    // Without a connection win stays 0 and is not shifted.
    th.th_win = static_cast<uint16_t>(tp ? win >> tp->rcv_scale : win);
    th.th_urp = 0;
    // Length and protocol are added in network order; CSUM_TCP with TCP_SUM_FIELD leaves the rest
    // of the checksum to the output path.
    th.th_sum = in_pseudo(iph.ip_src.s_addr, iph.ip_dst.s_addr, htons(TCP_HDRLEN + IPPROTO_TCP));
    ip_write(mtod(m), iph);
    tcp_write_header(mtod(m) + IP_HDRLEN, th);
    m->m_pkthdr.csum_flags = CSUM_TCP;
    m->m_pkthdr.csum_data = TCP_SUM_FIELD;
    // Without a connection the answer leaves through the UDP socket the segment came in
    // on (rcvif, kept from the received chain).
    return ip_output(m, nullptr, nullptr, 0, nullptr, inp);
}

}  // namespace xtcp
