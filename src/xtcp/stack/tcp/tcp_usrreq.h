// The requests the xtcp interface (and socket creation) issue on a TCP socket. Each
// takes the TCP layer's global mutex and then the PCB's, and releases both before it
// returns. Results are 0 or a BSD error number; a socket without a PCB gives 22 unless
// a request says otherwise.
#pragma once

#include <netinet/in.h>

#include <cstddef>

namespace xtcp {

struct mbuf;
struct socket;
struct tcpcb;
struct thread;

// send flags
constexpr int PRUS_OOB = 0x1;         // out-of-band data
constexpr int PRUS_EOF = 0x2;         // the end of the data follows
constexpr int PRUS_MORETOCOME = 0x4;  // more data comes at once

// 56 when the socket already has a PCB; reserves the default buffers, builds the PCB
// and the control block (55 without memory, nothing left allocated).
int tcp_usr_attach(socket* so, int protocol, thread* td);
// Fixes the foreign end from remote (a passive open's connection step does not set it)
// and binds the local one; 47 for a multicast local address.
int tcp_usr_bind(socket* so, const sockaddr_in* local, const sockaddr_in* remote);
int tcp_usr_listen(socket* so);
// A heap address record of the foreign end (the caller frees it with std::free); 53
// when the socket is disconnected.
int tcp_usr_accept(socket* so, sockaddr_in** address);
// The active open: the SYN goes out; 47 for a multicast remote address.
int tcp_usr_connect(socket* so, const sockaddr_in* remote, const sockaddr_in* local, thread* td = nullptr);
// Queues the data chain and sends what may go (the chains are always consumed). 54
// without a PCB; 22 for a non-empty control chain; 55 for out-of-band data beyond the
// buffer's slack.
int tcp_usr_send(socket* so, int flags, mbuf* data, const sockaddr_in* remote, const sockaddr_in* local,
                 mbuf* control = nullptr, thread* td = nullptr);
// The reader drained the receive buffer: a window update may go out.
int tcp_usr_rcvd(socket* so, int flags);
// No more sends: the FIN follows the queued data.
int tcp_usr_shutdown(socket* so);
int tcp_usr_disconnect(socket* so);
// A reset when synchronised; error 53 on the socket.
int tcp_usr_abort(socket* so);
int tcp_usr_detach(socket* so);

// An option request: direction, name and a 4-byte integer value that passes in and out
// through sooptcopyin and sooptcopyout.
constexpr int SOPT_GET = 0;
constexpr int SOPT_SET = 1;
constexpr int TCP_NODELAY = 1;
constexpr int TCP_MAXSEG = 2;
constexpr int TCP_NOPUSH = 4;
constexpr int TCP_NOOPT = 8;

struct sockopt {
    int sopt_dir;
    int sopt_level;
    int sopt_name;
    void* sopt_val;
    size_t sopt_valsize;  // on a get: the room, then the bytes written
};

// Copies the request's value into buf: 22 when it holds fewer than minlen bytes; at
// most len bytes are taken.
int sooptcopyin(const sockopt* sopt, void* buf, size_t len, size_t minlen);
// Copies len bytes (at most the request's room) out and records how many.
int sooptcopyout(sockopt* sopt, const void* buf, size_t len);
// 54 without a PCB; 42 for an unknown option name.
int tcp_ctloutput(socket* so, sockopt* sopt);

// The user's half-close of a control block; null when it closed the block.
tcpcb* tcp_usrclosed(tcpcb* tp);
// The user's close: a block that is not yet established is closed, otherwise the
// receive side is discarded and the FIN follows the queued data.
tcpcb* tcp_disconnect(tcpcb* tp);

}  // namespace xtcp
