// CVChannel: up to 64 logical channels multiplexed over the session's one connection
// stream. Senders on any thread queue data with Send; the sender thread "VChannel"
// writes it as frames, channel by channel in priority order; the session thread reads
// the stream in reads of up to kRecvBatchBytes in RecvLoop and hands each frame to its
// channel's receive callback. A small send on a thread other than the GUI thread is
// written at once by that thread when nothing is queued and the stream takes it without
// waiting: the sender thread then stays asleep. Channel 1 is the
// multiplexer's own control channel (pause, resume, bandwidth reports, keep-alive).
//
// Frame on the stream, both ways, little-endian: u32 tag, u32 data length (at most
// kVChannelMaxFrameData), the data. Control messages inside channel 1: u32 type, u32
// length (header included, 8 to kVChannelMaxControlMessage), the body.
//
// Every wait ends when the multiplexer stops; a Send on the GUI thread also gives up
// after kVChannelGuiSendBoundMs, so a host that pauses or stops reading cannot freeze
// the browser.
#pragma once

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/system/win_types.h"
#include "session/channels/chan_recv_buffer.h"
#include "session/channels/vchannel_item.h"

class IZVRStream;

// Channel tags: four letters as a little-endian u32 (so "RCTL" travels as 4C 54 43 52).
inline constexpr DWORD kVChannelTagRCTL = 0x5243544C;
inline constexpr DWORD kVChannelTagCRSR = 0x43525352;
inline constexpr DWORD kVChannelTagPRNT = 0x50524E54;
inline constexpr DWORD kVChannelTagCLIP = 0x434C4950;
inline constexpr DWORD kVChannelTagPROG = 0x50524F47;
inline constexpr DWORD kVChannelTagControl = 1;

inline constexpr int kVChannelMaxChannels = 64;
inline constexpr DWORD kVChannelFrameHeader = 8;
inline constexpr DWORD kVChannelMaxFrameData = 5840;
// The most one read of the receiving loop takes from the stream.
inline constexpr DWORD kRecvBatchBytes = 64 * 1024;
// Control messages known to the protocol are at most 32 bytes.
inline constexpr DWORD kVChannelMinControlMessage = 8;
inline constexpr DWORD kVChannelMaxControlMessage = 256;
inline constexpr DWORD kVChannelKeepAliveMs = 10000;
inline constexpr DWORD kVChannelGuiSendBoundMs = 2000;
// Bits per second reported before the host has sent a usable report.
inline constexpr DWORD kVChannelDefaultBps = 56000;

enum VChannelControlType : DWORD {
    kVChannelPause = 1,
    kVChannelPauseAck = 2,
    kVChannelResume = 3,
    kVChannelBandwidth = 4,
    kVChannelKeepAlive = 5,
};

// How the connection ended a multiplexer, the first failure seen (a stop of this side's
// own is none): a read or a write of the stream failed, with how long the host had sent
// nothing before the read, or how long the write had waited.
enum class VChannelEndCause { None, ReadFailed, WriteFailed };
struct VChannelEndReason {
    VChannelEndCause cause = VChannelEndCause::None;
    uint64_t waitedMs = 0;
};

// Called on the receiving thread when the frames of one read are handed out (at least
// one), before it reads (and maybe waits) again.
typedef void (*VChannelBatchEndCallback)(void* data);

class CVChannel {
public:
    enum class RecvEnd {
        Closed,        // the stream failed or closed, or the multiplexer was stopped
        ProtocolError, // the host broke the framing; the session must end
        Stopped        // StopReceiving: the multiplexer and its stream still stand
    };


    // withSender 0 makes no sender thread: queued data then goes out only through
    // SendPending (tests, and tools that drive the stream themselves). The stream is
    // not owned; the destructor closes it. Throws std::bad_alloc.
    CVChannel(IZVRStream* stream, int withSender);
    // Stops, closes the stream, waits for the sender thread, frees the channels.
    ~CVChannel();
    CVChannel(const CVChannel&) = delete;
    CVChannel& operator=(const CVChannel&) = delete;

    // A new channel in the first free slot (session thread, before its traffic starts).
    // 0 when all slots are taken. A tag registered twice gets two channels; received
    // frames go to the first, and so does sent data.
    int RegisterChannel(DWORD tag, VChannelReceiveCallback callback, void* callbackData, int priority,
                        DWORD ringSize);
    // Queues data on the channel of the tag. 1 when queued, also when no channel has
    // the tag or the host has paused the channels (the data is dropped); 0 for null
    // data, when stopped, or when a GUI-thread caller's bound passed (dropped, logged).
    // *taken (when given): the bytes of the data that went into the channel, also when
    // it gave up part way (the rest is the caller's loss).
    int Send(DWORD tag, const void* data, DWORD length, DWORD* taken = nullptr);
    // Both parts contiguously on the channel, as above.
    int Send(DWORD tag, const void* data1, DWORD length1, const void* data2, DWORD length2);
    void SetProgressCallback(DWORD tag, VChannelProgressCallback callback, void* progressData);

    // Reads frames and hands them out until the stream fails, the multiplexer stops,
    // or the host breaks the framing (then the multiplexer is stopped too).
    RecvEnd RecvLoop();
    // Set before RecvLoop runs; null for none.
    void SetBatchEndCallback(VChannelBatchEndCallback callback, void* data);

    VChannelEndReason GetEndReason();

