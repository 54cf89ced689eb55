// errno values to Winsock codes of the same meaning.
#include <cerrno>

#include "platform/net/win_socket.h"

// Reads errno when called, so it must run before anything else can change errno.
extern "C" DWORD errno2WSA(void)
{
    switch (errno) {
    // EPERM and EACCES both give WSAEACCES.
    case EPERM: return WSAEACCES;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAEBADF;
    // On Linux EWOULDBLOCK equals EAGAIN, so this one case covers both, and a second label for it
    // would not compile.
    case EAGAIN: return WSAEWOULDBLOCK;
    case EACCES: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: return WSAEMFILE;
    // Sends use MSG_NOSIGNAL, so a closed peer arrives here as EPIPE and is reported as a reset
    // connection.
    case EPIPE: return WSAECONNRESET;
    case ENAMETOOLONG: return WSAENAMETOOLONG;
    case ENOTEMPTY: return WSAENOTEMPTY;
    case ELOOP: return WSAELOOP;
    case EREMOTE: return WSAEREMOTE;
    case EUSERS: return WSAEUSERS;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
    case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: return WSAECONNRESET;
    case ENOBUFS: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETOOMANYREFS: return WSAETOOMANYREFS;
    // Receives reach this case from EAGAIN too, since ReceiveResult rewrites that to ETIMEDOUT
    // first.
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    case EALREADY: return WSAEALREADY;
    case EINPROGRESS: return WSAEINPROGRESS;
    case ESTALE: return WSAESTALE;
    case EDQUOT: return WSAEDQUOT;
    // Any errno not listed, e.g. ENOENT or ENOMEM, becomes WSAEOPNOTSUPP.
    default: return WSAEOPNOTSUPP;
    }
}
