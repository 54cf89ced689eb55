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

    // Connections.
    tcpstat_counter tcps_connattempt{0};      // active opens
    tcpstat_counter tcps_connects{0};         // connections established
    tcpstat_counter tcps_drops{0};            // synchronised connections dropped
    tcpstat_counter tcps_conndrops{0};        // attempts dropped before synchronising
    tcpstat_counter tcps_closed{0};           // control blocks closed

    // Output.
    tcpstat_counter tcps_sndtotal{0};         // segments sent
    tcpstat_counter tcps_sndpack{0};          // data segments
    tcpstat_counter tcps_sndbyte{0};          // data bytes
    tcpstat_counter tcps_sndrexmitpack{0};    // data segments retransmitted
    tcpstat_counter tcps_sndrexmitbyte{0};    // data bytes retransmitted
    tcpstat_counter tcps_sndprobe{0};         // window probes
    tcpstat_counter tcps_sndacks{0};          // pure ACKs
    tcpstat_counter tcps_sndctrl{0};          // SYN, FIN and RST without data
    tcpstat_counter tcps_sndurg{0};           // urgent-only segments
    tcpstat_counter tcps_sndwinup{0};         // window updates
    tcpstat_counter tcps_segstimed{0};        // segments timed for a round-trip sample

    // Input.
    tcpstat_counter tcps_rcvtotal{0};         // segments received
    tcpstat_counter tcps_rcvshort{0};         // too short to hold their headers
    tcpstat_counter tcps_rcvbadoff{0};        // bad data offset
    tcpstat_counter tcps_rcvpack{0};          // in-order data segments
    tcpstat_counter tcps_rcvduppack{0};       // wholly duplicate segments
    tcpstat_counter tcps_rcvackpack{0};       // ACKs of new data
    tcpstat_counter tcps_rcvacktoomuch{0};    // ACKs beyond what was sent
    tcpstat_counter tcps_rcvforged{0};        // acknowledgements or SACK blocks outside what was sent
    tcpstat_counter tcps_pawsdrop{0};         // segments dropped by PAWS
    tcpstat_counter tcps_badrst{0};           // in-window resets ignored
    tcpstat_counter tcps_rttupdated{0};       // round-trip samples
    tcpstat_counter tcps_rcvoopack{0};        // out-of-order data segments
    tcpstat_counter tcps_rcvmemdrop{0};       // out-of-order segments dropped at a queue limit
    tcpstat_counter tcps_rcvdupack{0};        // duplicate ACKs
    tcpstat_counter tcps_rcvafterclose{0};    // data after the owner closed
    tcpstat_counter tcps_rcvwinprobe{0};      // probes of a closed window
    tcpstat_counter tcps_rcvwinupd{0};        // window updates
    tcpstat_counter tcps_predack{0};          // pure ACKs taken by header prediction
    tcpstat_counter tcps_preddat{0};          // in-order data taken by header prediction
    tcpstat_counter tcps_sndrexmitbad{0};     // retransmissions found spurious
    tcpstat_counter tcps_sack_recovery_episode{0};  // recoveries with SACK
    tcpstat_counter tcps_probes{0};           // probe timer expiries that sent a probe or started recovery
    tcpstat_counter tcps_newreno_partialack{0};     // partial ACKs in NewReno recovery
    tcpstat_counter tcps_badsyn{0};           // handshake ACKs no SYN cache took

    // The SYN cache and TIME_WAIT.
    tcpstat_counter tcps_accepts{0};          // connections built from the SYN cache
    tcpstat_counter tcps_sc_added{0};         // entries made
    tcpstat_counter tcps_sc_retransmitted{0}; // SYN|ACKs sent again by the timer
    tcpstat_counter tcps_sc_dupsyn{0};        // SYNs retransmitted by the peer
    tcpstat_counter tcps_sc_completed{0};     // handshakes completed
    tcpstat_counter tcps_sc_aborted{0};       // completed without a socket to build
    tcpstat_counter tcps_sc_bucketoverflow{0};  // entries pushed out of a full bucket
    tcpstat_counter tcps_sc_cacheoverflow{0}; // entries pushed out of a full cache
    tcpstat_counter tcps_sc_reset{0};         // entries ended by a RST
    tcpstat_counter tcps_sc_stale{0};         // entries ended by the timer
    tcpstat_counter tcps_sc_badack{0};        // entries ended by an ACK that did not fit
    tcpstat_counter tcps_sc_unreach{0};       // entries ended by unreachable reports
    tcpstat_counter tcps_sc_zonefail{0};      // SYNs dropped without memory for an entry
    tcpstat_counter tcps_sc_sendcookie{0};    // cookies sent
    tcpstat_counter tcps_sc_recvcookie{0};    // cookies accepted

    // Timers.
    tcpstat_counter tcps_rexmttimeo{0};       // retransmit time-outs
    tcpstat_counter tcps_timeoutdrop{0};      // connections dropped by retransmit time-out
    tcpstat_counter tcps_persisttimeo{0};     // persist time-outs
    tcpstat_counter tcps_persistdrop{0};      // connections dropped while persisting
    tcpstat_counter tcps_keeptimeo{0};        // keep time-outs
    tcpstat_counter tcps_keepprobe{0};        // keep-alive probes sent
    tcpstat_counter tcps_keepdrops{0};        // connections dropped by the keep timer
    tcpstat_counter tcps_delack{0};           // delayed ACKs sent
};

extern tcpstat_t tcpstat;

}  // namespace xtcp
