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
    const DWORD fields[] = {packet.type,   packet.length, packet.x,    packet.y,
                            packet.action, packet.button, packet.count};
    for (DWORD field : fields) {
        PutU32(out, field);
        out += 4;
    }
}

namespace {

// What the bounds make of an event.
enum class Admission { Queued, Dropped, Overflow };

}  // namespace

CRCMousePacketSender::CRCMousePacketSender(Clock clock, DWORD stopWaitMs)
    : m_clock(std::move(clock)), m_dwStopWaitMs(stopWaitMs)
{
}

CRCMousePacketSender::~CRCMousePacketSender()
{
    {
        std::lock_guard<std::mutex> hold(m_csQueue);
        m_bStop = true;
        m_bRunning = false;
    }
    m_wake.notify_all();
    m_postsSent.notify_all();
    JoinWorkerThread(m_hThread);
}

uint64_t CRCMousePacketSender::Now() const
{
    return m_clock ? m_clock() : MonotonicMilliseconds();
}

size_t CRCMousePacketSender::ButtonMark(DWORD button)
{
    switch (button) {
    case kMouseButtonRight:
        return 257;
    case kMouseButtonMiddle:
        return 258;
    default:
        return 256;
    }
}

void CRCMousePacketSender::Init(IMousePacketTarget* target)
{
    std::lock_guard<std::mutex> hold(m_csQueue);
    m_pSession = target;
    ClearLocked();
    m_down.reset();
    m_dropped.reset();
    m_bPaused = 0;
}

void CRCMousePacketSender::ClearLocked()
{
    m_queue.clear();
    m_nPresses = 0;
    m_nReleases = 0;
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
    }
    m_bPaused = 0;
    m_hThread = StartThread(MouseEventSender, this, "MousePacketSender");
    std::lock_guard<std::mutex> hold(m_csQueue);
    m_bRunning = m_hThread != nullptr;
    return m_bRunning;
}

