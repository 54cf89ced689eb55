// CVChannel: the receive loop, the control channel and the host's bandwidth reports.
#include <chrono>
#include <cstring>
#include <memory>
#include <new>

#include "base/kmc_exception.h"
#include "platform/time/monotonic_time.h"
#include "session/channels/vchannel.h"
#include "session/channels/wire_bytes.h"
#include "toolkit/log.h"
#include "transport/kmc_streams.h"

namespace {

constexpr DWORD kBandwidthReportLength = 32;
// How long a failed read waits for a write under way to end and say why.
constexpr int kWriteEndWaitMs = 1000;

}  // namespace

bool CVChannel::ReadSome(unsigned char* buffer, DWORD room, DWORD* got)
{
    if (m_ullLastReadMs == 0)
        m_ullLastReadMs = MonotonicMilliseconds();
    const int n = m_pStream ? m_pStream->Recv(buffer, room) : 0;
    const uint64_t now = MonotonicMilliseconds();
    if (n <= 0 && m_bStopReceiving) {
        // The reads were interrupted: the stream and its sending stand.
        CKMCException::ClearException();
        return false;
    }
    if (n <= 0) {
        // The end of the connection is the normal end of a session: its error is
        // not left pending for what the session does afterwards.
        CKMCException::ClearException();
        NoteReadFailed(now - m_ullLastReadMs);
        Stop();
        return false;
    }
    m_ullLastReadMs = now;
    *got = static_cast<DWORD>(n);
    return true;
}

void CVChannel::Deliver(DWORD tag, unsigned char* data, DWORD length)
{
    for (std::atomic<CVChannelItem*>& slot : m_items) {
        CVChannelItem* item = slot.load();
        if (!item || item->GetTag() != tag)
            continue;
        // Frames of paused channels are dropped; the control channel never pauses.
        if (!item->IsPaused())
            item->Received(data, length);
        return;
    }
}

CVChannel::RecvEnd CVChannel::RecvLoop()
{
    // What one read brought and the frames have not used yet. A frame cut by the read
    // moves to the front, so a whole frame always fits behind it.
    static_assert(kRecvBatchBytes >= 2 * (kVChannelFrameHeader + kVChannelMaxFrameData));
    const std::unique_ptr<unsigned char[]> batch(new (std::nothrow) unsigned char[kRecvBatchBytes]);
    if (!batch) {
        TK_LOG("no memory for the receive buffer\n");
        Stop();
        return RecvEnd::Closed;
    }
    m_receiver = std::this_thread::get_id();
    DWORD start = 0;
    DWORD end = 0;
    bool delivered = false;
    while (!IsStopped()) {
        if (m_bStopReceiving)
            return RecvEnd::Stopped;
        const DWORD held = end - start;
        if (held >= kVChannelFrameHeader) {
            const unsigned char* header = batch.get() + start;
            const DWORD length = GetU32(header + 4);
            // The rest of an oversized frame cannot be skipped reliably: the stream is out of step.
            if (length > kVChannelMaxFrameData) {
                NoteProtocolError("frame length", length);
                Stop();
                return RecvEnd::ProtocolError;
            }
            if (held - kVChannelFrameHeader >= length) {
                start += kVChannelFrameHeader + length;
                Deliver(GetU32(header), batch.get() + (start - length), length);
                delivered = true;
                if (m_bProtocolError) {
                    Stop();
                    return RecvEnd::ProtocolError;
                }
                continue;
            }
        }
        // Every whole frame of the read is handed out.
        if (delivered && m_pfnBatchEnd)
            m_pfnBatchEnd(m_pBatchEndData);
        delivered = false;
        if (start > 0) {
            std::memmove(batch.get(), batch.get() + start, held);
            start = 0;
            end = held;
        }
        DWORD got = 0;
        if (!ReadSome(batch.get() + end, kRecvBatchBytes - end, &got))
            return m_bStopReceiving ? RecvEnd::Stopped : RecvEnd::Closed;
        end += got;
    }
    return RecvEnd::Closed;
}

void CVChannel::SetBatchEndCallback(VChannelBatchEndCallback callback, void* data)
{
    m_pfnBatchEnd = callback;
    m_pBatchEndData = data;
}

void CVChannel::ControlChannelCallback(DWORD, void* data, DWORD length, void* channel)
{
    static_cast<CVChannel*>(channel)->HandleControlChannel(data, length);
}

