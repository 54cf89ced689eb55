// Whether a host text names an IPv4 address: the connection road connects to such a
// host without a name look-up, and the host's certificate is then checked for the
// address rather than for a DNS name. And the dotted text of an address for the logs.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>

// The address of a host text in the forms inet_addr reads (dotted, fewer parts, octal or
// hex), or nothing for a name. "255.255.255.255" counts as a name, as for inet_addr.
std::optional<in_addr> ParseHostAddressLiteral(const char* host);

// "a.b.c.d" of an IPv4 address held in network byte order.
std::string DottedAddress(uint32_t networkOrderAddress);
