/*
 * Answers the stack's kernel-service calls on this platform: the local-address, broadcast and
 * port-limit checks always answer 0, and random values come from the C library's arc4random and
 * arc4random_buf.
 */
#include "xtcp/stack/ip/kern_services.h"

#include <stdlib.h>

#include "xtcp/stack/runtime/xtcp_debug.h"

namespace xtcp {

int in_localaddr(in_addr)
{
    return 0;
}

int in_broadcast(in_addr, void*)
{
    return 0;
}

int badport_bandlim(int)
{
    return 0;
}

void ip_stripoptions(mbuf*, mbuf*)
{
    xtcpDebug("TODO: ip_stripoptions\n");
}

mbuf* ip_srcroute(mbuf*)
{
    xtcpDebug("TODO: ip_srcroute\n");
    return nullptr;
}

void dumppacket(const void*, int) {}

uint32_t arc4random()
{
    return ::arc4random();
}

void arc4rand(void* buffer, size_t length)
{
    ::arc4random_buf(buffer, length);
}

}  // namespace xtcp
