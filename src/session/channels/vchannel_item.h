// CVChannelItem: one logical channel of the multiplexer: its tag, its receive and
// progress callbacks, and its send ring, which senders on any thread fill and the
// multiplexer's sender thread drains into frames.
//
// One queueing call at a time holds the channel (so that its bytes stay contiguous in
// the ring); the ring lock guards the positions and that hold (leaf). The queuer copies
// into free space and the sender reads queued bytes outside the ring lock: each side
// touches only its own part of the ring.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/system/win_types.h"

class CVChannel;

// Called on the receiving thread for every frame of the channel.
typedef void (*VChannelReceiveCallback)(DWORD tag, void* data, DWORD length, void* callbackData);
// Called on the queueing thread after each chunk: (progress data, tag, 0, bytes of this
// call queued so far, total bytes of this call, 0).
typedef void (*VChannelProgressCallback)(void* progressData, DWORD tag, int direction, DWORD done, DWORD total,
                                         DWORD reserved);

// The latest moment a queueing call may wait until; none means it waits as long as
// the multiplexer runs.
using VChannelDeadline = std::optional<std::chrono::steady_clock::time_point>;

enum class VChannelQueueResult {
    Queued,
    Dropped,        // the host paused the channels, or the data cannot fit the ring
    Stopped,        // the multiplexer stopped; nothing more goes out
    TimedOut,       // the deadline passed before any byte of the call was queued
    TimedOutPartly  // the deadline passed after part of the call was queued
};

class CVChannelItem {
public:
    // One part of the data of a queueing call.
    struct Part {
        const unsigned char* data;
        DWORD length;
    };

    // Throws std::bad_alloc when the ring cannot be had. ringSize is at least 2.
    CVChannelItem(CVChannel* owner, DWORD tag, VChannelReceiveCallback callback, void* callbackData, int priority,
                  DWORD ringSize);
    ~CVChannelItem();
    CVChannelItem(const CVChannelItem&) = delete;
    CVChannelItem& operator=(const CVChannelItem&) = delete;

    DWORD GetTag() const { return m_dwTag; }
    DWORD GetRingSize() const { return m_dwRingSize; }
    // Replaces the progress callback; once it returns, the old one is not running and is
    // not called again. Never waits for a queueing call.
    void SetProgressCallback(VChannelProgressCallback callback, void* progressData);

    // Queues the parts one after the other, with no other caller's bytes between them,
    // in chunks of a quarter of the ring. Waits while the host has paused the channels
    // and while the ring is full, until the deadline (when given) or until the
    // multiplexer stops. *taken (when given): the bytes queued, also of a call given up
    // part way.
    VChannelQueueResult QueueAdd(const Part* parts, int count, const VChannelDeadline& deadline,
                                 DWORD* taken = nullptr);
    // Queues the bytes only when they fit at once (the sender thread's own keep-alive).
    VChannelQueueResult QueueAddNoWait(const unsigned char* data, DWORD length);
    // Writes the bytes as one frame at once, holding the channel as a queueing call does,
    // when no queueing call holds it and its ring is empty; the caller holds the
    // multiplexer's pass lock. NotNow leaves everything as it was.
    enum class SendNowResult { Sent, Failed, NotNow };
    SendNowResult SendNow(const unsigned char* data, DWORD length);

    // ---- The sender thread's side ----

    DWORD GetQueued();
    // Writes up to budget queued bytes as frames of at most the frame size, cut at the
    // ring end. While the host has paused the channels the ring is emptied instead. 0
    // when a write failed.
    int Send(DWORD budget);
    // Hands one received frame to the receive callback.
    void Received(void* data, DWORD length);
    // Wakes every caller waiting in QueueAdd, to look at the multiplexer's state again.
    void WakeWaiters();
    // The control channel never pauses.
    bool IsPaused() const;

    int m_nBasePriority;
    int m_nCurPriority;  // the sender thread's bookkeeping

private:
    // QueueAdd's work while the call holds the channel.
    VChannelQueueResult QueueAddHeld(const Part* parts, int count, const VChannelDeadline& deadline, DWORD* taken);
    VChannelQueueResult QueueAddChunk(const unsigned char* data, DWORD length, const VChannelDeadline& deadline);
    DWORD QueuedLocked() const;
    // Takes the channel for one queueing call, waiting for another caller's call to end
    // until the deadline; false when it passed. ReleaseQueue gives it back.
    bool TakeQueue(const VChannelDeadline& deadline);
    void ReleaseQueue();
    // Waits on the ring's condition (the ring lock held through lock) at most maxWait
    // and never past the deadline; false when the deadline has passed.
    bool WaitLocked(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds maxWait,
                    const VChannelDeadline& deadline);

    CVChannel* m_pOwner;
    const DWORD m_dwTag;
    VChannelReceiveCallback m_pfnReceive;
    void* m_pReceiveData;
    // The progress callback is set and called under m_progressLock (held across the call).
    void ReportProgress(DWORD done, DWORD total);
    std::mutex m_progressLock;
    VChannelProgressCallback m_pfnProgress = nullptr;
    void* m_pProgressData = nullptr;
    unsigned char* m_pRing;
    const DWORD m_dwRingSize;
    // Guarded by m_ringLock; both stay below the ring size, equal means empty.
    DWORD m_dwWrite = 0;
    DWORD m_dwRead = 0;
    std::mutex m_ringLock;
    bool m_bQueueing = false;  // m_ringLock: a queueing call holds the channel
    bool m_bFullNoted = false;  // m_ringLock: a writer found no room since the ring was last empty
    // Signalled whenever bytes leave the ring, a queueing call ends, and when the
    // multiplexer's state changes.
    std::condition_variable m_space;
};
