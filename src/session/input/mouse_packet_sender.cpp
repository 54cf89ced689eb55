#include "session/input/mouse_packet_sender.h"

#include <chrono>

#include "base/worker_join.h"
#include "platform/kernel/thread_start.h"
#include "platform/time/monotonic_time.h"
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

void Append(std::vector<unsigned char>& buffer, const _tagRCPACKET_MOUSE& packet)
{
    const size_t at = buffer.size();
    buffer.resize(at + kMousePacketSize);
    PutMousePacket(buffer.data() + at, packet);
}

}  // namespace

CRCMousePacketSender::CRCMousePacketSender(Clock clock, DWORD stopWaitMs, DWORD lockWaitMs)
    : m_clock(std::move(clock)), m_dwStopWaitMs(stopWaitMs), m_dwLockWaitMs(lockWaitMs)
{
}

std::unique_lock<BoundedRecursiveMutex> CRCMousePacketSender::LockBounded()
{
    std::unique_lock<BoundedRecursiveMutex> hold(m_csQueue, std::defer_lock);
    if (!hold.try_lock_for(std::chrono::milliseconds(m_dwLockWaitMs)))
        TK_LOG("a flush of pointer events is stuck in the channel: this event is dropped\n");
    return hold;
}

CRCMousePacketSender::~CRCMousePacketSender()
{
    {
        // Under the lock: the thread's untimed wait must not miss it.
        std::lock_guard<std::mutex> hold(m_wakeLock);
        m_bStop = 1;
    }
    m_wake.notify_all();
    JoinWorkerThread(m_hThread);
}

uint64_t CRCMousePacketSender::Now() const
{
    return m_clock ? m_clock() : MonotonicMilliseconds();
}

void CRCMousePacketSender::Init(IMousePacketTarget* target)
{
    std::lock_guard<BoundedRecursiveMutex> hold(m_csQueue);
    m_pSession = target;
    m_pressBuf.clear();
    m_moveBuf.clear();
    m_lastMove.clear();
    m_bPaused = 0;
}

bool CRCMousePacketSender::Start()
{
    if (m_hThread)
        return true;
    m_bStop = 0;
    m_bPaused = 0;
    m_hThread = StartThread(MouseEventSender, this, "MousePacketSender");
    return m_hThread != nullptr;
}

bool CRCMousePacketSender::Stop()
{
    if (!m_hThread)
        return true;
    {
        std::lock_guard<std::mutex> hold(m_wakeLock);
        m_bStop = 1;
    }
    m_wake.notify_all();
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
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(m_wakeLock);
            // Asleep while nothing waits; then one tick, so moves leave at most once a tick.
            m_wake.wait(hold, [this] { return m_bStop.load() != 0 || m_bTickDue; });
            m_wake.wait_for(hold, std::chrono::milliseconds(kMoveTickMs), [this] { return m_bStop.load() != 0; });
            // Events from here on arm the next tick (the flush below may already take them).
            m_bTickDue = false;
        }
        if (m_bStop)
            return;
        Flush(0);
        if (HasWaitingPackets())
            ArmTick();
    }
}

void CRCMousePacketSender::ArmTick()
{
    std::lock_guard<std::mutex> hold(m_wakeLock);
    if (m_bTickDue)
        return;
    m_bTickDue = true;
    m_wake.notify_all();
}

bool CRCMousePacketSender::HasWaitingPackets()
{
    std::lock_guard<BoundedRecursiveMutex> hold(m_csQueue);
    return !m_pressBuf.empty() || !m_moveBuf.empty() || !m_lastMove.empty();
}

void CRCMousePacketSender::MoveEvent(const _tagRCPACKET_MOUSE* packet)
{
    const auto hold = LockBounded();
    if (!hold.owns_lock() || m_bPaused)
        return;
    m_lastMove.clear();
    Append(m_lastMove, *packet);
    const uint64_t now = Now();
    if (now - m_tLastMove > kMoveTickMs) {
        m_moveBuf.insert(m_moveBuf.end(), m_lastMove.begin(), m_lastMove.end());
        m_lastMove.clear();
    }
    m_tLastMove = now;
    ArmTick();
}

void CRCMousePacketSender::PressEvent(const _tagRCPACKET_MOUSE* packet)
{
    const auto hold = LockBounded();
    if (!hold.owns_lock() || m_bPaused)
        return;
    m_tLastPress = Now();
    Append(m_pressBuf, *packet);
    if (!m_pSession || !m_pSession->IsSlowLink())
        Flush(1);
    else
        ArmTick();
}

void CRCMousePacketSender::WriteMoves()
{
    if (!m_moveBuf.empty())
        m_pSession->SendMousePackets(m_moveBuf.data(), static_cast<DWORD>(m_moveBuf.size()));
    if (!m_lastMove.empty())
        m_pSession->SendMousePackets(m_lastMove.data(), static_cast<DWORD>(m_lastMove.size()));
    m_moveBuf.clear();
    m_lastMove.clear();
}

void CRCMousePacketSender::Flush(int force)
{
    std::lock_guard<BoundedRecursiveMutex> hold(m_csQueue);
    if (!m_pSession || !m_pSession->IsV5())
        return;
    if (!m_pressBuf.empty() && (force || Now() - m_tLastPress > kPressQuietMs)) {
        WriteMoves();
        m_pSession->SendMousePackets(m_pressBuf.data(), static_cast<DWORD>(m_pressBuf.size()));
        m_pressBuf.clear();
    }
    if (GetMoveLen() > 0)
        WriteMoves();
}

int CRCMousePacketSender::GetMoveLen()
{
    std::lock_guard<BoundedRecursiveMutex> hold(m_csQueue);
    if (!m_pSession || !m_pSession->IsV5())
        return 0;
    return static_cast<int>(m_moveBuf.size() + m_lastMove.size());
}

void CRCMousePacketSender::Pause(int on)
{
    if (!on) {
        m_bPaused = 0;
        return;
    }
    const auto hold = LockBounded();
    if (hold.owns_lock())
        Flush(1);
    m_bPaused = 1;
}

bool CRCMousePacketSender::IsPaused()
{
    return m_bPaused != 0;
}