void CVChannel::HandleControlChannel(const void* data, DWORD length)
{
    if (m_bProtocolError)
        return;
    if (!m_pControlBuffer->newData(data, length)) {
        NoteProtocolError("control buffer", length);
        m_bProtocolError = true;
        return;
    }
    while (m_pControlBuffer->size() >= kVChannelMinControlMessage) {
        const unsigned char* message = m_pControlBuffer->data();
        const DWORD type = GetU32(message);
        const DWORD messageLength = GetU32(message + 4);
        if (messageLength < kVChannelMinControlMessage || messageLength > kVChannelMaxControlMessage) {
            NoteProtocolError("control message length", messageLength);
            m_bProtocolError = true;
            return;
        }
        if (m_pControlBuffer->size() < messageLength)
            return;
        switch (type) {
        case kVChannelPause:
            m_bPaused = 1;
            ControlChannelMsg(kVChannelPauseAck);
            // The sender thread empties the paused rings; writers that wait give up.
            SignalGo();
            for (std::atomic<CVChannelItem*>& slot : m_items) {
                if (CVChannelItem* item = slot.load())
                    item->WakeWaiters();
            }
            break;
        case kVChannelResume:
            m_bPaused = 0;
            for (std::atomic<CVChannelItem*>& slot : m_items) {
                if (CVChannelItem* item = slot.load())
                    item->WakeWaiters();
            }
            break;
        case kVChannelBandwidth:
            if (messageLength == kBandwidthReportLength) {
                std::lock_guard<std::mutex> bandwidth(m_bandwidthLock);
                m_ullReportBytes = GetU64(message + 8);
                m_ullReportTime = GetU64(message + 16);
                m_ullReportUnits = GetU64(message + 24);
            }
            break;
        default:
            // The pause acknowledgement (this side never pauses the host), keep-alives
            // and types of later versions.
            break;
        }
        m_pControlBuffer->removePacket(messageLength);
    }
}

DWORD CVChannel::GetReportedBps()
{
    std::lock_guard<std::mutex> bandwidth(m_bandwidthLock);
    if (m_ullReportTime == 0 || m_ullReportUnits == 0 || m_ullReportBytes == 0)
        return kVChannelDefaultBps;
    // Both factors are below 2^64, so their product fits; times 8 it may not, but then
    // the rate is past any 32-bit value whatever the time.
    const unsigned __int128 product = static_cast<unsigned __int128>(m_ullReportUnits) * m_ullReportBytes;
    if (product > ~static_cast<unsigned __int128>(0) / 8)
        return 0xFFFFFFFFu;
    const unsigned __int128 bps = product * 8 / m_ullReportTime;
    return bps > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(bps);
}

void CVChannel::NoteEndLocked(VChannelEndCause cause, uint64_t waitedMs)
{
    if (m_end.cause == VChannelEndCause::None && !IsStopped())
        m_end = VChannelEndReason{cause, waitedMs};
}

void CVChannel::NoteReadFailed(uint64_t waitedMs)
{
    std::unique_lock<std::mutex> hold(m_endLock);
    // A write that timed out marks the stream down, which fails the next read, before
    // its writer gets to say so; the writer is past its wait by then. A write still
    // waiting on a host that closes fails as soon.
    m_endChanged.wait_for(hold, std::chrono::milliseconds(kWriteEndWaitMs),
                          [&] { return m_nWritesUnderWay == 0 || m_end.cause != VChannelEndCause::None; });
    NoteEndLocked(VChannelEndCause::ReadFailed, waitedMs);
}

VChannelEndReason CVChannel::GetEndReason()
{
    std::lock_guard<std::mutex> hold(m_endLock);
    return m_end;
}

void CVChannel::NoteProtocolError(const char* what, DWORD value)
{
    TK_LOG("protocol error: %s %u\n", what, static_cast<unsigned>(value));
}

void CVChannel::NoteRingFull(DWORD tag)
{
    TK_LOG("channel %08X is full: its senders wait for the host to take data\n", static_cast<unsigned>(tag));
}

void CVChannel::NoteSendTimeout(DWORD tag, bool partly)
{
    if (partly)
        TK_LOG("send on channel %08X timed out part way; the channels are stopped\n", static_cast<unsigned>(tag));
    else
        TK_LOG("send on channel %08X timed out; the data is dropped\n", static_cast<unsigned>(tag));
}
