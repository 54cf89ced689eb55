/*
 * Runs a worker thread that drains a queue guarded by m_csQueue to the channel, or to the target's
 * SendPackets. The event methods encode packets, append them under the lock, set m_bDueNow when
 * they must go at once, and wake the thread through m_wake. ProcessPacket then takes a Batch with
 * TakeDueLocked and sends it with SendBatch after unlocking. Moves live in m_moveBuf and the
 * one-packet slot m_lastMove; everything else shares the ordered run list m_queue. m_asleepChanged
 * serves the WaitUntil methods and m_postsSent serves PostPacketsAndWait. Without Init there is no
 * target, and TakeDueLocked discards whatever is queued.
 */
#include "session/input/mouse_packet_sender.h"

#include <chrono>
#include <utility>

#include "base/worker_join.h"
#include "platform/kernel/thread_start.h"
#include "platform/time/monotonic_time.h"
#include "session/channels/vchannel.h"
#include "session/channels/wire_bytes.h"
#include "toolkit/log.h"

void PutMousePacket(unsigned char* out, const _tagRCPACKET_MOUSE& packet)
{
    // The field order is the wire order; seven four-byte fields fill kMousePacketSize (28) bytes.
    const DWORD fields[] = {packet.type,   packet.length, packet.x,    packet.y,
                            packet.action, packet.button, packet.count};
    for (DWORD field : fields) {
        PutU32(out, field);
        out += 4;
    }
}

CRCMousePacketSender::CRCMousePacketSender(Clock clock, DWORD stopWaitMs, ThreadStarter starter)
    : m_clock(std::move(clock)), m_dwStopWaitMs(stopWaitMs), m_startThread(std::move(starter))
{
}

CRCMousePacketSender::~CRCMousePacketSender()
{
    {
        std::lock_guard<std::mutex> hold(m_csQueue);
        m_bStop = true;
        // With m_bRunning false, any PostPacketsAndWait that has not yet queued returns false.
        m_bRunning = false;
    }
    m_wake.notify_all();
    // Wakes callers blocked in PostPacketsAndWait; they see m_bStop and return, so they do not
    // block the join.
    m_postsSent.notify_all();
    JoinWorkerThread(m_hThread);
}

uint64_t CRCMousePacketSender::Now() const
{
    return m_clock ? m_clock() : MonotonicMilliseconds();
}

void CRCMousePacketSender::Init(IMousePacketTarget* target)
{
    std::lock_guard<std::mutex> hold(m_csQueue);
    m_pSession = target;
    // Init also resets m_nRefusedBytes and m_bEnded, so GetUnsentBytes counts from here and a
    // sender ended by Stop takes input again.
    ClearLocked();
    m_nRefusedBytes = 0;
    m_bEnded = false;
    m_bPaused = 0;
}

void CRCMousePacketSender::Retarget(IMousePacketTarget* target)
{
    std::lock_guard<std::mutex> hold(m_csQueue);
    m_pSession = target;
}

void CRCMousePacketSender::SendThrough(std::shared_ptr<CVChannel> channel)
{
    std::lock_guard<std::mutex> hold(m_csQueue);
    m_pChannel = std::move(channel);
}

bool CRCMousePacketSender::WaitUntilSent(uint64_t timeoutMs)
{
    std::unique_lock<std::mutex> hold(m_csQueue);
    // Makes everything queued due now instead of after the move tick or kPressQuietMs, so the wait
    // measures the sending, not the batching delay.
    m_bDueNow = m_bDueNow || HasWaitingLocked();
    m_wake.notify_one();
    // The thread notifies m_asleepChanged when it falls asleep and around each batch, the only
    // moments this predicate can turn true.
    return m_asleepChanged.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                    [this] { return !m_bSending && !HasWaitingLocked(); });
}

uint64_t CRCMousePacketSender::GetUnsentBytes()
{
    std::lock_guard<std::mutex> hold(m_csQueue);
    // m_lastMove holds one packet (28 bytes) or nothing.
    uint64_t unsent = m_nRefusedBytes + m_moveBuf.size() + m_lastMove.size();
    for (const Run& run : m_queue)
        unsent += run.bytes.size();
    return unsent;
}

void CRCMousePacketSender::EndWaits()
{
    {
        std::lock_guard<std::mutex> hold(m_csQueue);
        // Set under the lock so that a waiter checking its predicate cannot miss it between the
        // check and the wait.
        m_bWaitsEnded = true;
    }
    m_postsSent.notify_all();
}

void CRCMousePacketSender::ClearLocked()
{
    m_queue.clear();
    m_nPresses = 0;
    m_nOtherBytes = 0;
    m_moveBuf.clear();
    m_lastMove.clear();
    m_bOverflowing = false;
    m_bDueNow = false;
}

