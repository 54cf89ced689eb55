// CRCMousePacketSender: the session's one ordered outlet for all of the user's input and
// every packet the GUI thread makes. Mouse packets, key packets, clipboard data and
// special events are queued here and written by the sender's own thread
// "MousePacketSender", which alone calls the channel's send: a host that stops reading
// holds that thread, never the caller.
//
// A fast-moving pointer costs at most one move packet per kMoveTickMs tick (only the
// newest position waits); the thread ticks only while something waits, and sleeps while
// the pointer rests. Presses, releases, wheel turns, keys and other packets keep their
// order in the queue and in the writes it makes. Mouse presses go out at once on a fast
// link, or, on a slow link, once the newest of them is more than kPressQuietMs old, so a
// click's press and release travel together; keys and other packets go out at once (with
// any presses before them). Moves always leave before the presses that follow them.
// The order ends at the channel: each write goes to its channel's ring, and the
// multiplexer sends the rings by their priorities, so a later key (RCTL) can reach the
// host before an earlier clipboard write (CLIP) still in its ring.
//
// While the host does not read, the queue is bounded: at most kMaxPendingPresses
// presses, keys and wheel turns, kMaxPendingMoves queued moves (then only the newest move
// waits, replacing the one before), kMaxPendingOtherBytes of other packets. A press or
// wheel turn that finds the queue full is dropped and reported to the caller; a release
// is always queued, since the session sends releases only of what the host holds (its
// record of what went down). One log line tells each time the queue overflows.
//
// Threads: the events, PostPackets and Pause come from the GUI thread (and from the
// session thread as the session ends); they only append under m_csQueue, a leaf never
// held across a send, and wake the thread, which takes the due bytes under the lock and
// sends them outside it. PostPacketsAndWait comes from the session thread and other
// workers, which may wait for the channel as their own sends do. Start and Stop belong to
// the session thread. Once the thread failed to start or was stopped, nothing more is
// queued and every post reports it.
//
// Times come from an injectable monotonic clock in milliseconds, so the batching rules
// can be checked exactly; "more than n ms passed" is a difference strictly above n.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/kernel/wthread.h"
#include "platform/system/win_types.h"

// Mouse packet 302: seven little-endian u32 on the wire.
struct _tagRCPACKET_MOUSE {
    DWORD type = 302;
    DWORD length = 28;
    DWORD x = 0;       // remote-screen pixels (0 for a wheel turn)
    DWORD y = 0;       // remote-screen pixels; for a wheel turn the signed notches
    DWORD action = 0;  // kMouseAction*
    DWORD button = 0;  // kMouseButton*, or 0
    DWORD count = 0;   // 1 press or release, 2 double-click press, else 0
};

inline constexpr DWORD kMousePacketSize = 28;
enum MouseAction : DWORD { kMouseActionMove = 0, kMouseActionPress = 1, kMouseActionRelease = 2, kMouseActionWheel = 4 };
enum MouseButton : DWORD { kMouseButtonLeft = 1, kMouseButtonRight = 2, kMouseButtonMiddle = 4 };

// The packet's 28 wire bytes at out.
void PutMousePacket(unsigned char* out, const _tagRCPACKET_MOUSE& packet);

// Where the sender's packets go: the session.
class CVChannel;

class IMousePacketTarget {
public:
    // Protocol versions 3 and 4: the only ones with mouse packets.
    virtual int IsV5() = 0;
    // The host's slow-link flag.
    virtual int IsSlowLink() = 0;
    // Writes whole packets, back to back, with one send on the channel of the tag (the
    // mouse and key packets on RCTL). Called only on the sender's thread.
    virtual int SendPackets(DWORD tag, const unsigned char* data, DWORD length) = 0;

protected:
    ~IMousePacketTarget() = default;
};

class CRCMousePacketSender {
public:
    using Clock = std::function<uint64_t()>;
    // Starts the thread as StartThread does (null when it cannot).
    using ThreadStarter = std::function<HANDLE(LPTHREAD_START_ROUTINE function, void* argument, const char* name)>;

