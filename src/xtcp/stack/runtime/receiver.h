// The receiver thread of a connection: it reads the connection's UDP socket and hands
// every datagram from the connection's peer, through the receive filter, to TCP input.
// It waits for a start signal from the opener, then blocks until a datagram comes or it
// is told to stop (an idle connection costs no wake-ups), and ends when the running flag
// is cleared or the socket fails. It reads what waits in one call (up to 16 messages,
// each a datagram or a run of them the system coalesced) and gives TCP input the lot as
// one run.
#pragma once

namespace xtcp {

struct xtcpConnection;

// Sets the running flag, makes the stop signal, sets the UDP socket up for segmentation
// offload where the system has it, and sizes the receive buffer from the socket (the
// largest datagram: half its SO_RCVBUF minus 1, after raising SO_RCVBUF to at least
// 65,536; room for 16 of them, or coalesced runs); false without memory or descriptors.
bool xtcp_receiver_prepare(xtcpConnection* conn);
// Creates the thread, which waits for its start signal; false when it cannot.
bool xtcp_receiver_create(xtcpConnection* conn);
// Gives the start signal.
void xtcp_receiver_start(xtcpConnection* conn);
// Clears the running flag, signals the start condition (a thread never started ends) and
// the stop signal (a receiving thread wakes), joins the thread and frees the receive
// buffer and the signal.
void xtcp_receiver_stop(xtcpConnection* conn);

void* xtcpReceiverThread(void* conn);

}  // namespace xtcp
