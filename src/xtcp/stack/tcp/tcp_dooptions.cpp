// The option parser of TCP input: the options of a received segment into a tcpopt
// record; SACK blocks go straight to the sender's scoreboard.
#include "xtcp/stack/ip/kern_services.h"
#include "xtcp/stack/tcp/tcp_sack.h"
#include "xtcp/stack/tcp/tcp_var.h"

namespace xtcp {

// Fills *to from the cnt option bytes at cp. tp and th may be null, as on the TIME_WAIT path, and
// then SACK blocks are skipped; is_syn gates the options only a SYN may carry.
void tcp_dooptions(tcpcb* tp, tcpopt* to, const uint8_t* cp, int cnt, int is_syn, const tcphdr* th)
{
    *to = tcpopt{};
    int optlen;
    // Each pass moves on by optlen, so every case that reaches the loop's end must have set it.
    for (; cnt > 0; cnt -= optlen, cp += optlen) {
        const uint8_t opt = cp[0];
        if (opt == TCPOPT_EOL)
            break;
        if (opt == TCPOPT_NOP) {
            optlen = 1;
            continue;
        }
        // Any kind but EOL and NOP needs a length byte; a truncated list ends the parse and keeps
        // what was read.
        if (cnt < 2)
            break;
        optlen = cp[1];
        // A length below 2 would never advance, and one past cnt would read beyond the options, so
        // either ends the parse.
        if (optlen < 2 || optlen > cnt)
            break;
        switch (opt) {
        case TCPOPT_MAXSEG:
            // A malformed or non-SYN instance of a checked kind is ignored but still skipped by
            // its optlen bytes.
            if (optlen == TCPOLEN_MAXSEG && is_syn) {
                to->to_flags |= TOF_MSS;
                to->to_mss = get_be16(cp + 2);
            }
            break;
        case TCPOPT_WINDOW:
            if (optlen == TCPOLEN_WINDOW && is_syn) {
                to->to_flags |= TOF_SCALE;
                // A shift above TCP_MAX_WINSHIFT is clamped, e.g. 20 becomes 14.
                to->to_requested_s_scale = static_cast<uint8_t>(imin(cp[2], TCP_MAX_WINSHIFT));
            }
            break;
        case TCPOPT_SACK_PERMITTED:
            // Taken only while tcp_do_sack is set, so the connection never learns that SACK is
            // permitted otherwise.
            if (optlen == TCPOLEN_SACK_PERMITTED && is_syn && tcp_do_sack)
                to->to_flags |= TOF_SACK;
            break;
        case TCPOPT_TIMESTAMP:
            // Taken on any segment, not only SYNs, since PAWS compares every segment's value.
            if (optlen == TCPOLEN_TIMESTAMP) {
                to->to_flags |= TOF_TS;
                to->to_tsval = get_be32(cp + 2);
                to->to_tsecr = get_be32(cp + 6);
            }
            break;
        case TCPOPT_CC:
            if (optlen == TCPOLEN_CC) {
                to->to_flags |= TOF_CC;
                to->to_cc = get_be32(cp + 2);
            }
            break;
        case TCPOPT_CCNEW:
            if (optlen == TCPOLEN_CC && is_syn) {
                to->to_flags |= TOF_CCNEW;
                to->to_ccnew = get_be32(cp + 2);
            }
            break;
        case TCPOPT_CCECHO:
            if (optlen == TCPOLEN_CC && is_syn) {
                to->to_flags |= TOF_CCECHO;
                to->to_ccecho = get_be32(cp + 2);
            }
            break;
        case TCPOPT_SACK:
            // Blocks go to the scoreboard at once; a return of 2 marks the segment forged, which
            // tcp_input then drops.
            if (tp && th && tcp_sack_option(tp, th, cp, optlen) == 2)
                to->to_flags |= TOF_FORGED;
            break;
        default:
            break;  // skipped by its length
        }
    }
}

}  // namespace xtcp
