// Initial send sequence numbers (RFC 1948): an MD5 digest of the connection's four
// values and a secret, plus an offset that grows with every connection, so that they
// are unpredictable to others and increase between connections to the same peer.
#include <cstring>

#include "xtcp/stack/ip/kern_services.h"
#include "xtcp/stack/pcb/md5.h"
#include "xtcp/stack/tcp/tcp_var.h"

namespace xtcp {

namespace {

constexpr uint32_t ISN_STATIC_INCREMENT = 4096;
constexpr uint32_t ISN_RANDOM_INCREMENT = 4096 - 1;

// Under the TCP layer's global mutex. The secret comes from the system's CSPRNG, drawn
// at the first active open after the stack starts, so two processes never share it.
uint8_t isn_secret[32];
bool isn_secret_drawn = false;
uint32_t isn_offset = 0;

}  // namespace

void tcp_isn_reset()
{
    std::memset(isn_secret, 0, sizeof(isn_secret));
    isn_secret_drawn = false;
    isn_offset = 0;
}

tcp_seq tcp_new_isn(tcpcb* tp)
{
    if (!isn_secret_drawn) {
        arc4rand(isn_secret, sizeof(isn_secret));
        isn_secret_drawn = true;
    }
    const in_conninfo& inc = tp->t_inpcb->inp_inc;
    MD5Context context;
    MD5Init(&context);
    MD5Update(&context, &inc.inc_fport, sizeof(inc.inc_fport));
    MD5Update(&context, &inc.inc_lport, sizeof(inc.inc_lport));
    MD5Update(&context, &inc.inc_faddr.s_addr, sizeof(inc.inc_faddr.s_addr));
    MD5Update(&context, &inc.inc_laddr.s_addr, sizeof(inc.inc_laddr.s_addr));
    MD5Update(&context, isn_secret, sizeof(isn_secret));
    unsigned char digest[16];
    MD5Final(digest, &context);
    uint32_t isn;
    std::memcpy(&isn, digest, sizeof(isn));
    isn_offset += ISN_STATIC_INCREMENT + (arc4random() & ISN_RANDOM_INCREMENT);
    return isn + isn_offset;
}

}  // namespace xtcp
