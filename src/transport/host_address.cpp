/*
 * Reads a host text as an IPv4 literal and formats a network-order address as dotted text.
 */
#include "transport/host_address.h"

#include <arpa/inet.h>

std::optional<in_addr> ParseHostAddressLiteral(const char* host)
{
    in_addr address{};
    address.s_addr = inet_addr(host ? host : "");
    if (address.s_addr == INADDR_NONE)
        return std::nullopt;
    return address;
}

std::string DottedAddress(uint32_t networkOrderAddress)
{
    in_addr address{};
    address.s_addr = networkOrderAddress;
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}