bool CRCMousePacketSender::Start()
{
    if (m_hThread)
        return true;
    {
        std::lock_guard<std::mutex> hold(m_csQueue);
        m_bStop = false;
        m_bEnded = false;
    }
    // m_bPaused is atomic, so it is written outside the lock.
    m_bPaused = 0;
    m_hThread = m_startThread ? m_startThread(MouseEventSender, this, "MousePacketSender")
                              : StartThread(MouseEventSender, this, "MousePacketSender");
    {
        std::lock_guard<std::mutex> hold(m_csQueue);
        // Set only once the handle is known, so PostPacketsAndWait refuses posts until a thread
        // exists to send them.
        m_bRunning = m_hThread != nullptr;
        if (!m_bRunning) {
            // Nothing would ever leave: the callers learn it from every later post.
            m_bEnded = true;
            ClearLocked();
        }
    }
    if (!m_hThread)
        TK_LOG("the thread MousePacketSender did not start: no input reaches the host\n");
    return m_hThread != nullptr;
}

bool CRCMousePacketSender::Stop()
{
    if (!m_hThread)
        return true;
    {
        std::lock_guard<std::mutex> hold(m_csQueue);
        m_bStop = true;
        m_bRunning = false;
        m_bEnded = true;
    }
    m_wake.notify_all();
    m_postsSent.notify_all();
    // On a time-out m_hThread stays set, so the destructor's JoinWorkerThread still waits for the
    // thread.
    if (WaitForSingleObject(m_hThread, m_dwStopWaitMs) != WAIT_OBJECT_0) {
        // Its send waits for the channel, which stops at the end of the session; the
        // destructor joins it then.
        TK_LOG("MousePacketSender did not end within %u ms\n", static_cast<unsigned>(m_dwStopWaitMs));
        return false;
    }
    JoinWorkerThread(m_hThread);
    m_hThread = nullptr;
    return true;
}

DWORD CRCMousePacketSender::MouseEventSender(void* sender)
{
    static_cast<CRCMousePacketSender*>(sender)->ProcessPacket();
    return 0;
}

void CRCMousePacketSender::ProcessPacket()
{
    std::unique_lock<std::mutex> hold(m_csQueue);
    for (;;) {
        // The thread sleeps without a time-out only while nothing is queued; m_bAsleep lets
        // WaitUntilAsleep observe that state.
        while (!m_bStop && !m_bDueNow && !HasWaitingLocked()) {
            m_bAsleep = true;
            m_asleepChanged.notify_all();
            m_wake.wait(hold);
        }
        m_bAsleep = false;
        // Only moves or a slow link's presses wait: one tick, so moves leave at most once
        // a tick; anything due at once cuts it short.
        if (!m_bStop && !m_bDueNow)
            m_wake.wait_for(hold, std::chrono::milliseconds(kMoveTickMs), [this] { return m_bStop || m_bDueNow; });
        if (m_bStop)
            return;
        // Target and channel are copied under the lock; the shared_ptr copy keeps the channel
        // alive through the send even if SendThrough replaces it.
        IMousePacketTarget* target = m_pSession;
        const std::shared_ptr<CVChannel> channel = m_pChannel;
        const Batch batch = TakeDueLocked(false);
        // The waiting posts this batch covers: all of them once the ordered queue is empty.
        const uint64_t covered = m_queue.empty() ? m_nWaitingPosts : m_nPostsSent;
        if (!batch.empty()) {
            m_bSending = true;
            m_asleepChanged.notify_all();
            // Unlocked so that events keep queuing while the channel blocks; m_bSending keeps
            // WaitUntilSent from reporting completion mid-send.
            hold.unlock();
            const uint64_t refused = SendBatch(batch, target, channel.get());
            hold.lock();
            m_nRefusedBytes += refused;
            m_bSending = false;
            m_asleepChanged.notify_all();
        }
        if (covered != m_nPostsSent) {
            m_nPostsSent = covered;
            m_postsSent.notify_all();
        }
    }
}

bool CRCMousePacketSender::HasWaitingLocked() const
{
    return !m_queue.empty() || !m_moveBuf.empty() || !m_lastMove.empty();
}

