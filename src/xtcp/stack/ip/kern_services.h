// The small kernel services the BSD-derived TCP code calls, with the answers they have
// in this stack (no routing, no broadcast, no rate limit, no IP options).
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

namespace xtcp {

struct mbuf;

int in_localaddr(in_addr address);               // 0: no peer counts as local
int in_broadcast(in_addr address, void* ifp);    // 0
int badport_bandlim(int which);                  // 0: answers are never rate-limited
void ip_stripoptions(mbuf* m, mbuf* options);    // logs "TODO: ip_stripoptions"
mbuf* ip_srcroute(mbuf* m);                      // logs "TODO: ip_srcroute", null
void dumppacket(const void* header, int length); // nothing

// Random values from the system's CSPRNG (never a seeded generator).
uint32_t arc4random();
void arc4rand(void* buffer, size_t length);

inline int imax(int a, int b) { return a > b ? a : b; }
inline int imin(int a, int b) { return a < b ? a : b; }
inline long lmax(long a, long b) { return a > b ? a : b; }
inline long lmin(long a, long b) { return a < b ? a : b; }
inline unsigned long ulmax(unsigned long a, unsigned long b) { return a > b ? a : b; }
inline unsigned long ulmin(unsigned long a, unsigned long b) { return a < b ? a : b; }
inline int64_t qmax(int64_t a, int64_t b) { return a > b ? a : b; }
inline int64_t qmin(int64_t a, int64_t b) { return a < b ? a : b; }

}  // namespace xtcp
