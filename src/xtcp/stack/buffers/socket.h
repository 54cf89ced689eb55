// The stack's socket: one per connection, holding its two socket buffers, its state
// and its pending error, and linking the connection record, the UDP descriptor that
// carries the datagrams and the protocol control block.
//
// so_state is read and written under the receive buffer's mutex.
#pragma once

#include <cstdint>

#include "xtcp/stack/buffers/sockbuf.h"

namespace xtcp {

struct inpcb;
struct protosw;
struct ucred;
struct xtcpConnection;

// so_state
constexpr short SS_NOFDREF = 0x0001;         // no longer referenced by its owner
constexpr short SS_ISCONNECTED = 0x0002;
constexpr short SS_ISCONNECTING = 0x0004;
constexpr short SS_ISDISCONNECTING = 0x0008;
constexpr short SS_ISCONFIRMING = 0x0400;
constexpr short SS_ISDISCONNECTED = 0x2000;

// Errors of this layer (the BSD numbering that the TCP layer uses throughout).
constexpr int XTCP_EINVAL = 22;
constexpr int XTCP_EAGAIN = 35;
constexpr int XTCP_EPROTONOSUPPORT = 43;
constexpr int XTCP_EADDRINUSE = 48;
constexpr int XTCP_ENOBUFS = 55;

struct socket {
    xtcpConnection* so_conn;   // the connection record that owns the socket
    int so_udpfd;              // the UDP descriptor carrying the datagrams
    short so_state;
    inpcb* so_pcb;             // null once detached
    const protosw* so_proto;
    int so_count;
    int so_oobmark;
    uint64_t so_gencnt;
    short so_qlen, so_incqlen, so_qlimit;  // listen queues: never built, always 0
    sockbuf so_rcv;
    sockbuf so_snd;
    int so_error;              // pending error (BSD number), read by xtcpGetError
    // What the send buffer still held, never acknowledged, when the connection ended
    // (soisdisconnected discards it: after a reset, a time-out or an abort), so that the
    // user can still tell what the peer did not get. 0 after an end in order. Under the
    // send buffer's mutex.
    unsigned so_snddropped;
    uint8_t so_acceptinplace;  // the listening socket itself becomes the connection
};

extern uint64_t so_gencnt;   // under so_global_mtx
extern int numopensockets;   // under so_global_mtx

// A zero-filled heap block (sockets, PCBs, host-cache buckets); free with std::free.
void* mallocz(int size);

socket* soalloc(int mflags);
// A socket over udpSocket for the protocol (TCP: 6) that belongs to the connection record
// conn (known before the attach, so the PCB records it), attached through the
// protocol's attach request. 0, ENOBUFS without memory, EPROTONOSUPPORT for an unknown
// protocol, or the attach's error (the socket is freed then; the descriptor stays open).
int socreate(int domain, socket** out, int type, int protocol, ucred* cred, thread* td, unsigned udpSocket,
             xtcpConnection* conn = nullptr);
int soreserve(socket* so, unsigned long sendSpace, unsigned long receiveSpace);

void soisconnecting(socket* so);
void soisconnected(socket* so);
void soisdisconnecting(socket* so);
void soisdisconnected(socket* so);
void socantsendmore(socket* so);
void socantsendmore_locked(socket* so);
void socantrcvmore(socket* so);
void socantrcvmore_locked(socket* so);

// The wake-ups of a buffer whose lock is held: they release it. sowakeup sets the
// buffer's event; the others call it only when someone watches the buffer.
void sowakeup(socket* so, sockbuf* sb);
// A run of datagrams that the receiver thread takes in for the socket. Wake-ups given on
// this thread between the two calls are held back and given at the end, each buffer
// once, and output that input asks for after an ordinary segment (soinput_defer_output)
// is asked of the protocol once, at the end (pru_rcvd), before the wake-ups: one
// acknowledgement for the run, and whatever it lets out sent together. The socket must
// outlive the run.
void soinput_run_begin(socket* so);
void soinput_run_end();
// Inside a run for so on this thread: notes that output is due at its end and returns
// true; false otherwise (the caller sends at once).
bool soinput_defer_output(socket* so);
// Takes back output noted as due in the run for so on this thread: true when there was
// some (the caller sends it now).
bool soinput_take_output(socket* so);
void sorwakeup_locked(socket* so);
void sowwakeup_locked(socket* so);
// After acknowledged data left the send buffer: wakes a waiting writer only once the
// room reaches the buffer's low-water mark (the room it waits for), so that a writer
// waiting for much room is not woken for each acknowledgement. Unlocks the buffer.
void sowwakeup_acked_locked(socket* so);
void sorwakeup(socket* so);
void sowwakeup(socket* so);

void sorflush(socket* so);
// Called with accept_mtx and so_rcv's mutex held (it releases both): closes the UDP
// descriptor, empties and releases both buffers and frees the socket.
void sofree(socket* so);
void sodealloc(socket* so);

// Not built in this stack (the listening socket itself becomes the connection, urgent
// data has no reader signal): each logs a line and does nothing.
socket* sonewconn(socket* head, int connstatus);
int soabort(socket* so);
void sohasoutofband(socket* so);

}  // namespace xtcp
