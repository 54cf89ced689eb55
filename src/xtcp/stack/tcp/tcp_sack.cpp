// Selective acknowledgement in both directions: the receiver's report of the
// out-of-order blocks it holds (sent in the SACK option of its ACKs), and the sender's
// scoreboard of holes built from the peer's options, from which fast recovery
// retransmits before sending new data.
#include <atomic>
#include <new>

#include "xtcp/stack/ip/kern_services.h"
#include "xtcp/stack/runtime/xtcp_debug.h"
#include "xtcp/stack/tcp/tcp_input_internal.h"
#include "xtcp/stack/tcp/tcp_sack.h"
#include "xtcp/stack/tcp/tcp_var.h"

namespace xtcp {

int tcp_sack_maxholes = 128;
int tcp_sack_globalmaxholes = 65536;
std::atomic<int> tcp_sack_globalholes{0};

namespace {

// A hole record, or null at either cap or without memory: a peer cannot make the
// scoreboard grow without bound.
sackhole* sackhole_alloc(tcpcb* tp, tcp_seq start, tcp_seq end)
{
    if (tp->snd_numholes >= tcp_sack_maxholes || tcp_sack_globalholes.load() >= tcp_sack_globalmaxholes)
        return nullptr;
    auto* hole = new (std::nothrow) sackhole{start, end, start, nullptr, start};
    if (hole) {
        ++tcp_sack_globalholes;
        ++tp->snd_numholes;
    }
    return hole;
}

void sackhole_free(tcpcb* tp, sackhole* hole)
{
    delete hole;
    --tcp_sack_globalholes;
    --tp->snd_numholes;
}

}  // namespace

void tcp_clean_sackreport(tcpcb* tp)
{
    tp->rcv_numsacks = 0;
    for (sackblk& b : tp->sackblks)
        b = sackblk{};
}

void tcp_update_sack_list(tcpcb* tp)
{
    // The blocks rcv_nxt has passed, and empty ones, leave the report.
    sackblk kept[MAX_SACK_BLKS];
    int count = 0;
    const int old = imin(imax(tp->rcv_numsacks, 0), MAX_SACK_BLKS);
    for (int i = 0; i < old; ++i) {
        sackblk& b = tp->sackblks[i];
        if ((b.start == 0 && b.end == 0) || SEQ_LEQ(b.end, tp->rcv_nxt)) {
            b = sackblk{};
            continue;
        }
        kept[count++] = b;
    }
    if (count == 0) {
        tcp_clean_sackreport(tp);
        if (SEQ_LT(tp->rcv_nxt, tp->rcv_laststart)) {
            tp->sackblks[0] = {tp->rcv_laststart, tp->rcv_lastend};
            tp->rcv_numsacks = 1;
        }
        return;
    }
    tcp_clean_sackreport(tp);
    for (int i = 0; i < count; ++i)
        tp->sackblks[i] = kept[i];
    tp->rcv_numsacks = count;
    if (SEQ_GEQ(tp->rcv_nxt, tp->rcv_lastend))
        return;  // the last segment went in order: the report stands

    // The newest data comes first (RFC 2018); blocks it touches merge into it.
    sackblk first{tp->rcv_laststart, tp->rcv_lastend};
    bool merged = false;
    for (int i = 0; i < count; ++i) {
        sackblk& b = tp->sackblks[i];
        if (SEQ_LT(b.end, first.start) || SEQ_GT(b.start, first.end))
            continue;
        if (b.start != first.start || b.end != first.end) {
            first.start = SEQ_MIN(first.start, b.start);
            first.end = SEQ_MAX(first.end, b.end);
        }
        b = sackblk{};
        merged = true;
    }
    if (merged) {
        int n = 0;
        sackblk rest[MAX_SACK_BLKS];
        for (int i = 0; i < count; ++i) {
            if (tp->sackblks[i].start != 0 || tp->sackblks[i].end != 0)
                rest[n++] = tp->sackblks[i];
        }
        tcp_clean_sackreport(tp);
        for (int i = 0; i < n && i + 1 < MAX_SACK_BLKS; ++i)
            tp->sackblks[i + 1] = rest[i];
        tp->rcv_numsacks = imin(1 + n, MAX_SACK_BLKS);
    } else {
        // Everything moves one place back; the oldest of a full report falls off.
        for (int i = MAX_SACK_BLKS - 1; i > 0; --i)
            tp->sackblks[i] = tp->sackblks[i - 1];
        tp->rcv_numsacks = imin(count + 1, MAX_SACK_BLKS);
    }
    tp->sackblks[0] = first;
}

int tcp_sack_option(tcpcb* tp, const tcphdr* th, const uint8_t* cp, int optlen)
{
    if (!tp->sack_enable)
        return 1;
    if (optlen <= 2 || (optlen - 2) % TCPOLEN_SACK != 0)
        return 1;
    const tcp_seq ack = th->th_ack;
    if (SEQ_LT(ack, tp->snd_una) || SEQ_GT(ack, tp->snd_max))
        return 1;
    if (tp->snd_numholes < 0)
        tp->snd_numholes = 0;
    if (tp->t_maxseg == 0)
        panic("tcp_sack_option");
    // A receiver reports only what it received of what was sent, and a duplicate report
    // (RFC 2883) reaches back at most a window: a block beyond either is forged, and so
    // is the whole segment.
    const tcp_seq oldest = tp->snd_una - static_cast<tcp_seq>(ulmax(tp->max_sndwnd, tp->snd_wnd));
    for (const uint8_t* p = cp + 2; p + TCPOLEN_SACK <= cp + optlen; p += TCPOLEN_SACK) {
        const tcp_seq start = get_be32(p);
        const tcp_seq end = get_be32(p + 4);
        if (SEQ_LEQ(end, start) || SEQ_GT(end, tp->snd_max) || SEQ_LT(start, oldest))
            return 2;
    }

    for (const uint8_t* p = cp + 2; p + TCPOLEN_SACK <= cp + optlen; p += TCPOLEN_SACK) {
        const tcp_seq start = get_be32(p);
        const tcp_seq end = get_be32(p + 4);
        if (SEQ_LEQ(end, tp->snd_una) || (SEQ_GT(ack, tp->snd_una) && SEQ_LT(start, ack)))
            continue;  // old, or a duplicate report

        if (!tp->snd_holes) {
            // The first block: everything between the acknowledgement and it is missing.
            sackhole* hole = sackhole_alloc(tp, ack, start);
            if (!hole)
                continue;
            tp->snd_holes = hole;
            tp->rcv_lastsack = end;
            tp->sack_newinfo = true;
            continue;
        }

        sackhole* cur = tp->snd_holes;
        sackhole* prev = nullptr;
        while (cur) {
            if (SEQ_LEQ(end, cur->start))
                break;  // the block lies before this hole: nothing later is touched
            if (SEQ_GEQ(start, cur->end)) {
                prev = cur;
                cur = cur->next;
                continue;
            }
            // Past the two tests above the block overlaps this hole.
            tp->sack_newinfo = true;
            if (SEQ_LEQ(start, cur->start)) {
                if (SEQ_GEQ(end, cur->end)) {
                    // Covers the whole hole.
                    sackhole* next = cur->next;
                    if (prev)
                        prev->next = next;
                    else
                        tp->snd_holes = next;
                    sackhole_free(tp, cur);
                    cur = next;
                    continue;
                }
                cur->start = end;  // covers the hole's front
                cur->rxmit = SEQ_MAX(cur->rxmit, cur->start);
                prev = cur;
                cur = cur->next;
                continue;
            }
            if (SEQ_GEQ(end, cur->end)) {
                cur->end = start;  // covers the hole's tail
                cur->rxmit = SEQ_MIN(cur->rxmit, cur->end);
                prev = cur;
                cur = cur->next;
                continue;
            }
            // Strictly inside: the hole splits in two.
            sackhole* after = sackhole_alloc(tp, end, cur->end);
            if (!after)
                break;
            after->rxmit = SEQ_MAX(cur->rxmit, end);
            after->rxmit_max = cur->rxmit_max;
            after->next = cur->next;
            cur->end = start;
            cur->rxmit = SEQ_MIN(cur->rxmit, start);
            cur->next = after;
            prev = after;
            cur = after->next;
        }
        if (SEQ_LT(tp->rcv_lastsack, start)) {
            // Beyond everything reported so far: a new hole at the end.
            sackhole* hole = sackhole_alloc(tp, tp->rcv_lastsack, start);
            if (!hole)
                continue;
            sackhole* last = tp->snd_holes;
            if (!last) {
                tp->snd_holes = hole;
            } else {
                while (last->next)
                    last = last->next;
                last->next = hole;
            }
            tp->rcv_lastsack = end;
            tp->sack_newinfo = true;
        } else if (SEQ_LT(tp->rcv_lastsack, end)) {
            tp->rcv_lastsack = end;
            tp->sack_newinfo = true;
        }
    }
    if (tp->sack_newinfo && IN_FASTRECOVERY(tp)) {
        // A retransmission is lost when data sent well after it was reported received
        // while the hole stays open: the range is retransmitted again rather than left
        // to the retransmit timer.
        const tcp_seq margin = static_cast<tcp_seq>(tcprexmtthresh - 1) * static_cast<tcp_seq>(tp->t_maxseg);
        for (sackhole* p = tp->snd_holes; p; p = p->next) {
            if (SEQ_GT(p->rxmit, p->start) && SEQ_GT(tp->rcv_lastsack, p->rxmit_max + margin))
                p->rxmit = p->start;
        }
    }
    return 0;
}

void tcp_del_sackholes(tcpcb* tp, const tcphdr* th)
{
    if (!tp->sack_enable || tp->t_state == TCPS_LISTEN)
        return;
    const tcp_seq lastack = SEQ_MAX(th->th_ack, tp->snd_una);
    sackhole* cur = tp->snd_holes;
    while (cur && SEQ_LEQ(cur->end, lastack)) {
        sackhole* next = cur->next;
        sackhole_free(tp, cur);
        cur = next;
    }
    if (cur && SEQ_LT(cur->start, lastack)) {
        cur->start = lastack;
        cur->rxmit = SEQ_MAX(cur->rxmit, lastack);
    }
    tp->snd_holes = cur;
}

void tcp_free_sackholes(tcpcb* tp)
{
    sackhole* p = tp->snd_holes;
    while (p) {
        sackhole* next = p->next;
        sackhole_free(tp, p);
        p = next;
    }
    tp->snd_holes = nullptr;
    // The count follows the list, so the per-connection cap holds for the next recovery.
    tp->snd_numholes = 0;
}

sackhole* tcp_sack_output(tcpcb* tp, int* sack_bytes_rexmt)
{
    *sack_bytes_rexmt = 0;
    if (!tp->sack_enable)
        return nullptr;
    for (sackhole* p = tp->snd_holes; p; p = p->next) {
        if (SEQ_LT(p->rxmit, p->end)) {
            if (SEQ_LT(p->rxmit, tp->snd_una))
                continue;  // an older hole below snd_una
            *sack_bytes_rexmt += static_cast<int>(p->rxmit - p->start);
            return p;
        }
        *sack_bytes_rexmt += static_cast<int>(p->rxmit - p->start);
    }
    return nullptr;
}

bool tcp_sack_first_hole_lost(const tcpcb* tp)
{
    const sackhole* first = tp->snd_holes;
    if (!tp->sack_enable || !first || first->start != tp->snd_una)
        return false;
    // A probe went out two round trips after the hole's data: once it is reported, the
    // hole's data is not merely late (RFC 8985).
    if (tp->t_probehigh && SEQ_GEQ(tp->rcv_lastsack, tp->t_probehigh))
        return true;
    long reported = static_cast<long>(tp->rcv_lastsack - first->start);
    for (const sackhole* p = first; p; p = p->next)
        reported -= static_cast<long>(p->end - p->start);
    return reported > static_cast<long>(tcprexmtthresh - 1) * static_cast<long>(tp->t_maxseg);
}

bool tcp_sack_hole_at(tcpcb* tp, tcp_seq ack)
{
    if (tp->snd_holes || !SEQ_LT(ack, tp->snd_recover))
        return false;
    // A hole holds data only: a FIN sent takes the last sequence number, which stays the
    // timer's.
    const tcp_seq dataEnd = (tp->t_flags & TF_SENTFIN) ? tp->snd_max - 1 : tp->snd_max;
    const tcp_seq end = SEQ_MIN(SEQ_MIN(ack + static_cast<tcp_seq>(tp->t_maxseg), tp->snd_recover), dataEnd);
    if (!SEQ_GT(end, ack))
        return false;
    sackhole* hole = sackhole_alloc(tp, ack, end);
    if (!hole)
        return false;
    tp->snd_holes = hole;
    if (SEQ_LT(tp->rcv_lastsack, end))
        tp->rcv_lastsack = end;
    return true;
}

int tcp_sack_forget_retransmissions(tcpcb* tp)
{
    int forgotten = 0;
    for (sackhole* p = tp->snd_holes; p; p = p->next) {
        if (SEQ_GT(p->rxmit, p->start)) {
            p->rxmit = p->start;
            ++forgotten;
        }
    }
    return forgotten;
}

void tcp_sack_partialack(tcpcb* tp, const tcphdr* th)
{
    const unsigned long ocwnd = tp->snd_cwnd;
    callout_stop(&tp->tt_rexmt);
    tp->t_rtttime = 0;
    // Every hole is repaired, yet the acknowledgement stops short of the recovery point:
    // the segment it names was lost too (typically the last of the window, which no later
    // segment could report). It becomes a hole of its own, so that recovery repairs it now
    // rather than the retransmit timer later.
    tcp_sack_hole_at(tp, th->th_ack);
    int sack_bytes_rexmt = 0;
    tcp_sack_output(tp, &sack_bytes_rexmt);
    // Room for one more retransmission from the scoreboard.
    tp->snd_cwnd = (tp->snd_nxt - tp->sack_newdata) + static_cast<unsigned long>(sack_bytes_rexmt) + tp->t_maxseg;
    tp->t_flags |= TF_ACKNOW;
    tcp_output(tp);
    // Partial window deflation; snd_una still holds the old value here.
    const long acked = static_cast<long>(th->th_ack - tp->snd_una);
    const long deflated = static_cast<long>(ocwnd) - (acked - static_cast<long>(tp->t_maxseg));
    tp->snd_cwnd = static_cast<unsigned long>(lmax(deflated, static_cast<long>(tp->t_maxseg)));
}

void tcp_sack_adjust(tcpcb* tp)
{
    sackhole* cur = tp->snd_holes;
    if (!cur || SEQ_GEQ(tp->snd_nxt, tp->rcv_lastsack))
        return;
    while (cur->next) {
        if (SEQ_LT(tp->snd_nxt, cur->end))
            return;
        if (SEQ_GEQ(tp->snd_nxt, cur->next->start)) {
            cur = cur->next;
        } else {
            tp->snd_nxt = cur->next->start;
            return;
        }
    }
    if (SEQ_LT(tp->snd_nxt, cur->end))
        return;
    tp->snd_nxt = tp->rcv_lastsack;
}

}  // namespace xtcp