    static constexpr uint64_t kMoveTickMs = 25;
    static constexpr uint64_t kPressQuietMs = 40;
    // How long Stop waits for the thread before it logs and leaves it to the destructor.
    static constexpr DWORD kStopWaitMs = 5000;
    // The queue's bounds while the host takes nothing (see the top of the file).
    static constexpr size_t kMaxPendingPresses = 64;
    static constexpr size_t kMaxPendingMoves = 64;
    static constexpr size_t kMaxPendingOtherBytes = 64u * 1024 * 1024;

    // No thread yet; the clock defaults to the monotonic clock, the starter to
    // StartThread.
    explicit CRCMousePacketSender(Clock clock = {}, DWORD stopWaitMs = kStopWaitMs, ThreadStarter starter = {});
    // Waits for a thread that Stop left running (the session's channel has stopped by
    // then, so its send has returned).
    ~CRCMousePacketSender();
    CRCMousePacketSender(const CRCMousePacketSender&) = delete;
    CRCMousePacketSender& operator=(const CRCMousePacketSender&) = delete;

    // Stores the target (not owned), empties the queues, clears the pause.
    void Init(IMousePacketTarget* target);
    // A new target from the next batch on, the queues kept: a batch under way finishes
    // with what it was given (see SendThrough).
    void Retarget(IMousePacketTarget* target);
    // From the next batch on, packets go straight to the channel (null: to the target's
    // SendPackets), which the sender shares until the batch is written: a batch under way
    // never reaches into the target, which may go meanwhile.
    void SendThrough(std::shared_ptr<CVChannel> channel);
    // Waits at most timeoutMs until nothing is queued and no batch is being sent; false
    // when that did not come.
    bool WaitUntilSent(uint64_t timeoutMs);
    // The bytes that have not gone to the channel: those queued, and those of taken
    // batches that the channel refused (it had stopped) since Init.
    uint64_t GetUnsentBytes();
    // Waiting posts return now and later ones do not wait: their packets stay queued and
    // go as the thread gets to them. For the end of a session whose thread is joined
    // while the connection goes on.
    void EndWaits();
    // Clears the stop mark and the pause and starts the thread, which sends what was
    // queued before; false (logged) when it could not start: what was queued is dropped
    // and nothing more is taken.
    bool Start();
    // Tells the thread to end and waits at most kStopWaitMs; false (logged) when it did
    // not end in time. Nothing to do when no thread runs. What is still queued stays
    // unsent, and nothing more is taken.
    bool Stop();

    // A move: replaces the newest move; queued at once when the previous move is more
    // than kMoveTickMs old and fewer than kMaxPendingMoves wait. Dropped while paused;
    // true when taken.
    bool MoveEvent(const _tagRCPACKET_MOUSE* packet);
    // A press, release or wheel turn, on a fast link due at once. A press or wheel turn
    // is dropped while paused or beyond the bounds; a release is queued in every case.
    // True when queued.
    bool PressEvent(const _tagRCPACKET_MOUSE* packet);
    // A key packet of `length` bytes, a press (down) or a release, due at once and not
    // affected by the pause: a press within the bounds, a release in every case. True
    // when queued.
    bool KeyEvent(int down, const unsigned char* packet, DWORD length);
    // Any other packets for the channel of the tag, due at once in order with the input;
    // false when they would pass kMaxPendingOtherBytes (dropped, logged).
    bool PostPackets(DWORD tag, const unsigned char* data, DWORD length);
    // For a thread that may wait (not the GUI thread): the packets queued as PostPackets
    // does, then a wait until the sender's thread has handed them, and everything queued
    // before them, to the channel, so that they keep their place both among the input
    // and among the caller's own sends. Sent: true. Not queued (no thread runs, or the
    // bound is passed): false, and the caller sends them itself. The wait ends early when
    // the thread is told to stop (what it did not send stays unsent).
    bool PostPacketsAndWait(DWORD tag, const unsigned char* data, DWORD length);
    // The thread's step: takes what is due (force: the presses whatever their age) and
    // sends it on the calling thread. Tests call it in the thread's place. For protocol
    // versions other than 3 and 4 everything queued is dropped instead.
    void Flush(int force);
    // on: what is pending becomes due at once, then pointer events are dropped; off:
    // they are taken again.
    void Pause(int on);
    bool IsPaused();
    // Waits at most timeoutMs until the thread sleeps without a time-out (nothing waits
    // to be sent); false when it did not. For tests and diagnostics.
    bool WaitUntilAsleep(uint64_t timeoutMs);
    // Waits at most timeoutMs until the thread is sending what it took and no press, key,
    // wheel turn or move waits in the queue (a release may: a press is due at once, so the
    // thread can take it before its release comes); false when it did not. For tests and
    // diagnostics.
    bool WaitUntilSendingEveryPress(uint64_t timeoutMs);

private:
    // Packets taken from the queue for one turn of sending, in order: runs of one channel.
    struct Run {
        DWORD tag;
        std::vector<unsigned char> bytes;
    };
    using Batch = std::vector<Run>;

