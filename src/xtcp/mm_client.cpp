/*
 * Prepares an MM_Context for a rendezvous and opens connections through it. MM_useServer stores
 * the server's name, port and time-out and resolves the name to one IPv4 address.
 * MM_setLocalPortRange stores the local port bounds. MM_open hands the context, session id and
 * socket to an MmRendezvous and returns what its Run gives. Failures set the last error and are
 * either returned as codes or shown as INVALID_SOCKET.
 */
#include "xtcp/mm_client.h"

#include <arpa/inet.h>

#include <cstring>

#include "platform/errors/last_error.h"
#include "xtcp/mm_rendezvous.h"

namespace {
// What a lookup that answered with something other than IPv4 reports.
constexpr DWORD kNotIpv4 = 10046;
}  // namespace

int MM_useServer(MM_Context* ctx, const char* host, int port, unsigned timeoutMs)
{
    if (!ctx) {
        SetLastError(WSAEFAULT);
        return WSAEFAULT;
    }
    if (!host)
        host = "";
    std::memset(ctx->serverHost, 0, sizeof(ctx->serverHost));
    // Zeroing first and copying at most size - 1 bytes keeps the name terminated; a longer name is
    // cut short.
    std::strncpy(ctx->serverHost, host, sizeof(ctx->serverHost) - 1);
    // Only the low 16 bits stay, so 70000 becomes 4464.
    ctx->serverPort = static_cast<WORD>(port);
    ctx->timeoutMs = timeoutMs;
    std::memset(&ctx->serverAddress, 0, sizeof(ctx->serverAddress));

    in_addr address{};
    // A dotted IPv4 address is used as given, with no lookup.
    if (inet_pton(AF_INET, ctx->serverHost, &address) != 1) {
        if (ctx->serverHost[0] == '\0') {
            SetLastError(WSAHOST_NOT_FOUND);
            return WSAHOST_NOT_FOUND;
        }
        const hostent* found = win_gethostbyname(ctx->serverHost);
        if (!found || !found->h_addr_list || !found->h_addr_list[0]) {
            // A failed lookup returns the last error it left, or host-not-found when that is zero.
            DWORD code = GetLastError();
            if (code == 0)
                code = WSAHOST_NOT_FOUND;
            SetLastError(code);
            return static_cast<int>(code);
        }
        if (found->h_addrtype != AF_INET || found->h_length != 4) {
            SetLastError(kNotIpv4);
            return static_cast<int>(kNotIpv4);
        }
        // The first listed address is used.
        std::memcpy(&address.s_addr, found->h_addr_list[0], 4);
    }
    ctx->serverAddress.sin_family = AF_INET;
    ctx->serverAddress.sin_port = htons(ctx->serverPort);
    ctx->serverAddress.sin_addr = address;
    _NATUDPDebug("Using server %s, port: %u, timeout: %u", ctx->serverHost, static_cast<unsigned>(ctx->serverPort),
                 timeoutMs);
    return 0;
}

void MM_setLocalPortRange(MM_Context* ctx, int lowest, int highest)
{
    if (!ctx)
        return;
    ctx->portLowest = static_cast<WORD>(lowest);
    ctx->portHighest = static_cast<WORD>(highest);
}

SOCKET MM_socket(void)
{
    return win_socket(AF_INET, SOCK_DGRAM, 0);
}

SOCKET MM_open(MM_Context* ctx, int isClient, SOCKET sock, const char* sessionId, unsigned connectionId, int* isTcp,
               sockaddr_in* peer, sockaddr_in* localPublic)
{
    if (!ctx || !sessionId) {
        // Bad arguments still close the given socket, unless it is 0 or INVALID_SOCKET.
        if (sock != 0 && sock != INVALID_SOCKET)
            win_closesocket(sock);
        SetLastError(WSAEFAULT);
        return INVALID_SOCKET;
    }
    MmRendezvous rendezvous(*ctx, isClient != 0, reinterpret_cast<const BYTE*>(sessionId), connectionId);
    return rendezvous.Run(sock, isTcp, peer, localPublic);
}
