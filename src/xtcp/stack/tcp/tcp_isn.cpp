// Initial send sequence numbers (RFC 1948): an MD5 digest of the connection's four
// values and a secret, plus an offset that grows with every connection, so that they
// are unpredictable to others and increase between connections to the same peer.
#include <cstring>

#include "xtcp/stack/ip/kern_services.h"
#include "xtcp/stack/pcb/md5.h"
#include "xtcp/stack/runtime/clock.h"
#include "xtcp/stack/tcp/tcp_seq.h"
#include "xtcp/stack/tcp/tcp_var.h"

namespace xtcp {

namespace {

constexpr uint32_t ISN_STATIC_INCREMENT = 4096;
constexpr uint32_t ISN_RANDOM_INCREMENT = 4096 - 1;
constexpr uint32_t ISN_BYTES_PER_SECOND = 1048576;

// Under the TCP layer's global mutex. The secret comes from the system's CSPRNG, drawn
// at the first active open after the stack starts, so two processes never share it.
uint8_t isn_secret[32];
bool isn_secret_drawn = false;
uint32_t isn_offset = 0;
uint32_t isn_offset_old = 0;
int isn_last_tick = 0;
bool isn_clock_running = false;

// The offset grows by at least 1 MB/s worth of sequence space, compared modulo 2^32 so
// that it keeps moving across the wrap. It catches up with the ticks that passed when it
// is read, rather than on every tick, so that it wakes nobody on an idle stack.
void isn_catch_up()
{
    const int now = ticks.load();
    const int passed = isn_clock_running ? ticks_since(now, isn_last_tick) : 0;
    isn_last_tick = now;
    if (passed <= 0)
        return;
    const uint32_t projected =
        isn_offset_old + static_cast<uint32_t>(passed) * static_cast<uint32_t>(ISN_BYTES_PER_SECOND / hz);
    if (SEQ_LT(isn_offset, projected))
        isn_offset = projected;
    isn_offset_old = isn_offset;
}

}  // namespace

void tcp_isn_reset()
{
    MtxLocker hold(&tcbinfo.ipi_mtx);
    std::memset(isn_secret, 0, sizeof(isn_secret));
    isn_secret_drawn = false;
    isn_offset = 0;
    isn_offset_old = 0;
    isn_last_tick = ticks.load();
    isn_clock_running = true;
}

void tcp_isn_stop()
{
    MtxLocker hold(&tcbinfo.ipi_mtx);
    isn_catch_up();
    isn_clock_running = false;
}

void tcp_isn_tick(void*)
{
    MtxLocker hold(&tcbinfo.ipi_mtx);
    isn_catch_up();
}

uint32_t tcp_isn_offset()
{
    MtxLocker hold(&tcbinfo.ipi_mtx);
    isn_catch_up();
    return isn_offset;
}

tcp_seq tcp_new_isn(tcpcb* tp)
{
    if (!isn_secret_drawn) {
        arc4rand(isn_secret, sizeof(isn_secret));
        isn_secret_drawn = true;
    }
    isn_catch_up();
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
