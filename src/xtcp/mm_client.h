// The VuvovEvazo matchmaker client: both sides of a rendezvous register with a
// mediator server over UDP under a shared session id, learn where the other side
// is and punch a UDP path to it (or, when the server arranges it, a TCP connection).
// MM_open blocks its calling thread for the whole rendezvous; every step is logged
// through winlog under the module "natudp".
#pragma once

#include <netinet/in.h>

#include <cstdarg>

#include "platform/net/win_socket.h"
#include "platform/system/win_types.h"

// One per connection context, zero-filled by its owner. Not locked: one MM_open per
// context at a time.
typedef struct MM_Context {
    char serverHost[64];         // as given to MM_useServer, NUL-terminated
    WORD serverPort;             // host order
    sockaddr_in serverAddress;   // family 0 until a resolution succeeded
    DWORD timeoutMs;             // 0: the default bound (kMmDefaultTimeoutMs)
    WORD portLowest;             // 0 (either bound): the default range 1024..65535
    WORD portHighest;
    WORD portNext;               // where the next bind attempt starts; kept across calls
} MM_Context;

// A rendezvous whose context says "no time limit" still ends after this long: every
// wait on the network is bounded.
constexpr DWORD kMmDefaultTimeoutMs = 20000;

// Error codes MM_open leaves in GetLastError besides those of the socket calls.
#define MM_ERROR_TOO_MANY_INVALID 4u   // the 256th invalid datagram
#define MM_ERROR_CANCELLED 1223u       // MMABORT from the server
#define MM_ERROR_INVALID_STATE 5023u   // a second TCP request while one is pending

extern "C" {

// Stores the server's name (at most 63 characters), port and time-out and resolves
// the name to an IPv4 address. 0 on success, else the error code (also in GetLastError).
int MM_useServer(MM_Context* ctx, const char* host, int port, unsigned timeoutMs);
// The range of local UDP ports to bind; lowest <= highest.
void MM_setLocalPortRange(MM_Context* ctx, int lowest, int highest);
// A new IPv4 UDP socket, or -1.
SOCKET MM_socket(void);
// Runs the rendezvous on `sock` (0 or -1: a new UDP socket). Returns a UDP socket
// connected to the peer (*isTcp 0) or a connected TCP socket (*isTcp 1), with no send
// or receive time-out; `peer` and `localPublic` (may be null) get the peer's address
// and this side's address as the peer sees it. On failure -1 with the code in
// GetLastError, every socket closed, the caller's included.
SOCKET MM_open(MM_Context* ctx, int isClient, SOCKET sock, const char* sessionId, unsigned connectionId, int* isTcp,
               sockaddr_in* peer, sockaddr_in* localPublic);

// The log path: level 7 (debugging), module "natudp"; "%s" takes an 8-bit string.
void _NATUDPDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void _NATUDPDebugV(const char* format, va_list arguments);
// The three leading arguments are ignored.
void _NATUDPDebugFullV(int unused1, int unused2, int unused3, const char* format, va_list arguments);

}  // extern "C"
