/*
 * Implements one channel's send ring and the waits around it. A queueing call first waits out a
 * pause, then takes the channel's hold (m_bQueueing) so that no other caller's bytes land between
 * its own. It then copies its data into free space in quarter-ring chunks; when the ring is full
 * it wakes the sender and waits on m_space. The sender's Send writes frames straight from the ring
 * and advances m_dwRead after each one. SendNow and QueueAddNoWait never wait; SendNow takes the
 * same hold, so a queueing call cannot get ahead of its frame.
 */
#include "session/channels/vchannel_item.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "session/channels/vchannel.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long a full ring's writer waits before it looks again; the sender's progress,
// a stop and a pause wake it earlier.
constexpr std::chrono::milliseconds kRoomWait{500};
// The same for a writer that waits for the host to resume.
constexpr std::chrono::milliseconds kResumeWait{100};

}  // namespace

CVChannelItem::CVChannelItem(CVChannel* owner, DWORD tag, VChannelReceiveCallback callback, void* callbackData,
                             int priority, DWORD ringSize)
    : m_nBasePriority(priority),
      m_nCurPriority(priority),
      m_pOwner(owner),
      m_dwTag(tag),
      m_pfnReceive(callback),
      m_pReceiveData(callbackData),
      m_dwRingSize(std::max<DWORD>(ringSize, 2))
{
    // The size was raised to at least 2 above, since one slot always stays free to tell full from
    // empty; a requested size of 0 becomes 2, which holds 1 byte.
    m_pRing = static_cast<unsigned char*>(std::malloc(m_dwRingSize));
    if (!m_pRing)
        throw std::bad_alloc();
}

CVChannelItem::~CVChannelItem()
{
    std::free(m_pRing);
}

void CVChannelItem::SetProgressCallback(VChannelProgressCallback callback, void* progressData)
{
    std::lock_guard<std::mutex> progress(m_progressLock);
    m_pfnProgress = callback;
    m_pProgressData = progressData;
}

void CVChannelItem::ReportProgress(DWORD done, DWORD total)
{
    std::lock_guard<std::mutex> progress(m_progressLock);
    if (m_pfnProgress)
        m_pfnProgress(m_pProgressData, m_dwTag, 0, done, total, 0);
}

bool CVChannelItem::TakeQueue(const VChannelDeadline& deadline)
{
    std::unique_lock<std::mutex> ring(m_ringLock);
    // The wait sits in a loop because notify_all wakes every waiter and another caller may take
    // the hold first. Each wait is capped at kRoomWait, so GivesUpWaiting is checked again at
    // least that often.
    while (m_bQueueing) {
        if (m_pOwner->GivesUpWaiting() || !WaitLocked(ring, kRoomWait, deadline))
            return false;
    }
    m_bQueueing = true;
    return true;
}

void CVChannelItem::ReleaseQueue()
{
    std::lock_guard<std::mutex> ring(m_ringLock);
    m_bQueueing = false;
    m_space.notify_all();
}

bool CVChannelItem::IsPaused() const
{
    return m_dwTag != kVChannelTagControl && m_pOwner->IsPaused();
}

DWORD CVChannelItem::QueuedLocked() const
{
    // When the write position has wrapped behind the read position: with a size of 8, read at 6
    // and write at 2, 8 - 6 + 2 = 4 bytes are queued.
    return m_dwWrite >= m_dwRead ? m_dwWrite - m_dwRead : m_dwRingSize - m_dwRead + m_dwWrite;
}

DWORD CVChannelItem::GetQueued()
{
    std::lock_guard<std::mutex> ring(m_ringLock);
    return QueuedLocked();
}

void CVChannelItem::WakeWaiters()
{
    // Under the lock, so that a waiter between its test and its wait cannot miss it.
    std::lock_guard<std::mutex> ring(m_ringLock);
    m_space.notify_all();
}

