// The list of IPv4 network interfaces that are up, and the connected-state query
// built on it.
#pragma once

#include <cstdint>

#include "platform/system/win_types.h"

// One interface: name (at most 15 characters, terminated), IPv4 address and netmask
// in network order as the system gives them, MTU.
struct IFACE {
    char name[16];
    uint32_t address;
    uint32_t netmask;
    int32_t mtu;
};

// Stores at most max interfaces that are up (sorted, duplicates dropped); -1 when no
// socket could be opened or the interface list could not be read.
int get_interfaces(IFACE* items, int max);
// By name (bytes), then address, then netmask (host-order unsigned); MTU ignored.
int compareInterfaces(const IFACE* a, const IFACE* b);
// Sorts and drops the first of every two equal neighbours; returns the new count.
int sortAndDropDuplicateInterfaces(IFACE* items, int count);
// 0x20 for one interface up, 0x40 for more (flags untouched for none); 0 when the
// list cannot be read.
BOOL InternetGetConnectedState(LPDWORD flags, DWORD reserved = 0);