    // Bits per second from the host's last bandwidth report (kVChannelDefaultBps before
    // one), saturated at 0xFFFFFFFF.
    DWORD GetReportedBps();

    // One sending pass: writes queued data, channel by channel in priority order, until
    // every ring is empty. 0 when a write failed (the multiplexer is then stopped).
    int SendPending();
    // Stops for good: senders give up and drop their data, the loops return.
    void Stop();
    // The receiving loop returns (RecvEnd::Stopped) and reads no more, without a trace on
    // the stream, which goes on sending: a read under way is interrupted. Any thread.
    void StopReceiving();
    // Waits at most timeoutMs until every ring is empty and no write is under way (the
    // queued data is in the stream); false when that did not come or the multiplexer
    // stopped first.
    bool WaitUntilSent(DWORD timeoutMs);
    // Stop, then waits for the sender thread: nothing writes to the stream afterwards.
    void StopSending();
    bool IsStopped() const { return m_bStopped.load(); }
    // Stopped, or the calling thread is the receiving loop's after StopReceiving: its
    // sends give up (it is about to end while the multiplexer goes on).
    bool GivesUpWaiting() const
    {
        return IsStopped() || (m_bStopReceiving.load() && m_receiver.load() == std::this_thread::get_id());
    }
    // Bytes queued on the channel of the tag (0 when none has it).
    DWORD GetQueued(DWORD tag) const;
    // Bytes queued on all channels.
    uint64_t GetQueuedBytes() const;
    bool IsPaused() const { return m_bPaused.load(); }

    // The idle time after which the sender thread sends a keep-alive (tests shorten it).
    static void SetKeepAliveIntervalForTests(DWORD ms);

    // ---- For the channels ----

    // Writes one frame; 0 when the stream failed.
    int SendInOneChunk(DWORD tag, DWORD length, const unsigned char* data);
    // The log line of a writer that found the channel's ring full, once until it empties.
    void NoteRingFull(DWORD tag);
    // Wakes the sender thread.
    void SignalGo();

private:
    static DWORD VChannelThread(void* channel);
    void SendLoop();
    CVChannelItem* FindChannel(DWORD tag) const;
    int SendParts(DWORD tag, const CVChannelItem::Part* parts, int count, DWORD* taken = nullptr);
    // The caller's own write of a small frame (see the top of the file).
    CVChannelItem::SendNowResult SendNow(CVChannelItem* item, const CVChannelItem::Part& part);
    // Queues the control message {type, 8}.
    int ControlChannelMsg(DWORD type);
    static void ControlChannelCallback(DWORD tag, void* data, DWORD length, void* channel);
    void HandleControlChannel(const void* data, DWORD length);
    // One read of at most room bytes (at least one); false (and stopped) when the stream fails.
    bool ReadSome(unsigned char* buffer, DWORD room, DWORD* got);
    // Hands a received frame to the first channel of its tag.
    void Deliver(DWORD tag, unsigned char* data, DWORD length);
    // Records the first end the connection caused (none once stopped here); m_endLock held.
    void NoteEndLocked(VChannelEndCause cause, uint64_t waitedMs);
    // The end of a failed read: a write under way that failed too said so first.
    void NoteReadFailed(uint64_t waitedMs);
    // The log lines of a broken frame or control message and of a dropped send.
    void NoteProtocolError(const char* what, DWORD value);
    void NoteSendTimeout(DWORD tag, bool partly);

    IZVRStream* m_pStream;
    std::atomic<CVChannelItem*> m_items[kVChannelMaxChannels] = {};
    HANDLE m_hSenderThread = nullptr;
    std::atomic<int> m_bStopped{0};
    std::atomic<int> m_bStopReceiving{0};
    // The thread in RecvLoop (none before it runs).
    std::atomic<std::thread::id> m_receiver{};
    std::atomic<int> m_bPaused{0};
    // Set on the receiving thread when a control message breaks the rules.
    bool m_bProtocolError = false;

    // Wakes the sender thread: go (work queued) or stop.
    std::mutex m_wakeLock;  // leaf
    std::condition_variable m_wake;
    bool m_bGo = false;

    // One sending pass at a time (the sender thread, a caller of SendPending, or a
    // sender writing its frame at once).
    std::mutex m_passLock;  // before any channel's locks
    // When a sender last wrote its frame at once (monotonic ms), for the keep-alive.
    std::atomic<uint64_t> m_ullLastSentMs{0};

    // The host's last bandwidth report.
    std::mutex m_bandwidthLock;  // leaf
    ULONGLONG m_ullReportBytes = 0;
    ULONGLONG m_ullReportTime = 0;
    ULONGLONG m_ullReportUnits = 0;

    // When the receiving thread last read a byte (monotonic ms), and the end.
    uint64_t m_ullLastReadMs = 0;
    std::mutex m_endLock;  // leaf
    VChannelEndReason m_end;
    // Frames being written to the stream (m_endLock); a failed read waits for them, as a
    // write that failed has marked the stream down before it says why.
    int m_nWritesUnderWay = 0;
    std::condition_variable m_endChanged;

    VChannelBatchEndCallback m_pfnBatchEnd = nullptr;
    void* m_pBatchEndData = nullptr;

    // Reassembles control messages; only the receiving thread touches it.
    std::unique_ptr<CChanRecvBuffer> m_pControlBuffer;

    static std::atomic<DWORD> s_dwKeepAliveMs;
};