bool CVChannelItem::WaitLocked(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds maxWait,
                               const VChannelDeadline& deadline)
{
    // This returns true when the wait ends at maxWait or the deadline, or on a notify. It returns
    // false only on the next call, once the deadline has already passed, so callers look at their
    // condition once more before giving up.
    auto until = Clock::now() + maxWait;
    if (deadline) {
        if (Clock::now() >= *deadline)
            return false;
        until = std::min(until, *deadline);
    }
    m_space.wait_until(lock, until);
    return true;
}

VChannelQueueResult CVChannelItem::QueueAdd(const Part* parts, int count, const VChannelDeadline& deadline,
                                            DWORD* taken)
{
    DWORD ignored = 0;
    if (!taken)
        taken = &ignored;
    *taken = 0;
    {
        std::unique_lock<std::mutex> ring(m_ringLock);
        while (IsPaused() && !m_pOwner->GivesUpWaiting()) {
            if (!WaitLocked(ring, kResumeWait, deadline))
                return VChannelQueueResult::TimedOut;
        }
    }
    // Checked again because the pause loop also ends when the caller gives up.
    if (m_pOwner->GivesUpWaiting())
        return VChannelQueueResult::Stopped;

    if (!TakeQueue(deadline))
        return m_pOwner->GivesUpWaiting() ? VChannelQueueResult::Stopped : VChannelQueueResult::TimedOut;
    const VChannelQueueResult result = QueueAddHeld(parts, count, deadline, taken);
    ReleaseQueue();
    return result;
}

VChannelQueueResult CVChannelItem::QueueAddHeld(const Part* parts, int count, const VChannelDeadline& deadline,
                                                DWORD* taken)
{
    DWORD total = 0;
    for (int i = 0; i < count; ++i)
        total += parts[i].length;
    // A ring of 4096 gives 1024-byte chunks, each well under the ring size, so the sender can
    // drain earlier chunks while later ones wait for room. Rings smaller than 4 get 1-byte chunks.
    const DWORD chunkSize = std::max<DWORD>(m_dwRingSize / 4, 1);
    DWORD done = 0;
    for (int i = 0; i < count; ++i) {
        for (DWORD offset = 0; offset < parts[i].length;) {
            const DWORD chunk = std::min(chunkSize, parts[i].length - offset);
            const VChannelQueueResult result = QueueAddChunk(parts[i].data + offset, chunk, deadline);
            // A call given up in the middle of its data leaves a hole in the channel.
            const bool gaveUp = result == VChannelQueueResult::TimedOut ||
                                (result == VChannelQueueResult::Stopped && !m_pOwner->IsStopped());
            // done > 0 tells a partly queued call from one that queued nothing.
            if (gaveUp && done > 0)
                return VChannelQueueResult::TimedOutPartly;
            if (result != VChannelQueueResult::Queued)
                return result;
            offset += chunk;
            done += chunk;
            *taken = done;
            ReportProgress(done, total);
        }
    }
    return VChannelQueueResult::Queued;
}

VChannelQueueResult CVChannelItem::QueueAddChunk(const unsigned char* data, DWORD length,
                                                 const VChannelDeadline& deadline)
{
    if (length >= m_dwRingSize)
        return VChannelQueueResult::Dropped;
    std::unique_lock<std::mutex> ring(m_ringLock);
    for (;;) {
        if (m_pOwner->GivesUpWaiting())
            return VChannelQueueResult::Stopped;
        // One byte always stays free: with a size of 8 and 4 queued, 8 - 4 - 1 = 3 bytes fit.
        if (m_dwRingSize - QueuedLocked() - 1 >= length) {
            // The copy is split at the ring end. With a size of 8, write at 6 and 3 bytes, 2 bytes
            // go to 6..7, 1 byte goes to 0, and the write position becomes 1.
            const DWORD first = std::min(length, m_dwRingSize - m_dwWrite);
            std::memcpy(m_pRing + m_dwWrite, data, first);
            std::memcpy(m_pRing, data + first, length - first);
            m_dwWrite = (m_dwWrite + length) % m_dwRingSize;
            return VChannelQueueResult::Queued;
        }
        // A paused channel's ring is emptied, not sent: waiting for room is pointless.
        if (IsPaused())
            return VChannelQueueResult::Dropped;
        const bool firstWait = !std::exchange(m_bFullNoted, true);
        // The ring lock is a leaf, so it is released before calling the owner's NoteRingFull and
        // SignalGo.
        ring.unlock();
        if (firstWait)
            m_pOwner->NoteRingFull(m_dwTag);
        m_pOwner->SignalGo();
        ring.lock();
        if (!WaitLocked(ring, kRoomWait, deadline))
            return VChannelQueueResult::TimedOut;
    }
}

