// Limits of the reassembly queues of out-of-order segments (the queues themselves are
// TCP input's): at most tcp_reass_maxqlen segments per connection, and fewer than
// tcp_reass_maxseg in all. Counted under the TCP layer's global mutex.
#pragma once

namespace xtcp {

extern int tcp_reass_maxseg;    // 228 after tcp_reass_init
extern int tcp_reass_qsize;     // segments queued in all
extern int tcp_reass_maxqlen;   // 48
extern int tcp_reass_overflows;

void tcp_reass_init();

}  // namespace xtcp
