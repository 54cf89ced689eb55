/*
 * Keeps half-open connections of listening sockets and turns a fitting handshake ACK into a
 * connected socket. syncache_add answers each new SYN with a SYN|ACK and files the entry in two
 * lists at once: a hash bucket found by syncache_hash, and the retransmission queue for its send
 * count, whose callout syncache_timer walks. syncache_expand finds the entry, or rebuilds one from
 * a SYN cookie, checks the ACK and hands it to syncache_socket. Every removal goes through
 * syncache_drop so both lists and the counts stay in step. Entries that run out of room mark their
 * listener, and only such a mark lets a cookie be accepted.
 */
#include "xtcp/stack/tcp/tcp_syncache.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "xtcp/stack/buffers/socket.h"
#include "xtcp/stack/ip/kern_services.h"
#include "xtcp/stack/pcb/md5.h"
#include "xtcp/stack/runtime/clock.h"
#include "xtcp/stack/tcp/tcp_seq.h"
#include "xtcp/stack/tcp/tcp_stat.h"
#include "xtcp/stack/tcp/tcp_timer.h"
#include "xtcp/stack/tcp/tcp_var.h"

namespace xtcp {

tcp_syncache_t tcp_syncache;
int tcp_syncookies = 1;
const int tcp_msstab[4] = {0, 536, 1460, 8960};

namespace {

// SYN cookies: our initial sequence number is the peer's XOR a word whose low 7 bits
// carry the secret's slot (5 bits) and the MSS class (2 bits, hidden under the digest),
// and whose other bits are the digest of the connection's four values and the slot's
// secret. The slot follows the clock, one per half second over 16 s; a slot's secret is
// drawn afresh when it comes round again, and a cookie is good for 15 s after its
// secret was drawn, and only within 15 s of the listener's last overflow.
constexpr unsigned kCookieSlotBits = 5;
// With 5 slot bits, 32 slots and 2 class bits: the data mask covers the low 7 bits, the only ones
// a decoded cookie may have set.
constexpr uint32_t kCookieSlotMask = (1u << kCookieSlotBits) - 1;
constexpr uint32_t kCookieDataMask = (3u << kCookieSlotBits) | kCookieSlotMask;
// A new slot begins every half tick second, and 32 slots cover 16 s.
constexpr int kCookieSlotTicks = hz / 2;
constexpr int kCookieLifetime = 15 * hz;

struct cookie_secret {
    uint32_t ts_secbits[4];
    int ts_made;   // tick at which the words were drawn
    bool ts_valid;
};
cookie_secret tcp_secret[kCookieSlotMask + 1];

// Slot is the number of SYN|ACKs already resent; the delay is 3 s scaled by tcp_backoff for that
// count.
int syncache_timeout(int slot)
{
    return 3 * hz * tcp_backoff[slot];
}

unsigned syncache_hash(const in_conninfo* inc)
{
    const uint32_t f = inc->inc_faddr.s_addr;
    // Foreign address folded with both ports and the random hash_secret, masked to the table size.
    return (f ^ (f >> 16) ^ inc->inc_fport ^ inc->inc_lport ^ tcp_syncache.hash_secret) & tcp_syncache.hashmask;
}

uint8_t window_scale_for(unsigned long space)
{
    uint8_t scale = 0;
    // The smallest shift at which the largest window reaches the space. Example, with TCP_MAXWIN
    // at 65535 and space 131072: 65535 << 1 = 131070 is short, so the scale is 2.
    while (scale < TCP_MAX_WINSHIFT && (static_cast<unsigned long>(TCP_MAXWIN) << scale) < space)
        ++scale;
    return scale;
}

uint16_t receive_window(socket* so)
{
    MtxLocker hold(&so->so_rcv.sb_mtx);
    // A SYN|ACK window is not scaled, so the free space is clamped to 0..TCP_MAXWIN.
    return static_cast<uint16_t>(lmin(lmax(sbspace(&so->so_rcv), 0), static_cast<long>(TCP_MAXWIN)));
}

// The listener's overflow mark, read by the cookie check: ts_recent holds the tick of
// the last overflow, ts_recent_age 1 says that one happened.
void mark_overflow(tcpcb* tp)
{
    tp->ts_recent = static_cast<uint32_t>(ticks.load());
    tp->ts_recent_age = 1;
}

bool overflowed_lately(const tcpcb* tp)
{
    // Ticks since the mark are counted with wrap, so it stays valid over a counter wrap.
    return tp->ts_recent_age == 1 &&
           ticks_since(ticks.load(), static_cast<int>(tp->ts_recent)) <= kCookieLifetime;
}

// Arms the queue's callout for `delay` ticks unless it runs already.
void start_queue(int slot, int delay)
{
    callout* c = &tcp_syncache.tt_timerq[slot];
    // An armed queue keeps its earlier deadline; syncache_timer rearms for each later due entry.
    if (!callout_active(c))
        callout_reset(c, delay, syncache_timer, reinterpret_cast<void*>(static_cast<intptr_t>(slot)));
}

void enqueue(syncache* sc, int slot)
{
    sc->sc_rxtslot = static_cast<uint16_t>(slot);
    // Every entry in a slot gets the same delay, so tail insertion keeps each queue ordered by due
    // time, which the timer's early stop relies on.
    sc->sc_rxttime = static_cast<int>(static_cast<unsigned>(ticks.load()) + static_cast<unsigned>(syncache_timeout(slot)));
    tailq_insert_tail<&syncache::sc_timerq>(tcp_syncache.timerq[slot], sc);
    start_queue(slot, syncache_timeout(slot));
}

// Drops the oldest entry of the highest non-empty queue for room; false when all are empty.
bool drop_oldest()
{
    // Highest slot first: entries whose SYN|ACK was resent most go before fresher ones, and the
    // owner gets an overflow mark so cookies work for it.
    for (int slot = SYNCACHE_MAXREXMTS; slot >= 0; --slot) {
        if (syncache* sc = tcp_syncache.timerq[slot].tqh_first) {
            mark_overflow(sc->sc_tp);
            ++tcpstat.tcps_sc_cacheoverflow;
            syncache_drop(sc, nullptr);
            return true;
        }
    }
    return false;
}

// The first four digest bytes over the two addresses, the secret and the two ports, as stored in
// the entry.
uint32_t cookie_digest(const in_conninfo* inc, const uint32_t secret[4])
{
    MD5Context context;
    MD5Init(&context);
    MD5Update(&context, &inc->inc_laddr.s_addr, 4);
    MD5Update(&context, &inc->inc_faddr.s_addr, 4);
    MD5Update(&context, secret, 16);
    MD5Update(&context, &inc->inc_lport, 2);
    MD5Update(&context, &inc->inc_fport, 2);
    unsigned char digest[16];
    MD5Final(digest, &context);
    uint32_t word;
    std::memcpy(&word, digest, sizeof(word));
    return word;
}

tcp_seq syncookie_generate(const syncache* sc)
{
    const int now = ticks.load();
    // Example: at tick 10 * hz, 10 * hz / (hz / 2) = 20, so slot 20. A slot whose secret is unset
    // or older than the lifetime gets new random words first.
    const uint32_t slot = (static_cast<unsigned>(now) / kCookieSlotTicks) & kCookieSlotMask;
    cookie_secret& secret = tcp_secret[slot];
    if (!secret.ts_valid || ticks_since(now, secret.ts_made) > kCookieLifetime) {
        arc4rand(secret.ts_secbits, sizeof(secret.ts_secbits));
        secret.ts_made = now;
        secret.ts_valid = true;
    }
    uint32_t mssClass = 0;
    // The largest class whose table MSS the peer's MSS reaches. Example: 1400 gives class 1, 9000
    // class 3; a missing MSS (0) or one below 536 gives 0.
    for (uint32_t i = 3; i >= 1; --i) {
        if (tcp_msstab[i] <= sc->sc_peer_mss) {
            mssClass = i;
            break;
        }
    }
    // The slot bits stay in the clear; the class bits and all higher bits are covered by the
    // digest, whose low 5 bits are masked off.
    const uint32_t data = (slot | mssClass << kCookieSlotBits) ^ (cookie_digest(&sc->sc_inc, secret.ts_secbits) & ~kCookieSlotMask);
    ++tcpstat.tcps_sc_sendcookie;
    return sc->sc_irs ^ data;
}

// A temporary entry rebuilt from a valid cookie in the ACK, or null.
syncache* syncookie_lookup(const in_conninfo* inc, const tcphdr* th, socket* so)
{
    tcpcb* tp = intotcpcb(so->so_pcb);
    // The ACK's sequence is the peer's initial one plus one and its acknowledgement ours plus one,
    // so the XOR gives back the data word of syncookie_generate.
    uint32_t data = (th->th_ack - 1) ^ (th->th_seq - 1);
    const cookie_secret& secret = tcp_secret[data & kCookieSlotMask];
    // The slot's secret must be live and young, and the listener must have overflowed within the
    // lifetime; otherwise no cookie is taken.
    if (!secret.ts_valid || ticks_since(ticks.load(), secret.ts_made) > kCookieLifetime || !overflowed_lately(tp))
        return nullptr;
    data ^= cookie_digest(inc, secret.ts_secbits) & ~kCookieSlotMask;
    // Removing the digest leaves only slot and class bits on a true cookie; anything set above bit
    // 6 rejects it.
    if (data & ~kCookieDataMask)
        return nullptr;
    // This entry sits in no bucket or queue; syncache_expand frees it itself.
    auto* sc = new (std::nothrow) syncache{};
    if (!sc)
        return nullptr;
    sc->sc_inc = *inc;
    sc->sc_inc.inc_udpfd = tp->t_inpcb->inp_inc.inc_udpfd;
    sc->sc_tp = tp;
    sc->sc_inp_gencnt = tp->t_inpcb->inp_gencnt;
    sc->sc_irs = th->th_seq - 1;
    sc->sc_iss = th->th_ack - 1;
    sc->sc_wnd = receive_window(so);
    // Class 0 gives an MSS of 0, as when the peer sent none.
    sc->sc_peer_mss = static_cast<uint16_t>(tcp_msstab[data >> kCookieSlotBits & 3]);
    ++tcpstat.tcps_sc_recvcookie;
    return sc;
}

// The SYN|ACK's options, in order: MSS, window scale, timestamp, CC, SACK permitted.
int write_options(const syncache* sc, uint8_t* o, unsigned mss)
{
    if (sc->sc_flags & SCF_NOOPT)
        return 0;
    int n = 0;
    // NOP padding keeps each later option 4-byte aligned; all five take 4 + 4 + 12 + 16 + 4 = 40
    // bytes.
    o[n++] = TCPOPT_MAXSEG;
    o[n++] = TCPOLEN_MAXSEG;
    put_be16(o + n, static_cast<uint16_t>(mss));
    n += 2;
    if (sc->sc_flags & SCF_WINSCALE) {
        o[n++] = TCPOPT_NOP;
        o[n++] = TCPOPT_WINDOW;
        o[n++] = TCPOLEN_WINDOW;
        o[n++] = sc->sc_request_r_scale;
    }
    if (sc->sc_flags & SCF_TIMESTAMP) {
        o[n++] = TCPOPT_NOP;
        o[n++] = TCPOPT_NOP;
        o[n++] = TCPOPT_TIMESTAMP;
        o[n++] = TCPOLEN_TIMESTAMP;
        put_be32(o + n, tcp_ts_now());
        put_be32(o + n + 4, sc->sc_tsrecent);
        n += 8;
    }
    if (sc->sc_flags & SCF_CC) {
        const uint8_t kinds[2] = {TCPOPT_CC, TCPOPT_CCECHO};
        const uint32_t values[2] = {sc->sc_cc_send, sc->sc_cc_recv};
        for (int i = 0; i < 2; ++i) {
            o[n++] = TCPOPT_NOP;
            o[n++] = TCPOPT_NOP;
            o[n++] = kinds[i];
            o[n++] = TCPOLEN_CC;
            put_be32(o + n, values[i]);
            n += 4;
        }
    }
    if (sc->sc_flags & SCF_SACK) {
        o[n++] = TCPOPT_NOP;
        o[n++] = TCPOPT_NOP;
        o[n++] = TCPOPT_SACK_PERMITTED;
        o[n++] = TCPOLEN_SACK_PERMITTED;
    }
    return n;
}

}  // namespace

bool syncache_init()
{
    tcp_syncache.hashsize = SYNCACHE_HASHSIZE;
    tcp_syncache.hashmask = SYNCACHE_HASHSIZE - 1;
    tcp_syncache.bucket_limit = SYNCACHE_BUCKETLIMIT;
    // One less than all buckets full, so the cache-wide check in syncache_add can fire before
    // every bucket reaches its limit.
    tcp_syncache.cache_limit = SYNCACHE_HASHSIZE * SYNCACHE_BUCKETLIMIT - 1;
    tcp_syncache.rexmt_limit = SYNCACHE_MAXREXMTS;
    tcp_syncache.cache_count = 0;
    tcp_syncache.hash_secret = arc4random();
    tcp_syncache.hashbase = new (std::nothrow) syncache_head[SYNCACHE_HASHSIZE];
    if (!tcp_syncache.hashbase)
        return false;
    for (unsigned i = 0; i < tcp_syncache.hashsize; ++i) {
        tcp_syncache.hashbase[i].sch_bucket.init();
        tcp_syncache.hashbase[i].sch_length = 0;
    }
    for (int slot = 0; slot <= SYNCACHE_MAXREXMTS; ++slot) {
        tcp_syncache.timerq[slot].init();
        callout_init(&tcp_syncache.tt_timerq[slot], 1);
    }
    // Zeroing marks every cookie secret invalid, so the first cookie in a slot draws its words.
    std::memset(tcp_secret, 0, sizeof(tcp_secret));
    return true;
}

void syncache_dealloc()
{
    if (!tcp_syncache.hashbase)
        return;
    for (int slot = 0; slot <= SYNCACHE_MAXREXMTS; ++slot) {
        callout_stop(&tcp_syncache.tt_timerq[slot]);
        // Every entry sits in exactly one retransmission queue, so walking the queues frees them
        // all.
        while (syncache* sc = tcp_syncache.timerq[slot].tqh_first) {
            tailq_remove<&syncache::sc_timerq>(tcp_syncache.timerq[slot], sc);
            syncache_free(sc);
        }
    }
    delete[] tcp_syncache.hashbase;
    tcp_syncache.hashbase = nullptr;
    tcp_syncache.cache_count = 0;
}

syncache* syncache_lookup(const in_conninfo* inc, syncache_head** schp)
{
    // The bucket is handed back even when nothing matches, so callers insert or drop there without
    // hashing again.
    syncache_head* sch = &tcp_syncache.hashbase[syncache_hash(inc)];
    *schp = sch;
    for (syncache* sc = sch->sch_bucket.tqh_first; sc; sc = tailq_next<&syncache::sc_hash>(sc)) {
        if (sc->sc_inc.inc_fport == inc->inc_fport && sc->sc_inc.inc_lport == inc->inc_lport &&
            sc->sc_inc.inc_faddr.s_addr == inc->inc_faddr.s_addr && sc->sc_inc.inc_laddr.s_addr == inc->inc_laddr.s_addr)
            return sc;
    }
    return nullptr;
}

int syncache_add(const in_conninfo* inc, const tcpopt* to, const tcphdr* th, socket** sop, mbuf* m)
{
    socket* so = *sop;
    tcpcb* tp = intotcpcb(so->so_pcb);
    syncache_head* sch;
    // A matching entry means the peer sent its SYN again.
    if (syncache* sc = syncache_lookup(inc, &sch)) {
        // The peer sent its SYN again: answer again from the same entry.
        ++tcpstat.tcps_sc_dupsyn;
        if ((sc->sc_flags & SCF_TIMESTAMP) && (to->to_flags & TOF_TS))
            sc->sc_tsrecent = to->to_tsval;
        sc->sc_tp = tp;
        sc->sc_inp_gencnt = tp->t_inpcb->inp_gencnt;
        // Only a SYN|ACK that left moves the entry to its queue's tail with a new deadline; the
        // slot, and so the retransmission count, stays the same.
        if (syncache_respond(sc, m) == 0) {
            const int slot = sc->sc_rxtslot;
            tailq_remove<&syncache::sc_timerq>(tcp_syncache.timerq[slot], sc);
            sc->sc_rxttime =
                static_cast<int>(static_cast<unsigned>(ticks.load()) + static_cast<unsigned>(syncache_timeout(slot)));
            tailq_insert_tail<&syncache::sc_timerq>(tcp_syncache.timerq[slot], sc);
            start_queue(slot, syncache_timeout(slot));
        }
        *sop = nullptr;
        return 1;
    }

    auto* sc = new (std::nothrow) syncache{};
    // On a failed allocation one old entry is dropped and the allocation tried once more.
    if (!sc && drop_oldest())
        sc = new (std::nothrow) syncache{};
    if (!sc) {
        ++tcpstat.tcps_sc_zonefail;
        return 0;
    }
    sc->sc_tp = tp;
    sc->sc_inp_gencnt = tp->t_inpcb->inp_gencnt;
    sc->sc_inc = *inc;
    sc->sc_inc.inc_udpfd = tp->t_inpcb->inp_inc.inc_udpfd;
    sc->sc_irs = th->th_seq;
    sc->sc_peer_mss = (to->to_flags & TOF_MSS) ? to->to_mss : 0;
    sc->sc_iss = tcp_syncookies ? syncookie_generate(sc) : arc4random();
    sc->sc_wnd = receive_window(so);
    if (tcp_do_rfc1323) {
        if (to->to_flags & TOF_TS) {
            sc->sc_tsrecent = to->to_tsval;
            sc->sc_flags |= SCF_TIMESTAMP;
        }
        if (to->to_flags & TOF_SCALE) {
            unsigned long hiwat;
            {
                MtxLocker hold(&so->so_rcv.sb_mtx);
                hiwat = so->so_rcv.sb_hiwat;
            }
            sc->sc_requested_s_scale = to->to_requested_s_scale;
            sc->sc_request_r_scale = window_scale_for(hiwat);
            sc->sc_flags |= SCF_WINSCALE;
        }
    }
    // Without options nothing was offered, SACK included.
    if (tp->t_flags & TF_NOOPT)
        sc->sc_flags = SCF_NOOPT;
    else if (to->to_flags & TOF_SACK)
        sc->sc_flags |= SCF_SACK;

    // syncache_respond frees m whether or not it succeeds; a failed answer leaves the entry never
    // filed.
    if (syncache_respond(sc, m) != 0) {
        syncache_free(sc);
        *sop = nullptr;
        return 1;
    }
    ++tcpstat.tcps_sndacks;
    ++tcpstat.tcps_sndtotal;

    // A full bucket loses its oldest entry, the head; otherwise a full cache loses the oldest of
    // the highest queue. The new entry is not yet filed, so it cannot be the one dropped.
    if (sch->sch_length >= tcp_syncache.bucket_limit) {
        syncache* oldest = sch->sch_bucket.tqh_first;
        mark_overflow(oldest->sc_tp);
        ++tcpstat.tcps_sc_bucketoverflow;
        syncache_drop(oldest, sch);
    } else if (tcp_syncache.cache_count >= tcp_syncache.cache_limit) {
        drop_oldest();
    }
    enqueue(sc, 0);
    tailq_insert_tail<&syncache::sc_hash>(sch->sch_bucket, sc);
    ++sch->sch_length;
    ++tcp_syncache.cache_count;
    ++tcpstat.tcps_sc_added;
    *sop = nullptr;
    return 1;
}

int syncache_respond(syncache* sc, mbuf* m)
{
    // The MSS option field is 16 bits, hence the clamp.
    const unsigned mss = static_cast<unsigned>(imin(tcp_mssopt(&sc->sc_inc), static_cast<int>(TCP_MAXWIN)));
    uint8_t options[TCP_MAXOLEN];
    const int optlen = write_options(sc, options, mss);
    m_freem(m);
    m = m_gethdr(M_DONTWAIT, MT_HEADER);
    if (!m)
        return XTCP_ENOBUFS;
    const int tlen = TCPIP_HDRLEN + optlen;
    m->m_data = M_START(m) + max_linkhdr;
    m->m_len = tlen;
    m->m_pkthdr.len = tlen;
    m->m_pkthdr.rcvif = nullptr;

    inpcb* inp = sc->sc_tp->t_inpcb;
    ip iph{};
    iph.ip_v = IPVERSION;
    iph.ip_hl = IP_HDRLEN / 4;
    iph.ip_tos = inp->inp_ip_tos;
    iph.ip_len = static_cast<uint16_t>(tlen);
    // After an unreachable report the SYN|ACK goes without Don't Fragment, so a smaller path can
    // still carry it.
    iph.ip_off = (path_mtu_discovery && !(sc->sc_flags & SCF_UNREACH)) ? IP_DF : 0;
    iph.ip_ttl = inp->inp_ip_ttl;
    iph.ip_p = IPPROTO_TCP;
    iph.ip_src = sc->sc_inc.inc_laddr;
    iph.ip_dst = sc->sc_inc.inc_faddr;
    tcphdr th{};
    th.th_sport = sc->sc_inc.inc_lport;
    th.th_dport = sc->sc_inc.inc_fport;
    th.th_seq = sc->sc_iss;
    th.th_ack = sc->sc_irs + 1;
    // Header length in 32-bit words; options come padded to a multiple of four.
    th.th_off = static_cast<uint8_t>((TCP_HDRLEN + optlen) >> 2);
    th.th_flags = TH_SYN | TH_ACK;
    th.th_win = sc->sc_wnd;
    // The pseudo-header length is the TCP part only: total minus the IP header.
    th.th_sum = in_pseudo(iph.ip_src.s_addr, iph.ip_dst.s_addr,
                          htons(static_cast<uint16_t>(tlen - IP_HDRLEN + IPPROTO_TCP)));
    uint8_t* p = mtod(m);
    ip_write(p, iph);
    tcp_write_header(p + IP_HDRLEN, th);
    std::memcpy(p + TCPIP_HDRLEN, options, static_cast<size_t>(optlen));
    m->m_pkthdr.csum_flags = CSUM_TCP;
    m->m_pkthdr.csum_data = TCP_SUM_FIELD;
    INP_LOCK(inp);
    const int error = ip_output(m, sc->sc_ipopts, nullptr, 0, nullptr, inp);
    INP_UNLOCK(inp);
    return error;
}

void syncache_timer(void* argument)
{
    const int slot = static_cast<int>(reinterpret_cast<intptr_t>(argument));
    INP_INFO_WLOCK(&tcbinfo);
    callout* c = &tcp_syncache.tt_timerq[slot];
    // A callout rearmed or stopped after it fired leaves nothing to do here.
    if (callout_pending(c) || !callout_active(c)) {
        INP_INFO_WUNLOCK(&tcbinfo);
        return;
    }
    callout_deactivate(c);
    syncache* next = tcp_syncache.timerq[slot].tqh_first;
    // Queue order lets the walk stop at the first entry not yet due. next is saved first, as the
    // current entry leaves this queue.
    while (next && ticks_since(ticks.load(), next->sc_rxttime) >= 0) {
        syncache* sc = next;
        next = tailq_next<&syncache::sc_timerq>(sc);
        const inpcb* inp = sc->sc_tp->t_inpcb;
        // An entry is dropped at the last slot, beyond rexmt_limit, or when its listener is gone
        // or its control block reused (generation count changed).
        if (slot == SYNCACHE_MAXREXMTS || slot >= static_cast<int>(tcp_syncache.rexmt_limit) || !inp ||
            inp->inp_gencnt != sc->sc_inp_gencnt) {
            ++tcpstat.tcps_sc_stale;
            syncache_drop(sc, nullptr);
            continue;
        }
        syncache_respond(sc, nullptr);
        ++tcpstat.tcps_sc_retransmitted;
        tailq_remove<&syncache::sc_timerq>(tcp_syncache.timerq[slot], sc);
        // A resent entry moves to the queue for one more retransmission, with that queue's longer
        // delay.
        enqueue(sc, slot + 1);
    }
    if (next)
        callout_reset(c, ticks_since(next->sc_rxttime, ticks.load()), syncache_timer, argument);
    INP_INFO_WUNLOCK(&tcbinfo);
}

void syncache_drop(syncache* sc, syncache_head* sch)
{
    if (!sch)
        sch = &tcp_syncache.hashbase[syncache_hash(&sc->sc_inc)];
    tailq_remove<&syncache::sc_hash>(sch->sch_bucket, sc);
    --sch->sch_length;
    --tcp_syncache.cache_count;
    const int slot = sc->sc_rxtslot;
    tailq_remove<&syncache::sc_timerq>(tcp_syncache.timerq[slot], sc);
    // An empty queue has nothing for its timer to do.
    if (tcp_syncache.timerq[slot].empty())
        callout_stop(&tcp_syncache.tt_timerq[slot]);
    syncache_free(sc);
}

void syncache_free(syncache* sc)
{
    m_freem(sc->sc_ipopts);
    delete sc;
}

void syncache_purge(const tcpcb* tp)
{
    if (!tcp_syncache.hashbase)
        return;
    for (tailq_head<syncache>& queue : tcp_syncache.timerq) {
        syncache* next = queue.tqh_first;
        while (next) {
            syncache* sc = next;
            next = tailq_next<&syncache::sc_timerq>(sc);
            if (sc->sc_tp == tp)
                syncache_drop(sc, nullptr);
        }
    }
}

int syncache_expand(const in_conninfo* inc, const tcphdr* th, socket** sop, mbuf* m)
{
    syncache_head* sch;
    syncache* sc = syncache_lookup(inc, &sch);
    bool temporary = false;
    if (!sc) {
        // Without a cached entry, a cookie may rebuild a temporary one; failing both, 0 says the
        // ACK is not the cache's.
        if (!tcp_syncookies || !(sc = syncookie_lookup(inc, th, *sop)))
            return 0;
        temporary = true;
    }
    // The ACK must acknowledge exactly our SYN: iss + 1.
    if (th->th_ack != sc->sc_iss + 1) {
        if (temporary)
            syncache_free(sc);
        return 0;
    }
    socket* so = syncache_socket(sc, *sop, m);
    if (!so) {
        m_freem(m);
        ++tcpstat.tcps_sc_aborted;
    } else {
        ++tcpstat.tcps_sc_completed;
    }
    // A cached entry is dropped whether or not a socket was made; 1 is returned in both cases,
    // with a null socket on failure.
    if (temporary)
        syncache_free(sc);
    else
        syncache_drop(sc, sch);
    // One listening socket serves one connection: other half-open ones go.
    if (so)
        syncache_purge(intotcpcb(so->so_pcb));
    *sop = so;
    return 1;
}

socket* syncache_socket(syncache* sc, socket* lso, mbuf*)
{
    // The listening socket itself becomes the connection, with its control block reused.
    socket* so = lso;
    {
        MtxLocker hold(&so->so_rcv.sb_mtx);
        so->so_acceptinplace = 0;
    }
    soisconnected(so);

    inpcb* inp = so->so_pcb;
    tcpcb* tp = intotcpcb(inp);
    INP_LOCK(inp);
    if (inp->inp_inc.inc_laddr.s_addr == INADDR_ANY)
        inp->inp_inc.inc_laddr = sc->sc_inc.inc_laddr;
    if (inp->inp_inc.inc_faddr.s_addr == INADDR_ANY) {
        // Bound without a foreign end: the peer's becomes it.
        inp->inp_inc.inc_faddr = sc->sc_inc.inc_faddr;
        inp->inp_inc.inc_fport = sc->sc_inc.inc_fport;
        in_pcbrehash(inp);
    }
    sockaddr_in foreign{};
    foreign.sin_family = AF_INET;
    foreign.sin_addr = sc->sc_inc.inc_faddr;
    foreign.sin_port = sc->sc_inc.inc_fport;
    in_pcbconnect(inp, &foreign, nullptr);

    tp->t_state = TCPS_SYN_RECEIVED;
    tp->iss = sc->sc_iss;
    tp->irs = sc->sc_irs;
    // All send points start at our initial sequence and receiving starts one past the peer's.
    // Example: iss 1000, irs 5000 give snd_una 1000, rcv_nxt 5001 and rcv_adv 5001 plus the
    // window.
    tp->snd_una = tp->snd_nxt = tp->snd_max = tp->snd_up = tp->snd_recover = tp->iss;
    tp->t_bw_rtseq = tp->iss;
    tp->rcv_nxt = tp->irs + 1;
    tp->snd_wl1 = tp->irs;
    tp->rcv_up = tp->irs + 1;
    tp->rcv_wnd = sc->sc_wnd;
    tp->rcv_adv = tp->rcv_nxt + sc->sc_wnd;

    // Only the push and delay settings survive from the listener.
    tp->t_flags &= TF_NOPUSH | TF_NODELAY;
    // Clearing these also clears the overflow mark the listener kept there.
    tp->ts_recent = 0;
    tp->ts_recent_age = 0;
    if (sc->sc_flags & SCF_NOOPT)
        tp->t_flags |= TF_NOOPT;
    if (sc->sc_flags & SCF_WINSCALE) {
        tp->t_flags |= TF_REQ_SCALE | TF_RCVD_SCALE;
        tp->requested_s_scale = sc->sc_requested_s_scale;
        tp->request_r_scale = sc->sc_request_r_scale;
        tp->snd_scale = sc->sc_requested_s_scale;
        tp->rcv_scale = sc->sc_request_r_scale;
    }
    if (sc->sc_flags & SCF_TIMESTAMP) {
        tp->t_flags |= TF_REQ_TSTMP | TF_RCVD_TSTMP;
        tp->ts_recent = sc->sc_tsrecent;
        tp->ts_recent_age = ticks.load();
    }
    if (sc->sc_flags & SCF_CC) {
        tp->t_flags |= TF_REQ_CC | TF_RCVD_CC;
        tp->cc_send = sc->sc_cc_send;
        tp->cc_recv = sc->sc_cc_recv;
    }
    // SACK only when the peer permitted it.
    if (sc->sc_flags & SCF_SACK) {
        tp->sack_enable = 1;
        tp->t_flags |= TF_SACK_PERMIT;
    } else {
        tp->sack_enable = 0;
    }
    tcp_mss(tp, sc->sc_peer_mss);
    // A SYN|ACK that had to be resent starts the connection at one segment of window.
    if (sc->sc_rxtslot)
        tp->snd_cwnd = tp->t_maxseg;
    // The keep timer bounds how long the handshake may stay unfinished.
    callout_reset(&tp->tt_keep, tcp_keepinit, tcp_timer_keep, tp);
    INP_UNLOCK(inp);
    ++tcpstat.tcps_accepts;
    return so;
}

void syncache_chkrst(const in_conninfo* inc, const tcphdr* th)
{
    syncache_head* sch;
    syncache* sc = syncache_lookup(inc, &sch);
    // A reset counts only when its sequence lies between irs and irs plus our window.
    if (sc && SEQ_GEQ(th->th_seq, sc->sc_irs) && SEQ_LEQ(th->th_seq, sc->sc_irs + sc->sc_wnd)) {
        syncache_drop(sc, sch);
        ++tcpstat.tcps_sc_reset;
    }
}

void syncache_badack(const in_conninfo* inc)
{
    syncache_head* sch;
    if (syncache* sc = syncache_lookup(inc, &sch)) {
        syncache_drop(sc, sch);
        ++tcpstat.tcps_sc_badack;
    }
}

void syncache_unreach(const in_conninfo* inc, const tcphdr* th)
{
    syncache_head* sch;
    syncache* sc = syncache_lookup(inc, &sch);
    // The embedded header's sequence comes in network order and must be our SYN|ACK's.
    if (!sc || sc->sc_iss != ntohl(th->th_seq))
        return;
    // The first report only marks the entry; a later one after at least three SYN|ACK
    // retransmissions drops it.
    if ((sc->sc_flags & SCF_UNREACH) && sc->sc_rxtslot >= 3) {
        syncache_drop(sc, sch);
        ++tcpstat.tcps_sc_unreach;
        return;
    }
    sc->sc_flags |= SCF_UNREACH;
}

unsigned syncache_count()
{
    // The count is read under the connection table's mutex.
    MtxLocker hold(&tcbinfo.ipi_mtx);
    return tcp_syncache.cache_count;
}

}  // namespace xtcp