VChannelQueueResult CVChannelItem::QueueAddNoWait(const unsigned char* data, DWORD length)
{
    std::lock_guard<std::mutex> ring(m_ringLock);
    // A held channel is in the middle of one caller's contiguous data; inserting here would split
    // it, so the bytes are dropped.
    if (m_bQueueing)
        return VChannelQueueResult::Dropped;
    if (m_pOwner->IsStopped())
        return VChannelQueueResult::Stopped;
    if (length >= m_dwRingSize || m_dwRingSize - QueuedLocked() - 1 < length)
        return VChannelQueueResult::Dropped;
    const DWORD first = std::min(length, m_dwRingSize - m_dwWrite);
    std::memcpy(m_pRing + m_dwWrite, data, first);
    std::memcpy(m_pRing, data + first, length - first);
    m_dwWrite = (m_dwWrite + length) % m_dwRingSize;
    return VChannelQueueResult::Queued;
}

CVChannelItem::SendNowResult CVChannelItem::SendNow(const unsigned char* data, DWORD length)
{
    {
        std::lock_guard<std::mutex> ring(m_ringLock);
        // This only goes ahead when the ring is empty and not held; otherwise the frame would
        // overtake bytes already queued.
        if (m_bQueueing || QueuedLocked() > 0)
            return SendNowResult::NotNow;
        // The hold, not the ring lock, is kept across the write, so queueing calls wait in
        // TakeQueue until the frame is out.
        m_bQueueing = true;
    }
    const bool sent = m_pOwner->SendInOneChunk(m_dwTag, length, data) != 0;
    if (sent)
        ReportProgress(length, length);
    ReleaseQueue();
    return sent ? SendNowResult::Sent : SendNowResult::Failed;
}

int CVChannelItem::Send(DWORD budget)
{
    // A pause discards queued bytes by resetting both positions, and wakes writers that are
    // waiting for room.
    if (IsPaused()) {
        std::lock_guard<std::mutex> ring(m_ringLock);
        m_dwRead = m_dwWrite = 0;
        m_bFullNoted = false;
        m_space.notify_all();
        return 1;
    }
    DWORD read;
    {
        std::lock_guard<std::mutex> ring(m_ringLock);
        // Queuers only append past m_dwWrite, so the bytes from read up to this budget stay
        // unchanged while they are written outside the lock.
        budget = std::min(budget, QueuedLocked());
        read = m_dwRead;
    }
    while (budget > 0) {
        // A frame ends at the ring end; the next one starts at the ring start.
        const DWORD chunk = std::min({budget, kVChannelMaxFrameData, m_dwRingSize - read});
        if (!m_pOwner->SendInOneChunk(m_dwTag, chunk, m_pRing + read))
            return 0;
        read = (read + chunk) % m_dwRingSize;
        budget -= chunk;
        std::lock_guard<std::mutex> ring(m_ringLock);
        // m_dwRead moves only after the frame is written, so its space is reused only once it has
        // been sent; each frame frees room for waiting writers at once.
        m_dwRead = read;
        if (QueuedLocked() == 0)
            m_bFullNoted = false;
        m_space.notify_all();
    }
    return 1;
}

void CVChannelItem::Received(void* data, DWORD length)
{
    if (m_pfnReceive)
        m_pfnReceive(m_dwTag, data, length, m_pReceiveData);
}
