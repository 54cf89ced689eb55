// CRCMousePacketSender: batches the session's mouse packets and writes them to channel
// RCTL from its own thread "MousePacketSender". A fast-moving pointer costs at most one
// move packet per kMoveTickMs tick (only the newest position waits); the thread ticks
// only while something waits, and sleeps while the pointer rests. Presses, releases
// and wheel turns go out at once on a fast link, or, on a slow link, once the newest of
// them is more than kPressQuietMs old, so a click's press and release travel together.
// Moves always leave before the press that follows them.
//
// Threads: MoveEvent, PressEvent and Pause come from the GUI thread (Pause also from the
// session thread as the session ends), Flush also from the sender thread at its ticks;
// m_csQueue (recursive: Flush runs inside PressEvent and Pause) serialises them and is
// held while the packets are handed to the channel, which keeps their order. A send can
// wait while the host does not read, so the callers other than the sender thread wait
// for the lock at most lockWaitMs: then the event is dropped (a pause still pauses).
// Start and Stop belong to the session thread.
//
// Times come from an injectable monotonic clock in milliseconds, so the batching rules
// can be checked exactly; "more than n ms passed" is a difference strictly above n.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/system/win_types.h"
#include "session/input/bounded_recursive_mutex.h"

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
class IMousePacketTarget {
public:
    // Protocol versions 3 and 4: the only ones with mouse packets.
    virtual int IsV5() = 0;
    // The host's slow-link flag.
    virtual int IsSlowLink() = 0;
    // Writes packets, back to back, with one send on RCTL.
    virtual int SendMousePackets(const unsigned char* data, DWORD length) = 0;

protected:
    ~IMousePacketTarget() = default;
};

class CRCMousePacketSender {
public:
    using Clock = std::function<uint64_t()>;

    static constexpr uint64_t kMoveTickMs = 25;
    static constexpr uint64_t kPressQuietMs = 40;
    // How long Stop waits for the thread before it logs and leaves it to the destructor.
    static constexpr DWORD kStopWaitMs = 5000;
    // How long an event or a pause waits for a flush in progress (the channel's own
    // bound on a send from the GUI thread).
    static constexpr DWORD kLockWaitMs = 2000;

    // No thread yet; the clock defaults to the monotonic clock.
    explicit CRCMousePacketSender(Clock clock = {}, DWORD stopWaitMs = kStopWaitMs, DWORD lockWaitMs = kLockWaitMs);
    // Waits for a thread that Stop left running (the session's channel has stopped by
    // then, so its send has returned).
    ~CRCMousePacketSender();
    CRCMousePacketSender(const CRCMousePacketSender&) = delete;
    CRCMousePacketSender& operator=(const CRCMousePacketSender&) = delete;

    // Stores the target (not owned), empties the queues, clears the pause.
    void Init(IMousePacketTarget* target);
    // Clears the stop mark and the pause and starts the thread; false when it could not
    // start.
    bool Start();
    // Tells the thread to end and waits at most kStopWaitMs; false (logged) when it did
    // not end in time. Nothing to do when no thread runs.
    bool Stop();

    // A move: replaces the newest move; queued at once when the previous move is more
    // than kMoveTickMs old. Dropped while paused.
    void MoveEvent(const _tagRCPACKET_MOUSE* packet);
    // A press, release or wheel turn: queued, and on a fast link written at once.
    // Dropped while paused.
    void PressEvent(const _tagRCPACKET_MOUSE* packet);
    // Writes what is due (force: the presses whatever their age). Nothing for protocol
    // versions other than 3 and 4.
    void Flush(int force);
    // Bytes of pending moves (queue and newest move); 0 for versions other than 3 and 4.
    int GetMoveLen();
    // on: writes everything pending, then drops events; off: takes them again.
    void Pause(int on);
    bool IsPaused();

private:
    static DWORD MouseEventSender(void* sender);
    // The thread: asleep while nothing waits; while moves or held presses wait, one
    // Flush(0) every kMoveTickMs; until told to stop.
    void ProcessPacket();
    // Wakes the thread for a tick (events call it with m_csQueue held: m_wakeLock is a leaf).
    void ArmTick();
    bool HasWaitingPackets();
    void WriteMoves();
    uint64_t Now() const;
    // m_csQueue for a caller other than the sender thread, waited for at most
    // m_dwLockWaitMs; not owned when the wait ran out.
    std::unique_lock<BoundedRecursiveMutex> LockBounded();

    Clock m_clock;
    IMousePacketTarget* m_pSession = nullptr;

    DWORD m_dwStopWaitMs;
    DWORD m_dwLockWaitMs;
    BoundedRecursiveMutex m_csQueue;  // guards the fields down to m_tLastMove
    std::vector<unsigned char> m_pressBuf;
    std::vector<unsigned char> m_moveBuf;
    std::vector<unsigned char> m_lastMove;  // one packet or none
    std::atomic<int> m_bPaused{0};          // written under m_csQueue, but for a pause
                                            // that could not wait for it
    uint64_t m_tLastPress = 0;
    uint64_t m_tLastMove = 0;

    std::atomic<int> m_bStop{0};
    std::mutex m_wakeLock;  // leaf: the thread's waits, cut short by Stop
    std::condition_variable m_wake;
    bool m_bTickDue = false;  // under m_wakeLock: something waits for the thread's tick
    HANDLE m_hThread = nullptr;
};
