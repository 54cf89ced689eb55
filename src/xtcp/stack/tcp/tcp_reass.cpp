// Reassembly of out-of-order segments (RFC 793 queueing): segments wait in the
// connection's queue in ascending sequence order, trimmed so that none overlap, until
// the gap before them is filled; then everything in order goes to the receive buffer.
#include <new>

#include "xtcp/stack/buffers/socket.h"
#include "xtcp/stack/tcp/tcp_reass.h"
#include "xtcp/stack/tcp/tcp_stat.h"
#include "xtcp/stack/tcp/tcp_var.h"

namespace xtcp {

namespace {

void free_entry(tcpcb* tp, tseg_qent* q)
{
    list_remove<&tseg_qent::tqe_q>(q);
    m_freem(q->tqe_m);
    delete q;
    --tp->t_segqlen;
    --tcp_reass_qsize;
}

// Appends what lies at rcv_nxt to the receive buffer; the FIN flag of the last segment
// delivered.
int present(tcpcb* tp)
{
    if (!TCPS_HAVEESTABLISHED(tp->t_state))
        return 0;
    tseg_qent* q = tp->t_segq.lh_first;
    if (!q || q->tqe_th.th_seq != tp->rcv_nxt)
        return 0;
    socket* so = tp->t_inpcb->inp_socket;
    int flags = 0;
    mtx_lock(&so->so_rcv.sb_mtx);
    do {
        tp->rcv_nxt += static_cast<tcp_seq>(q->tqe_len);
        flags = q->tqe_th.th_flags & TH_FIN;
        tseg_qent* next = q->tqe_q.le_next;
        list_remove<&tseg_qent::tqe_q>(q);
        if (so->so_rcv.sb_state & SBS_CANTRCVMORE)
            m_freem(q->tqe_m);
        else
            sbappendstream_locked(&so->so_rcv, q->tqe_m);
        delete q;
        --tp->t_segqlen;
        --tcp_reass_qsize;
        q = next;
    } while (q && q->tqe_th.th_seq == tp->rcv_nxt);
    sorwakeup_locked(so);
    return flags;
}

}  // namespace

int tcp_reass(tcpcb* tp, tcphdr* th, int* tlenp, mbuf* m)
{
    if (!th)
        return present(tp);

    // The segment at rcv_nxt always goes in: it is what the queue waits for.
    if (th->th_seq != tp->rcv_nxt &&
        (tcp_reass_qsize + 1 >= tcp_reass_maxseg || tp->t_segqlen >= tcp_reass_maxqlen)) {
        ++tcp_reass_overflows;
        ++tcpstat.tcps_rcvmemdrop;
        m_freem(m);
        *tlenp = 0;
        return 0;
    }
    auto* te = new (std::nothrow) tseg_qent{};
    if (!te) {
        ++tcpstat.tcps_rcvmemdrop;
        m_freem(m);
        *tlenp = 0;
        return 0;
    }

    // The first entry starting after the segment, and the one before it.
    tseg_qent* p = nullptr;
    tseg_qent* q = tp->t_segq.lh_first;
    while (q && !SEQ_GT(q->tqe_th.th_seq, th->th_seq)) {
        p = q;
        q = q->tqe_q.le_next;
    }
    if (p) {
        // The entry before may hold the segment's front, or all of it.
        const int i = static_cast<int>(p->tqe_th.th_seq + static_cast<tcp_seq>(p->tqe_len) - th->th_seq);
        if (i > 0) {
            if (i >= *tlenp) {
                ++tcpstat.tcps_rcvduppack;
                m_freem(m);
                delete te;
                return present(tp);
            }
            m_adj(m, i);
            *tlenp -= i;
            th->th_seq += static_cast<tcp_seq>(i);
        }
    }
    // Later entries the segment overlaps lose their front, or go when covered.
    while (q) {
        const int i = static_cast<int>(th->th_seq + static_cast<tcp_seq>(*tlenp) - q->tqe_th.th_seq);
        if (i <= 0)
            break;
        if (i < q->tqe_len) {
            q->tqe_th.th_seq += static_cast<tcp_seq>(i);
            q->tqe_len -= i;
            m_adj(q->tqe_m, i);
            break;
        }
        tseg_qent* next = q->tqe_q.le_next;
        free_entry(tp, q);
        q = next;
    }

    te->tqe_m = m;
    te->tqe_th = *th;
    te->tqe_len = *tlenp;
    ++tp->t_segqlen;
    ++tcp_reass_qsize;
    if (p)
        list_insert_after<&tseg_qent::tqe_q>(p, te);
    else
        list_insert_head<&tseg_qent::tqe_q>(tp->t_segq, te);
    return present(tp);
}

}  // namespace xtcp