CRCMousePacketSender::Batch CRCMousePacketSender::TakeDueLocked(bool force)
{
    Batch batch;
    if (!m_pSession || !m_pSession->IsV5()) {
        // Nothing of it can ever leave.
        ClearLocked();
        return batch;
    }
    // A slow-link press at t=100 counts as due on the first tick at t=141 or later, not at t=140,
    // because the difference must be strictly above 40.
    const bool pressesDue = !m_queue.empty() && (force || m_bDueNow || Now() - m_tLastPress > kPressQuietMs);
    // Cleared unconditionally, because the batch taken now covers whatever set the flag.
    m_bDueNow = false;
    Run moves{kVChannelTagRCTL, {}};
    // Moves come first: queued moves, then the slot, all in one RCTL run ahead of any presses
    // taken now.
    moves.bytes.swap(m_moveBuf);
    moves.bytes.insert(moves.bytes.end(), m_lastMove.begin(), m_lastMove.end());
    m_lastMove.clear();
    if (!moves.bytes.empty())
        batch.push_back(std::move(moves));
    if (!pressesDue)
        return batch;
    for (Run& run : m_queue) {
        // Neighbouring runs on the same channel merge, so a leading RCTL run from the queue joins
        // the moves and is written in the same send.
        if (!batch.empty() && batch.back().tag == run.tag)
            batch.back().bytes.insert(batch.back().bytes.end(), run.bytes.begin(), run.bytes.end());
        else
            batch.push_back(std::move(run));
    }
    m_queue.clear();
    m_nPresses = 0;
    m_nOtherBytes = 0;
    m_bOverflowing = false;
    return batch;
}

void CRCMousePacketSender::AppendLocked(DWORD tag, const unsigned char* data, DWORD length)
{
    if (m_queue.empty() || m_queue.back().tag != tag)
        m_queue.push_back(Run{tag, {}});
    m_queue.back().bytes.insert(m_queue.back().bytes.end(), data, data + length);
}

bool CRCMousePacketSender::QueueInputLocked(bool press, const unsigned char* data, DWORD length, bool* overflowBegins)
{
    *overflowBegins = false;
    if (m_bEnded)
        return false;
    if (press) {
        if (m_nPresses >= kMaxPendingPresses) {
            *overflowBegins = !std::exchange(m_bOverflowing, true);
            return false;
        }
        ++m_nPresses;
    }
    // Every input packet goes on RCTL, whatever channel the previous run used.
    AppendLocked(kVChannelTagRCTL, data, length);
    return true;
}

void CRCMousePacketSender::NoteOverflow(bool first)
{
    // Called after the lock is released, so logging never holds m_csQueue.
    if (first)
        TK_LOG("the host takes no input: presses beyond %zu waiting are dropped\n", kMaxPendingPresses);
}

bool CRCMousePacketSender::MoveEvent(const _tagRCPACKET_MOUSE* packet)
{
    {
        std::lock_guard<std::mutex> hold(m_csQueue);
        if (m_bPaused || m_bEnded)
            return false;
        m_lastMove.resize(kMousePacketSize);
        PutMousePacket(m_lastMove.data(), *packet);
        const uint64_t now = Now();
        // A full queue keeps only the newest move, in the slot.
        if (now - m_tLastMove > kMoveTickMs && m_moveBuf.size() < kMaxPendingMoves * kMousePacketSize) {
            m_moveBuf.insert(m_moveBuf.end(), m_lastMove.begin(), m_lastMove.end());
            m_lastMove.clear();
        }
        // Updated on every move, so motion with gaps under 25 ms only refreshes the slot, which
        // leaves when the thread next takes a batch.
        m_tLastMove = now;
    }
    m_wake.notify_one();
    return true;
}

bool CRCMousePacketSender::PressEvent(const _tagRCPACKET_MOUSE* packet)
{
    const bool release = packet->action == kMouseActionRelease;
    bool queued = false;
    bool overflow = false;
    {
        std::lock_guard<std::mutex> hold(m_csQueue);
        // A release goes while paused too: the host saw its press.
        if (m_bPaused && !release)
            return false;
        unsigned char bytes[kMousePacketSize];
        PutMousePacket(bytes, *packet);
        queued = QueueInputLocked(!release, bytes, kMousePacketSize, &overflow);
        if (queued) {
            m_tLastPress = Now();
            // Without a target, presses are treated as on a fast link; on a slow link m_bDueNow is
            // left alone and kPressQuietMs decides.
            if (!m_pSession || !m_pSession->IsSlowLink())
                m_bDueNow = true;
        }
    }
    m_wake.notify_one();
    NoteOverflow(overflow);
    return queued;
}

bool CRCMousePacketSender::KeyEvent(int down, const unsigned char* packet, DWORD length)
{
    bool queued = false;
    bool overflow = false;
    {
        std::lock_guard<std::mutex> hold(m_csQueue);
        queued = QueueInputLocked(down != 0, packet, length, &overflow);
        // Keys ignore both the pause and the slow-link delay.
        if (queued)
            m_bDueNow = true;
    }
    m_wake.notify_one();
    NoteOverflow(overflow);
    return queued;
}