    static DWORD MouseEventSender(void* sender);
    // The thread: asleep while nothing waits; one tick of kMoveTickMs while only moves
    // or held presses wait (cut short when something becomes due); until told to stop.
    void ProcessPacket();
    // Writes a batch taken from the queue (without m_csQueue): to the channel when given.
    // The bytes refused.
    static uint64_t SendBatch(const Batch& batch, IMousePacketTarget* target, CVChannel* channel);
    // m_csQueue held.
    bool HasWaitingLocked() const;
    Batch TakeDueLocked(bool force);
    void ClearLocked();
    // Appends bytes to the ordered queue, joined to the last run when of the same channel.
    void AppendLocked(DWORD tag, const unsigned char* data, DWORD length);
    // Queues packets other than input, due at once; false (nothing queued) when they would
    // pass kMaxPendingOtherBytes or nothing more is taken.
    bool QueueOtherLocked(DWORD tag, const unsigned char* data, DWORD length);
    // Queues one press, key press or wheel turn within kMaxPendingPresses (press) or a
    // release; false when dropped, and *overflowBegins when this drop began an episode.
    bool QueueInputLocked(bool press, const unsigned char* data, DWORD length, bool* overflowBegins);
    // The overflow's log line when this drop began an episode (called without the lock).
    void NoteOverflow(bool first);
    uint64_t Now() const;

    Clock m_clock;
    DWORD m_dwStopWaitMs;
    ThreadStarter m_startThread;

    std::mutex m_csQueue;  // leaf: guards everything down to m_bStop
    std::condition_variable m_wake;
    IMousePacketTarget* m_pSession = nullptr;
    std::shared_ptr<CVChannel> m_pChannel;  // see SendThrough
    bool m_bSending = false;                // the thread writes a batch it took
    bool m_bWaitsEnded = false;             // see EndWaits
    Batch m_queue;                          // presses, keys and other packets, in order
    size_t m_nPresses = 0;                  // presses, keys and wheel turns in m_queue
    size_t m_nOtherBytes = 0;               // bytes of other packets in m_queue
    uint64_t m_nRefusedBytes = 0;           // see GetUnsentBytes
    std::vector<unsigned char> m_moveBuf;   // queued moves
    std::vector<unsigned char> m_lastMove;  // the newest move, one packet or none
    bool m_bOverflowing = false;            // this episode's line is written
    bool m_bDueNow = false;                 // something waits to go at once
    uint64_t m_tLastPress = 0;
    uint64_t m_tLastMove = 0;
    std::atomic<int> m_bPaused{0};
    bool m_bStop = false;
    bool m_bRunning = false;  // between Start and Stop
    bool m_bEnded = false;    // the thread failed to start or was stopped: nothing is taken
    bool m_bAsleep = false;   // the thread waits for an event without a time-out
    std::condition_variable m_asleepChanged;
    // Waiting posts: each gets the next number; the thread records the number up to
    // which it has sent, once a batch it took emptied the ordered queue.
    uint64_t m_nWaitingPosts = 0;
    uint64_t m_nPostsSent = 0;
    std::condition_variable m_postsSent;

    HANDLE m_hThread = nullptr;
};
