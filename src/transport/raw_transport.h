// The byte transport under a socket, as the socket's SSL side uses it.
//
// One SSL connection is never driven from two threads at once: the SSL side takes one
// lock around every call into the SSL library for its connection. The reader and the
// writer of a socket run on different threads, so neither may wait for the network
// while holding that lock. Hence the split: the Try calls move what the transport
// takes or holds right now and never wait; WaitRaw waits, and the SSL side calls it
// with its lock released. Abort (from any thread) ends every wait at once.
//
// Callers hold the socket's receive lock for reads and its send lock for writes (the
// socket's Recv and Send do); the transport descriptor is closed only under both.
#pragma once

#include "platform/win_types.h"

class IRawTransport {
public:
    // Nothing can move now; wait with WaitRaw and try again.
    static constexpr int kRawWouldBlock = -2;
    // No limit, for WaitRaw and the socket's time-outs.
    static constexpr DWORD kRawNoTimeout = 0x7FFFFFFF;

    virtual ~IRawTransport() = default;

    // > 0: bytes moved; 0: the peer has closed its side (reads only); -1: failed, with
    // the reason recorded as the socket's error text; kRawWouldBlock: nothing now.
    virtual int TryRecvRaw(void* buffer, int length) = 0;
    virtual int TrySendRaw(const void* data, int length) = 0;
    // Waits until a Try call of that direction can make progress (or report the end).
    // 1: try again; 0: timed out (recorded as the Winsock time-out error); -1: the
    // socket was aborted or closed, or has no transport.
    virtual int WaitRaw(bool forWrite, DWORD timeoutMs) = 0;
    // The blocking forms: Try and Wait until progress, bounded by the socket's receive
    // or send time-out. Same results as the Try calls, without kRawWouldBlock.
    virtual int RecvRaw(void* buffer, int length) = 0;
    virtual int SendRaw(const void* data, int length) = 0;
    // The socket's time-outs in milliseconds (kRawNoTimeout: none).
    virtual DWORD GetRecvTimeout() const = 0;
    virtual DWORD GetSendTimeout() const = 0;
};
