// xtcp: one reliable TCP byte stream per connection over a UDP socket the caller hands
// over (normally the one a matchmaker rendezvous returned). Connections are named by
// positive integer handles.
//
// Results: a positive handle or byte count, 0 for closed (or all queued, for a send),
// -1 error, -2 failure to open or time-out, -3 unknown handle, -4 a second concurrent
// receive or send on one handle. xtcpGetError gives the reason as a Winsock-style code
// (10000 plus the BSD error number, e.g. 10054 reset, 10060 timed out).
//
// The end of a connection: a receive gives 0 after the peer's FIN and after a drop
// alike (a reset from the peer, the stack giving a silent peer up, an abort); only a
// drop leaves an error for xtcpGetError, and what the send buffer held unacknowledged
// then is discarded with it, which the stats keep (sndDropped).
//
// The UDP descriptor belongs to the stack from the open on: a failed open closes it, and
// so does every close; the caller never closes it itself.
#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "xtcp/stack/ip/ip.h"
#include "xtcp/stack/runtime/xtcp_debug.h"

struct _xtcpStats {
    uint32_t rcvCapacity;  // the smaller of the receive buffer's mark and storage limit
    uint32_t rcvBytes;     // bytes waiting to be received
    uint32_t sndCapacity;
    uint32_t sndBytes;     // bytes queued, not yet acknowledged
    // Bytes that were queued, never acknowledged, when the connection was dropped: the
    // drop empties the send buffer (sndBytes falls to 0), and the peer never got them.
    // 0 while the connection stands and after an end in order.
    uint32_t sndDropped;
    uint32_t unused[3];
    uint32_t ticks;        // the stack clock (10 ms a tick)
};

// Starts the stack: 1, or 0 when it cannot start. A running stack is left as it is.
int xtcpInit();
// Stops the stack; connections still open are reset and closed first, and closes under
// way on other threads have their lingers cut (see xtcpCutLinger) and have left the stack
// before anything of it is torn down. It may be started again afterwards.
void xtcpCleanup();

// Active open over udpSocket from local to remote (both as the two peers see the TCP
// connection; datagrams go to remote). Addresses and ports in network byte order. Waits
// at least 17,000 ms without any event. A handle, or -2.
int xtcpConnect(unsigned udpSocket, unsigned localIp, unsigned short localPort, unsigned remoteIp,
                unsigned short remotePort, int timeout);
int xtcpConnect(unsigned udpSocket, sockaddr_in* local, sockaddr_in* remote, int timeout);
// Passive open for one connection: the listening socket itself becomes the connection.
int xtcpListen(unsigned udpSocket, unsigned localIp, unsigned short localPort, unsigned remoteIp,
               unsigned short remotePort, int timeout);
int xtcpListen(unsigned udpSocket, sockaddr_in* local, sockaddr_in* remote, int timeout);

// Copies up to length waiting bytes (peek: leaves them), waiting up to timeout ms for
// the first: the count; 0 once the peer has closed, the connection was dropped (see
// xtcpGetError) or the handle is closing; -2.
int xtcpRecv(int handle, char* buffer, int length, int timeout, int peek);
// Queues all of data, waiting up to timeout ms for room: 0; -1 when the connection can
// no longer send; -2.
int xtcpSend(int handle, char* data, int length, int timeout);
// Ends the receive waiting on the handle (or else the next one that would wait) with -2
// and nothing taken; the connection stays as it is. 0, or -3.
int xtcpInterruptRecv(int handle);
// Bytes waiting in the receive buffer.
int xtcpAvailable(int handle);
// No more sends: the FIN follows the queued data. 0, or -1.
int xtcpShutdown(int handle);
// Closes the handle at once and tears the connection down on the calling thread:
// linger 0 or less resets it; otherwise the FIN follows the queued data and the close
// waits up to linger ms for the data to be acknowledged and the connection to end.
// Until its teardown is done, the handle names the close for xtcpCutLinger alone (every
// other call, a second close included, finds it unknown).
int xtcpClose(int handle, int linger);
// For a thread that must end a connection another thread closes or is about to close:
// the close under way stops lingering, resets the connection and returns at once; on an
// open handle the mark waits for its close, which then resets at once whatever its
// linger. The caller never closes the handle itself. 0, or -3.
int xtcpCutLinger(int handle);
// 10000 + the connection's pending error when it lies in 21..89, else 0: after a drop,
// 10054 for the peer's reset, 10060 for a peer that stopped answering (retransmission or
// keep-alive time-out), 10053 for an abort of ours; 0 after the peer's FIN.
int xtcpGetError(int handle);
// Fills stats for a known handle, leaves it untouched otherwise.
void xtcpGetStats(int handle, _xtcpStats* stats);
// 1 when the datagram is one the stack's receive filter takes and carries a SYN (no
// ACK, reset or FIN): the first segment of an active open. Needs a started stack.
int xtcpIsOpeningSegment(const void* datagram, int length);
// 1 for every option.
int isXtcpOptionEnabled(const wchar_t** option);
