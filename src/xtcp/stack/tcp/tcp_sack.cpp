// Selective acknowledgement, the sender's reading of its scoreboard of holes (what to
// retransmit next, where snd_nxt may skip to) and the clearing of the scoreboard and of
// the receiver's report.
#include "xtcp/stack/tcp/tcp_var.h"

namespace xtcp {

void tcp_clean_sackreport(tcpcb* tp)
{
    tp->rcv_numsacks = 0;
    for (sackblk& b : tp->sackblks)
        b = sackblk{};
}

void tcp_free_sackholes(tcpcb* tp)
{
    // The count is left as it is: the next SACK option repairs it.
    sackhole* p = tp->snd_holes;
    while (p) {
        sackhole* next = p->next;
        delete p;
        p = next;
    }
    tp->snd_holes = nullptr;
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
