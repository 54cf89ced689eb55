// CVChannel: construction, queueing, the sender thread and frame writing.
#include "session/channels/vchannel.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>

#include "base/worker_join.h"
#include "platform/kernel/thread_start.h"
#include "platform/kernel/wthread.h"
#include "platform/time/monotonic_time.h"
#include "session/channels/wire_bytes.h"
#include "toolkit/gui_thread.h"
#include "transport/kmc_streams.h"

namespace {

// The control channel's priority and ring size, used when the constructor registers it.
constexpr DWORD kControlPriority = 10;
constexpr DWORD kControlRingSize = 256;
// Frames up to this size go out as one write of header and data together.
constexpr DWORD kSmallFrame = 512;
// Two-part data up to this size is joined before queueing.
constexpr DWORD kJoinedParts = 2048;
constexpr int kSenderThreadPriority = 32;
// How often WaitUntilSent looks at the rings.
constexpr std::chrono::milliseconds kSentPollInterval{10};

}  // namespace

// Shared by every channel. SendLoop reads it again after each wait, so a new interval counts from
// the next wait onwards.
std::atomic<DWORD> CVChannel::s_dwKeepAliveMs{kVChannelKeepAliveMs};

void CVChannel::SetKeepAliveIntervalForTests(DWORD ms)
{
    s_dwKeepAliveMs = ms;
}

// The control channel is registered while every slot is still empty, so it takes m_items[0]. A
// constructor that throws runs no destructor, so the cleanup below frees that item by hand.
CVChannel::CVChannel(IZVRStream* stream, int withSender) : m_pStream(stream)
{
    m_pControlBuffer = std::make_unique<CChanRecvBuffer>();
    if (!RegisterChannel(kVChannelTagControl, ControlChannelCallback, this, kControlPriority, kControlRingSize))
        throw std::bad_alloc();
    if (withSender) {
        m_hSenderThread = StartThread(VChannelThread, this, "VChannel");
        if (!m_hSenderThread) {
            delete m_items[0].load();
            throw std::bad_alloc();
        }
    }
}

// The order matters. Stop wakes the sender thread and any waiting senders, and closing the stream
// lets a blocked write return. Only then is the thread joined, and the items are freed once no
// thread can reach them.
CVChannel::~CVChannel()
{
    m_bPaused = 0;
    Stop();
    if (m_pStream)
        m_pStream->Close();
    JoinWorkerThread(m_hSenderThread);
    for (std::atomic<CVChannelItem*>& slot : m_items)
        delete slot.exchange(nullptr);
}

// Takes the first empty slot and returns 0 when every slot is taken. A tag is not checked for
// duplicates: a second registration takes a slot of its own, but FindChannel always returns the
// earlier one.
int CVChannel::RegisterChannel(DWORD tag, VChannelReceiveCallback callback, void* callbackData, int priority,
                               DWORD ringSize)
{
    for (std::atomic<CVChannelItem*>& slot : m_items) {
        if (slot.load())
            continue;
        slot.store(new CVChannelItem(this, tag, callback, callbackData, priority, ringSize));
        return 1;
    }
    return 0;
}

CVChannelItem* CVChannel::FindChannel(DWORD tag) const
{
    for (const std::atomic<CVChannelItem*>& slot : m_items) {
        CVChannelItem* item = slot.load();
        if (item && item->GetTag() == tag)
            return item;
    }
    return nullptr;
}

DWORD CVChannel::GetQueued(DWORD tag) const
{
    CVChannelItem* item = FindChannel(tag);
    return item ? item->GetQueued() : 0;
}

// The sum of each registered channel's GetQueued.
uint64_t CVChannel::GetQueuedBytes() const
{
    uint64_t queued = 0;
    for (const std::atomic<CVChannelItem*>& slot : m_items) {
        if (CVChannelItem* item = slot.load())
            queued += item->GetQueued();
    }
    return queued;
}

// Every channel with this tag gets the callback, not only the first.
void CVChannel::SetProgressCallback(DWORD tag, VChannelProgressCallback callback, void* progressData)
{
    for (std::atomic<CVChannelItem*>& slot : m_items) {
        CVChannelItem* item = slot.load();
        if (item && item->GetTag() == tag)
            item->SetProgressCallback(callback, progressData);
    }
}