bool CRCMousePacketSender::QueueOtherLocked(DWORD tag, const unsigned char* data, DWORD length)
{
    // Compared against the room left: with 10 bytes short of the bound already queued, an 11-byte
    // post is refused and a 10-byte one fits.
    if (m_bEnded || length > kMaxPendingOtherBytes - m_nOtherBytes)
        return false;
    AppendLocked(tag, data, length);
    m_nOtherBytes += length;
    m_bDueNow = true;
    return true;
}

bool CRCMousePacketSender::PostPackets(DWORD tag, const unsigned char* data, DWORD length)
{
    bool queued;
    bool ended;
    {
        std::lock_guard<std::mutex> hold(m_csQueue);
        queued = QueueOtherLocked(tag, data, length);
        // Read under the lock to choose the reason the log line gives.
        ended = m_bEnded;
    }
    if (!queued) {
        TK_LOG("%s: %u bytes for channel 0x%08X are dropped\n",
               ended ? "nothing is sent any more" : "the host takes no data", static_cast<unsigned>(length),
               static_cast<unsigned>(tag));
        return false;
    }
    m_wake.notify_one();
    return true;
}

bool CRCMousePacketSender::PostPacketsAndWait(DWORD tag, const unsigned char* data, DWORD length)
{
    std::unique_lock<std::mutex> hold(m_csQueue);
    // m_bRunning is false before Start, after a failed start and after Stop; the caller then sends
    // the packets itself instead of waiting for a thread that will not send them.
    if (!m_bRunning || m_bStop || !QueueOtherLocked(tag, data, length))
        return false;
    if (m_bWaitsEnded) {
        m_wake.notify_one();
        // After EndWaits the packets stay queued for the thread, but the caller does not wait.
        return true;
    }
    // Posts are numbered from 1. The thread raises m_nPostsSent to the highest number its batch
    // covered, so a post at or below that number has passed through SendBatch.
    const uint64_t post = ++m_nWaitingPosts;
    m_wake.notify_one();
    m_postsSent.wait(hold, [&] { return m_nPostsSent >= post || m_bStop || m_bWaitsEnded; });
    return true;
}

void CRCMousePacketSender::Flush(int force)
{
    IMousePacketTarget* target;
    std::shared_ptr<CVChannel> channel;
    Batch batch;
    {
        std::lock_guard<std::mutex> hold(m_csQueue);
        target = m_pSession;
        channel = m_pChannel;
        // The same take-then-send path as ProcessPacket, on the calling thread, with refused bytes
        // added under the lock afterwards.
        batch = TakeDueLocked(force != 0);
    }
    const uint64_t refused = SendBatch(batch, target, channel.get());
    std::lock_guard<std::mutex> hold(m_csQueue);
    m_nRefusedBytes += refused;
}

uint64_t CRCMousePacketSender::SendBatch(const Batch& batch, IMousePacketTarget* target, CVChannel* channel)
{
    uint64_t refused = 0;
    for (const Run& run : batch) {
        const DWORD length = static_cast<DWORD>(run.bytes.size());
        if (channel) {
            DWORD taken = 0;
            // A partial channel send counts only the bytes it did not take; a target send is
            // counted whole.
            if (!channel->Send(run.tag, run.bytes.data(), length, &taken))
                refused += length - taken;
        } else if (!target->SendPackets(run.tag, run.bytes.data(), length)) {
            refused += length;
        }
    }
    return refused;
}

void CRCMousePacketSender::Pause(int on)
{
    {
        std::lock_guard<std::mutex> hold(m_csQueue);
        // Pausing with input pending makes it due now, so what was queued before the pause still
        // leaves promptly.
        if (on && HasWaitingLocked())
            m_bDueNow = true;
        m_bPaused = on ? 1 : 0;
    }
    m_wake.notify_one();
}

bool CRCMousePacketSender::IsPaused()
{
    return m_bPaused != 0;
}

bool CRCMousePacketSender::WaitUntilSendingEveryPress(uint64_t timeoutMs)
{
    std::unique_lock<std::mutex> hold(m_csQueue);
    return m_asleepChanged.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] {
        // m_nPresses does not count releases, so a release may still sit in m_queue while this
        // predicate holds.
        return m_bSending && m_nPresses == 0 && m_moveBuf.empty() && m_lastMove.empty();
    });
}

bool CRCMousePacketSender::WaitUntilAsleep(uint64_t timeoutMs)
{
    std::unique_lock<std::mutex> hold(m_csQueue);
    // An event since the thread fell asleep wakes it: it does not count as asleep then.
    return m_asleepChanged.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                    [this] { return m_bAsleep && !m_bDueNow && !HasWaitingLocked(); });
}
