// Winsock-style sockets over the POSIX calls: the `win_` functions keep POSIX
// descriptors, addresses, options and descriptor sets, and report failures the
// Winsock way: -1 as the result and a Winsock code for GetLastError.
#pragma once

#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>

#include "platform/system/win_types.h"

typedef int SOCKET;
#define INVALID_SOCKET (-1)
#define SOCKET_ERROR (-1)

// The Winsock codes this layer stores.
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEDESTADDRREQ 10039
#define WSAEMSGSIZE 10040
#define WSAEPROTOTYPE 10041
#define WSAENOPROTOOPT 10042
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEOPNOTSUPP 10045
#define WSAEPFNOSUPPORT 10046
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENETRESET 10052
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETOOMANYREFS 10059
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAELOOP 10062
#define WSAENAMETOOLONG 10063
#define WSAEHOSTDOWN 10064
#define WSAEHOSTUNREACH 10065
#define WSAENOTEMPTY 10066
#define WSAEUSERS 10068
#define WSAEDQUOT 10069
#define WSAESTALE 10070
#define WSAEREMOTE 10071
// Name lookup failures.
#define WSAHOST_NOT_FOUND 11001
#define WSATRY_AGAIN 11002
#define WSANO_RECOVERY 11003
#define WSANO_DATA 11004

extern "C" {

SOCKET win_socket(int family, int type, int protocol);
int win_bind(SOCKET s, const sockaddr* address, socklen_t length);
int win_listen(SOCKET s, int backlog);
SOCKET win_accept(SOCKET s, sockaddr* address, socklen_t* length);
// A non-blocking connect under way fails with WSAEWOULDBLOCK.
int win_connect(SOCKET s, const sockaddr* address, socklen_t length);
// Sends never raise SIGPIPE: a closed peer gives WSAECONNRESET.
int win_send(SOCKET s, const void* data, int length, int flags);
int win_sendto(SOCKET s, const void* data, int length, int flags, const sockaddr* address, socklen_t addressLength);
// 0 when the peer closed; a receive time-out (and a non-blocking socket without
// data) fails with WSAETIMEDOUT.
int win_recv(SOCKET s, void* buffer, int length, int flags);
int win_recvfrom(SOCKET s, void* buffer, int length, int flags, sockaddr* address, socklen_t* addressLength);
// Watches every descriptor of the sets (count is ignored) and rewrites the sets like
// select; the time-out is a bound, null for none.
int win_select(int count, fd_set* readSet, fd_set* writeSet, fd_set* errorSet, const timeval* timeout);
int win_shutdown(SOCKET s, int how);
// Closes once: the descriptor is released even when close reports an interruption.
int win_closesocket(SOCKET s);
int win_getsockname(SOCKET s, sockaddr* address, socklen_t* length);
int win_getpeername(SOCKET s, sockaddr* address, socklen_t* length);
// Request and argument pass to ioctl unchanged (FIONBIO: non-zero = non-blocking;
// FIONREAD: bytes readable).
int win_ioctlsocket(SOCKET s, long request, ULONG* argument);
// SOL_SOCKET's SO_RCVTIMEO and SO_SNDTIMEO take a 4-byte count of milliseconds
// (0 = no time-out); other options pass unchanged.
int win_setsockopt(SOCKET s, int level, int option, const void* value, socklen_t length);
int win_getsockopt(SOCKET s, int level, int option, void* value, socklen_t* length);
// IPv4 addresses of a name (null: this computer's name), looked up with getaddrinfo.
// The result is the calling thread's own, valid until its next lookup; null on
// failure with a WSAHOST_NOT_FOUND-family code stored.
hostent* win_gethostbyname(const char* name);

// Descriptor-set helpers. Only descriptors 0..1023 fit a set: win_FD_SET refuses
// others with WSAENOTSOCK, win_FD_ISSET reports them as not set.
void win_FD_SET(SOCKET d, fd_set* set);
void win_FD_CLR(SOCKET d, fd_set* set);
int win_FD_ISSET(SOCKET d, const fd_set* set);
void win_FD_ZERO(fd_set* set);

// Without the prefix: nothing stored for GetLastError. ioctlsocket's FIONBIO sets or
// clears O_NONBLOCK as its argument says.
int closesocket(SOCKET s);
int ioctlsocket(SOCKET s, long request, ULONG* argument);

// The Winsock code for the calling thread's errno.
DWORD errno2WSA(void);

}  // extern "C"
