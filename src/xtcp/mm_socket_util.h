// Small socket helpers of the matchmaker client.
#pragma once

#include <netinet/in.h>
#include <sys/ioctl.h>

#include <string>

#include "platform/net/win_socket.h"

namespace mmsock {

// Closes a held descriptor once and marks it gone; the last error survives, so a
// failure path can close what it holds and still report its own code.
void Close(SOCKET& s);
// Dotted text of an address in network order, or "(unknown address)".
std::string AddressText(in_addr_t address);
// An IPv4 socket address from an address and a port, both in network order.
sockaddr_in Address(in_addr_t address, in_port_t port);

}  // namespace mmsock