// taken is zeroed first, so a caller reads 0 on any early return. Null data returns 0 even when
// length is 0.
int CVChannel::Send(DWORD tag, const void* data, DWORD length, DWORD* taken)
{
    if (taken)
        *taken = 0;
    if (!data)
        return 0;
    const CVChannelItem::Part part{static_cast<const unsigned char*>(data), length};
    return SendParts(tag, &part, 1, taken);
}

int CVChannel::Send(DWORD tag, const void* data1, DWORD length1, const void* data2, DWORD length2)
{
    // The last test rejects lengths whose sum would wrap a DWORD: for example, 0xFFFFFFF0 and 0x20
    // would add up to 0x10.
    if ((!data1 && length1) || (!data2 && length2) || length1 > std::numeric_limits<DWORD>::max() - length2)
        return 0;
    // Up to kJoinedParts bytes in all are joined on the stack and queued as a single part. Longer
    // data is queued as two parts.
    if (length1 + length2 <= kJoinedParts) {
        unsigned char joined[kJoinedParts];
        if (length1)
            std::memcpy(joined, data1, length1);
        if (length2)
            std::memcpy(joined + length1, data2, length2);
        const CVChannelItem::Part part{joined, length1 + length2};
        return SendParts(tag, &part, 1);
    }
    const CVChannelItem::Part parts[2] = {{static_cast<const unsigned char*>(data1), length1},
                                          {static_cast<const unsigned char*>(data2), length2}};
    return SendParts(tag, parts, 2);
}

// Returns 1 for an unknown tag, whose data is silently discarded, and 1 for queued or dropped
// data. Returns 0 when the channel is stopped, when a send failed or when a deadline passed. Only
// a thread other than the GUI thread may write a single small part at once.
int CVChannel::SendParts(DWORD tag, const CVChannelItem::Part* parts, int count, DWORD* taken)
{
    if (IsStopped())
        return 0;
    CVChannelItem* item = FindChannel(tag);
    if (!item)
        return 1;
    const bool guiThread = Toolkit::isGUIThread();
    if (!guiThread && count == 1 && parts[0].length > 0 && parts[0].length <= kSmallFrame) {
        switch (SendNow(item, parts[0])) {
        case CVChannelItem::SendNowResult::Sent:
            if (taken)
                *taken = parts[0].length;
            return 1;
        case CVChannelItem::SendNowResult::Failed:
            return 0;
        case CVChannelItem::SendNowResult::NotNow:
            break;
        }
    }
    // Only the GUI thread's queueing is bounded in time, so that a full ring cannot hold the GUI
    // thread for long.
    VChannelDeadline deadline;
    if (guiThread)
        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kVChannelGuiSendBoundMs);
    const VChannelQueueResult result = item->QueueAdd(parts, count, deadline, taken);
    // Wakes the sender whatever the result, so bytes that were queued, even in part, are not left
    // waiting for a keep-alive timeout.
    SignalGo();
    switch (result) {
    case VChannelQueueResult::Queued:
    case VChannelQueueResult::Dropped:
        return 1;
    case VChannelQueueResult::Stopped:
        return 0;
    case VChannelQueueResult::TimedOut:
        NoteSendTimeout(tag, false);
        return 0;
    case VChannelQueueResult::TimedOutPartly:
        // The channel's byte stream would have a hole in the middle of a packet.
        NoteSendTimeout(tag, true);
        Stop();
        return 0;
    }
    return 0;
}

// try_to_lock means this never waits behind a running SendPending pass. A frame written while
// another thread holds the pass could come out between that pass's frames.
CVChannelItem::SendNowResult CVChannel::SendNow(CVChannelItem* item, const CVChannelItem::Part& part)
{
    // A paused channel drops its data; that stays the queueing path's.
    if (IsPaused())
        return CVChannelItem::SendNowResult::NotNow;
    std::unique_lock<std::mutex> pass(m_passLock, std::try_to_lock);
    if (!pass.owns_lock() || IsStopped())
        return CVChannelItem::SendNowResult::NotNow;
    // Nothing queued anywhere, so the frame overtakes none; and the stream takes it
    // without waiting, so this thread cannot be held by a host that does not read.
    for (const std::atomic<CVChannelItem*>& slot : m_items) {
        CVChannelItem* each = slot.load();
        if (each && each->GetQueued() > 0)
            return CVChannelItem::SendNowResult::NotNow;
    }
    if (!m_pStream || !m_pStream->CanSendWithoutWaiting(kVChannelFrameHeader + part.length))
        return CVChannelItem::SendNowResult::NotNow;
    const CVChannelItem::SendNowResult result = item->SendNow(part.data, part.length);
    if (result == CVChannelItem::SendNowResult::Failed)
        Stop();
    else if (result == CVChannelItem::SendNowResult::Sent)
        m_ullLastSentMs.store(MonotonicMilliseconds(), std::memory_order_relaxed);
    return result;
}

