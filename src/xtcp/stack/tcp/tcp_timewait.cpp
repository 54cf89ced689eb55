// TIME_WAIT in its simplest form: no record is kept. A connection that reaches it sends
// the ACK it owes and ends at once, so no PCB ever holds a TIME_WAIT record and a late
// segment of the connection is answered like any segment without a connection.
#include "xtcp/stack/tcp/tcp_timewait.h"

#include "xtcp/stack/buffers/mbuf.h"
#include "xtcp/stack/tcp/tcp_var.h"

namespace xtcp {

void tcp_twstart(tcpcb* tp)
{
    if (tp->t_flags & TF_ACKNOW)
        tcp_output(tp);
    tcp_close(tp);
}

int tcp_twcheck(inpcb* inp, tcpopt*, tcphdr*, mbuf* m, int)
{
    INP_UNLOCK(inp);
    INP_INFO_WUNLOCK(&tcbinfo);
    m_freem(m);
    return 0;
}

}  // namespace xtcp
