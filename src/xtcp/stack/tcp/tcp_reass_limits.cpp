/*
 * Stores the reassembly queue limits and counters; tcp_reass_init sets the global cap and clears
 * the counts.
 */
#include "xtcp/stack/tcp/tcp_reass.h"

namespace xtcp {

int tcp_reass_maxseg = 0;
int tcp_reass_qsize = 0;
int tcp_reass_maxqlen = 48;
int tcp_reass_overflows = 0;

// Leaves tcp_reass_maxqlen unchanged.
void tcp_reass_init()
{
    tcp_reass_maxseg = 228;
    tcp_reass_qsize = 0;
    tcp_reass_overflows = 0;
}

}  // namespace xtcp
