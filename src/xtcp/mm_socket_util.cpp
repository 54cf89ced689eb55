/*
 * Helpers for closing sockets and for turning IPv4 addresses into socket addresses and text.
 */
#include "xtcp/mm_socket_util.h"

#include <arpa/inet.h>

#include <cerrno>

namespace mmsock {

void Close(SOCKET& s)
{
    if (s == INVALID_SOCKET)
        return;
    const int savedErrno = errno;
    win_closesocket(s);
    errno = savedErrno;
    // Resetting the caller's variable makes a second Close on it do nothing.
    s = INVALID_SOCKET;
}

std::string AddressText(in_addr_t address)
{
    char text[INET_ADDRSTRLEN];
    in_addr value{};
    value.s_addr = address;
    if (!inet_ntop(AF_INET, &value, text, sizeof(text)))
        return "(unknown address)";
    return text;
}

sockaddr_in Address(in_addr_t address, in_port_t port)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_addr.s_addr = address;
    result.sin_port = port;
    return result;
}

}  // namespace mmsock
