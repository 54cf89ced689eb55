// The connection record: one per xtcp connection, from its open to the end of its
// teardown. It names the two ends of the TCP connection (as both peers see them), owns
// the stack's socket and the receiver thread that reads the UDP socket.
#pragma once

#include <netinet/in.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace xtcp {

struct socket;

struct xtcpConnection {
    int number = 0;          // the handle, 1..2^31-1
    sockaddr_in remote{};    // where datagrams go; the foreign end of the TCP connection
    sockaddr_in local{};     // the local end of the TCP connection as both peers see it
    socket* so = nullptr;

    // The receiver thread waits on the start pair until the opener sets startFlag.
    pthread_t receiverThread{};
    bool receiverCreated = false;
    pthread_cond_t startCond = PTHREAD_COND_INITIALIZER;
    pthread_mutex_t startMutex = PTHREAD_MUTEX_INITIALIZER;
    uint8_t startFlag = 0;
    std::atomic<uint32_t> running{0};  // the receiver runs while non-zero
    int wakeFd = -1;                   // an eventfd that wakes the receiver to stop

    int rcvBufferSize = 0;   // the largest datagram taken: half the UDP socket's SO_RCVBUF minus 1
    char* rcvBuffer = nullptr;  // the receiver's slots: 16 messages of up to that (at most 64 KiB each)
    // Whether sends may hand the UDP socket runs of equal datagrams to cut (segmentation
    // offload); found out with the receiver's set-up, cleared when the socket refuses.
    std::atomic<bool> sendSegments{false};

    // Under the interface's lock; read by waiting callers too, hence atomic.
    std::atomic<uint32_t> receiveBusy{0};
    std::atomic<uint32_t> sendBusy{0};
    std::atomic<uint32_t> closing{0};
    // Set by xtcpInterruptRecv; the receive it ends (the one waiting, or else the next
    // that would wait) clears it.
    std::atomic<uint32_t> receiveInterrupted{0};
    // Set by xtcpCutLinger (under the interface's lock): the close resets the connection
    // at once, whatever its linger, also when the mark came before it.
    std::atomic<uint32_t> lingerCut{0};
    // The next close under way, once xtcpClose has taken the record out of the handle
    // table (the interface's lock).
    xtcpConnection* nextClosing = nullptr;
};

}  // namespace xtcp