// An 8-byte message: the type, then the message's total length (8), each written by PutU32.
int CVChannel::ControlChannelMsg(DWORD type)
{
    unsigned char message[8];
    PutU32(message, type);
    PutU32(message + 4, sizeof message);
    return Send(kVChannelTagControl, message, sizeof message);
}

// m_bGo is set under m_wakeLock, and SendLoop's wait checks m_bGo as its predicate. A signal sent
// before the sender starts to wait is therefore still seen.
void CVChannel::SignalGo()
{
    std::lock_guard<std::mutex> wake(m_wakeLock);
    m_bGo = true;
    m_wake.notify_one();
}

// The notify is made under m_wakeLock so that it cannot fall between the sender's test of the
// predicate and its wait. Waking the items releases callers that wait in QueueAdd for room in a
// ring.
void CVChannel::Stop()
{
    m_bStopped = 1;
    {
        std::lock_guard<std::mutex> wake(m_wakeLock);
        m_wake.notify_all();
    }
    for (std::atomic<CVChannelItem*>& slot : m_items) {
        if (CVChannelItem* item = slot.load())
            item->WakeWaiters();
    }
}

// Interrupting reads releases a receiving thread that is blocked on the stream.
void CVChannel::StopReceiving()
{
    m_bStopReceiving = 1;
    if (m_pStream)
        m_pStream->InterruptReads();
    // A send of the receiving thread that waits for room gives up.
    for (std::atomic<CVChannelItem*>& slot : m_items) {
        if (CVChannelItem* item = slot.load())
            item->WakeWaiters();
    }
}

// Returns true only when no ring holds data, no pass is writing and the channel is not stopped.
// Returns false at the deadline or on a stop. Each round signals the sender in case it sleeps with
// data queued.
bool CVChannel::WaitUntilSent(DWORD timeoutMs)
{
    const uint64_t deadline = MonotonicMilliseconds() + timeoutMs;
    for (;;) {
        if (IsStopped())
            return false;
        bool queued = false;
        for (const std::atomic<CVChannelItem*>& slot : m_items) {
            CVChannelItem* item = slot.load();
            queued = queued || (item && item->GetQueued() > 0);
        }
        if (!queued) {
            // The pass that took the last bytes has written them once it lets go.
            std::unique_lock<std::mutex> pass(m_passLock, std::try_to_lock);
            if (pass.owns_lock())
                return !IsStopped();
        }
        if (MonotonicMilliseconds() >= deadline)
            return false;
        SignalGo();
        // The rings tell their queueing callers, not this one, when bytes leave them.
        std::this_thread::sleep_for(kSentPollInterval);
    }
}

// The handle is nulled so that the destructor's JoinWorkerThread has no thread left to join.
void CVChannel::StopSending()
{
    Stop();
    JoinWorkerThread(m_hSenderThread);
    m_hSenderThread = nullptr;
}

DWORD CVChannel::VChannelThread(void* channel)
{
    static_cast<CVChannel*>(channel)->SendLoop();
    return 0;
}