bool CRCMousePacketSender::Stop()
{
    if (!m_hThread)
        return true;
    {
        std::lock_guard<std::mutex> hold(m_csQueue);
        m_bStop = true;
        m_bRunning = false;
    }
    m_wake.notify_all();
    m_postsSent.notify_all();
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
        IMousePacketTarget* target = m_pSession;
        const Batch batch = TakeDueLocked(false);
        // The waiting posts this batch covers: all of them once the ordered queue is empty.
        const uint64_t covered = m_queue.empty() ? m_nWaitingPosts : m_nPostsSent;
        if (!batch.empty()) {
            hold.unlock();
            for (const Run& run : batch)
                target->SendPackets(run.tag, run.bytes.data(), static_cast<DWORD>(run.bytes.size()));
            hold.lock();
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
    const bool pressesDue = !m_queue.empty() && (force || m_bDueNow || Now() - m_tLastPress > kPressQuietMs);
    m_bDueNow = false;
    Run moves{kVChannelTagRCTL, {}};
    moves.bytes.swap(m_moveBuf);
    moves.bytes.insert(moves.bytes.end(), m_lastMove.begin(), m_lastMove.end());
    m_lastMove.clear();
    if (!moves.bytes.empty())
        batch.push_back(std::move(moves));
    if (!pressesDue)
        return batch;
    for (Run& run : m_queue) {
        if (!batch.empty() && batch.back().tag == run.tag)
            batch.back().bytes.insert(batch.back().bytes.end(), run.bytes.begin(), run.bytes.end());
        else
            batch.push_back(std::move(run));
    }
    m_queue.clear();
    m_nPresses = 0;
    m_nReleases = 0;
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

bool CRCMousePacketSender::AdmitPressLocked(size_t mark)
{
    // The auto-repeat of a press that was dropped.
    if (m_dropped[mark])
        return false;
    if (m_nPresses >= kMaxPendingPresses) {
        // Unless the host holds it already, its repeats and its release go with it.
        if (!m_down[mark])
            m_dropped[mark] = true;
        return false;
    }
    ++m_nPresses;
    m_down[mark] = true;
    return true;
}

bool CRCMousePacketSender::AdmitReleaseLocked(size_t mark)
{
    if (m_dropped[mark]) {
        m_dropped[mark] = false;
        return false;
    }
    if (m_down[mark]) {
        // The host saw (or will see) it go down: its release always goes.
        m_down[mark] = false;
        return true;
    }
    if (m_nReleases >= kMaxPendingPresses)
        return false;
    ++m_nReleases;
    return true;
}

void CRCMousePacketSender::NoteOverflow(bool first)
{
    if (first)
        TK_LOG("the host takes no input: presses beyond %zu waiting are dropped with their releases\n",
               kMaxPendingPresses);
}

void CRCMousePacketSender::MoveEvent(const _tagRCPACKET_MOUSE* packet)
{
    {
        std::lock_guard<std::mutex> hold(m_csQueue);
        if (m_bPaused)
            return;
        m_lastMove.resize(kMousePacketSize);
        PutMousePacket(m_lastMove.data(), *packet);
        const uint64_t now = Now();
        // A full queue keeps only the newest move, in the slot.
        if (now - m_tLastMove > kMoveTickMs && m_moveBuf.size() < kMaxPendingMoves * kMousePacketSize) {
            m_moveBuf.insert(m_moveBuf.end(), m_lastMove.begin(), m_lastMove.end());
            m_lastMove.clear();
        }
        m_tLastMove = now;
    }
    m_wake.notify_one();
}

void CRCMousePacketSender::PressEvent(const _tagRCPACKET_MOUSE* packet)
{
    bool overflow = false;
    {
        std::lock_guard<std::mutex> hold(m_csQueue);
        if (m_bPaused)
            return;
        bool queued;
        if (packet->action == kMouseActionPress) {
            queued = AdmitPressLocked(ButtonMark(packet->button));
            overflow = !queued && m_nPresses >= kMaxPendingPresses;
        } else if (packet->action == kMouseActionRelease) {
            queued = AdmitReleaseLocked(ButtonMark(packet->button));
            overflow = !queued && m_nReleases >= kMaxPendingPresses;
        } else {
            queued = m_nPresses < kMaxPendingPresses;
            overflow = !queued;
            m_nPresses += queued ? 1 : 0;
        }
        if (queued) {
            unsigned char bytes[kMousePacketSize];
            PutMousePacket(bytes, *packet);
            AppendLocked(kVChannelTagRCTL, bytes, kMousePacketSize);
            m_tLastPress = Now();
            if (!m_pSession || !m_pSession->IsSlowLink())
                m_bDueNow = true;
        }
        overflow = overflow && !std::exchange(m_bOverflowing, true);
    }
    m_wake.notify_one();
    NoteOverflow(overflow);
}

void CRCMousePacketSender::KeyEvent(int down, unsigned vk, const unsigned char* packet, DWORD length)
{
    bool overflow = false;
    {
        std::lock_guard<std::mutex> hold(m_csQueue);
        const size_t mark = vk & 0xFF;
        const bool queued = down ? AdmitPressLocked(mark) : AdmitReleaseLocked(mark);
        if (queued) {
            AppendLocked(kVChannelTagRCTL, packet, length);
            m_bDueNow = true;
        } else {
            overflow = (down ? m_nPresses : m_nReleases) >= kMaxPendingPresses && !std::exchange(m_bOverflowing, true);
        }
    }
    m_wake.notify_one();
    NoteOverflow(overflow);
}

bool CRCMousePacketSender::QueueOtherLocked(DWORD tag, const unsigned char* data, DWORD length)
{
    if (length > kMaxPendingOtherBytes - m_nOtherBytes)
        return false;
    AppendLocked(tag, data, length);
    m_nOtherBytes += length;
    m_bDueNow = true;
    return true;
}

bool CRCMousePacketSender::PostPackets(DWORD tag, const unsigned char* data, DWORD length)
{
    bool queued;
    {
        std::lock_guard<std::mutex> hold(m_csQueue);
        queued = QueueOtherLocked(tag, data, length);
    }
    if (!queued) {
        TK_LOG("the host takes no data: %u bytes for channel 0x%08X are dropped\n", static_cast<unsigned>(length),
               static_cast<unsigned>(tag));
        return false;
    }
    m_wake.notify_one();
    return true;
}

bool CRCMousePacketSender::PostPacketsAndWait(DWORD tag, const unsigned char* data, DWORD length)
{
    std::unique_lock<std::mutex> hold(m_csQueue);
    if (!m_bRunning || m_bStop || !QueueOtherLocked(tag, data, length))
        return false;
    const uint64_t post = ++m_nWaitingPosts;
    m_wake.notify_one();
    m_postsSent.wait(hold, [&] { return m_nPostsSent >= post || m_bStop; });
    return true;
}

void CRCMousePacketSender::Flush(int force)
{
    IMousePacketTarget* target;
    Batch batch;
    {
        std::lock_guard<std::mutex> hold(m_csQueue);
        target = m_pSession;
        batch = TakeDueLocked(force != 0);
    }
    for (const Run& run : batch)
        target->SendPackets(run.tag, run.bytes.data(), static_cast<DWORD>(run.bytes.size()));
}

int CRCMousePacketSender::GetMoveLen()
{
    std::lock_guard<std::mutex> hold(m_csQueue);
    if (!m_pSession || !m_pSession->IsV5())
        return 0;
    return static_cast<int>(m_moveBuf.size() + m_lastMove.size());
}

void CRCMousePacketSender::Pause(int on)
{
    {
        std::lock_guard<std::mutex> hold(m_csQueue);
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

bool CRCMousePacketSender::WaitUntilAsleep(uint64_t timeoutMs)
{
    std::unique_lock<std::mutex> hold(m_csQueue);
    // An event since the thread fell asleep wakes it: it does not count as asleep then.
    return m_asleepChanged.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                    [this] { return m_bAsleep && !m_bDueNow && !HasWaitingLocked(); });
}
