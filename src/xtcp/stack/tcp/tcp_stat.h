// TCP statistics: event counters along the paths of the TCP layer, for diagnostics
// only (nothing in the system reads them). Counters are atomic, as paths on different
// threads count without a common lock.
#pragma once

#include <atomic>
#include <cstdint>

namespace xtcp {

using tcpstat_counter = std::atomic<uint32_t>;

struct tcpstat_t {
    // The TCP host cache.
    tcpstat_counter tcps_cachedrtt{0};        // round-trip times stored
    tcpstat_counter tcps_cachedrttvar{0};     // round-trip variances stored
    tcpstat_counter tcps_cachedssthresh{0};   // slow-start thresholds stored
    tcpstat_counter tcps_hc_added{0};         // entries added
    tcpstat_counter tcps_hc_bucketoverflow{0};  // entries reused from a full bucket
};

extern tcpstat_t tcpstat;

}  // namespace xtcp