// wait_for returns false only on a timeout with neither m_bGo nor a stop, and that round counts as
// idle. Example: interval 5000 ms and last direct send 3000 ms ago: the next wait is 2000 ms, and
// no keep-alive is queued yet.
void CVChannel::SendLoop()
{
    SetThreadPriority(GetCurrentThread_win(), kSenderThreadPriority);
    uint64_t idleWaitMs = s_dwKeepAliveMs.load();
    while (!IsStopped()) {
        bool idle;
        {
            std::unique_lock<std::mutex> wake(m_wakeLock);
            idle = !m_wake.wait_for(wake, std::chrono::milliseconds(idleWaitMs),
                                    [this] { return m_bGo || IsStopped(); });
            m_bGo = false;
        }
        if (IsStopped())
            return;
        const uint64_t keepAliveMs = s_dwKeepAliveMs.load();
        idleWaitMs = keepAliveMs;
        if (idle) {
            // Frames written at once by their senders count as traffic too: the
            // keep-alive waits for the interval after the last of them.
            const uint64_t sinceSent = MonotonicMilliseconds() - m_ullLastSentMs.load(std::memory_order_relaxed);
            if (sinceSent < keepAliveMs) {
                idleWaitMs = keepAliveMs - sinceSent;
                continue;
            }
            // Nothing is queued after an idle wait, so the message fits without waiting
            // on this thread, the only one that makes room.
            unsigned char keepAlive[8];
            PutU32(keepAlive, kVChannelKeepAlive);
            PutU32(keepAlive + 4, sizeof keepAlive);
            if (CVChannelItem* control = FindChannel(kVChannelTagControl))
                control->QueueAddNoWait(keepAlive, sizeof keepAlive);
        }
        if (!SendPending())
            return;
    }
}

// Runs under m_passLock until nothing is queued. Each turn sends the channel with the highest
// current priority, then resets it to its base and raises every other waiting channel by one.
// Example: A has base 2 and B has base 1. A wins (2 > 1) and B rises to 2. On the tie A wins again
// if registered earlier, and B rises to 3 and then wins. Returns 0 only after a failed send has
// stopped the channel.
int CVChannel::SendPending()
{
    std::lock_guard<std::mutex> pass(m_passLock);
    for (;;) {
        if (IsStopped())
            return 1;
        CVChannelItem* best = nullptr;
        CVChannelItem* waiting[kVChannelMaxChannels];
        int waitingCount = 0;
        for (std::atomic<CVChannelItem*>& slot : m_items) {
            CVChannelItem* item = slot.load();
            if (!item || item->GetQueued() == 0)
                continue;
            waiting[waitingCount++] = item;
            // Equal priorities: the earlier registered goes first.
            if (!best || item->m_nCurPriority > best->m_nCurPriority)
                best = item;
        }
        if (!best)
            return 1;
        // A higher base priority sends more per turn: base × kVChannelMaxFrameData, with a base
        // below 1 counted as 1.
        const DWORD budget = static_cast<DWORD>(std::max(best->m_nBasePriority, 1)) * kVChannelMaxFrameData;
        if (!best->Send(budget)) {
            Stop();
            return 0;
        }
        best->m_nCurPriority = best->m_nBasePriority;
        // Every channel that lost this turn moves up, so none waits for ever.
        for (int i = 0; i < waitingCount; ++i) {
            if (waiting[i] != best && waiting[i]->GetQueued() > 0)
                ++waiting[i]->m_nCurPriority;
        }
    }
}

// m_nWritesUnderWay is changed under m_endLock, and m_endChanged is notified after each write. A
// thread waiting on it therefore sees when a write is under way and when it finished. The time a
// failed write took is recorded with its end cause.
int CVChannel::SendInOneChunk(DWORD tag, DWORD length, const unsigned char* data)
{
    if (!m_pStream)
        return 0;
    {
        std::lock_guard<std::mutex> hold(m_endLock);
        ++m_nWritesUnderWay;
    }
    const uint64_t start = MonotonicMilliseconds();
    bool sent;
    // A small frame is built as one buffer, header (tag, then length) and data, and goes out in
    // one Send. A larger frame is written as the header and then the data; the data is not sent
    // when the header's write fails.
    if (length <= kSmallFrame) {
        unsigned char frame[kVChannelFrameHeader + kSmallFrame];
        PutU32(frame, tag);
        PutU32(frame + 4, length);
        std::memcpy(frame + kVChannelFrameHeader, data, length);
        sent = m_pStream->Send(frame, kVChannelFrameHeader + length) != 0;
    } else {
        unsigned char header[kVChannelFrameHeader];
        PutU32(header, tag);
        PutU32(header + 4, length);
        sent = m_pStream->Send(header, sizeof header) != 0 && m_pStream->Send(data, length) != 0;
    }
    {
        std::lock_guard<std::mutex> hold(m_endLock);
        --m_nWritesUnderWay;
        if (!sent)
            NoteEndLocked(VChannelEndCause::WriteFailed, MonotonicMilliseconds() - start);
    }
    m_endChanged.notify_all();
    return sent ? 1 : 0;
}
