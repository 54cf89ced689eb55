// CVChannel's receiving side: frames from the host end, hostile framing and control
// messages, bandwidth reports, the host pausing the data channels, and which failure ended the
// connection.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/waits.h"
#include "transport/kmc_streams.h"
#include "vchannel_fixture.h"

namespace {

using namespace session_test;
using namespace std::chrono_literals;
using End = CVChannel::RecvEnd;

// One row of the table: the host's bytes, the RecvEnd that RecvLoop should return, what RCTL and
// CRSR should hold, and the rate GetReportedBps should report afterwards.
struct ReceiveCase {
    const char* name;
    std::string bytes;  // everything the host sends before it stops sending
    End end;
    std::string rctl;  // what reaches RCTL
    std::string crsr;
    DWORD bps;
};

// Exactly kVChannelMaxFrameData bytes, the largest payload the "5,840 bytes is whole" case expects
// to pass.
const std::string kBig = Pattern(kVChannelMaxFrameData, 7);

// Frames with tag 1 carry control messages. A control message's length counts its own 8-byte
// header: Control(type, 8) alone is a whole message, and 248 payload bytes make 256. Lengths below
// 8 or above 256 end the session. A rejected frame also stops every later frame, such as the
// "after" frames, from being delivered. The rate expectations fit bytes × 8 × third ÷ second, for
// example 1,000,000 × 8 × 1000 ÷ 2000 = 4,000,000 and 7000 × 8 × 1000 ÷ 1000 = 56,000. Zero bytes
// or zero time keep kVChannelDefaultBps, and a result too big for 32 bits saturates.
const ReceiveCase kReceiveCases[] = {
    {"frames reach their channels, unknown tags are dropped",
     Frame(kVChannelTagRCTL, "abc") + Frame(0x41424344, "zz") + Frame(kVChannelTagCRSR, "de") +
         Frame(kVChannelTagRCTL, "") + Frame(kVChannelTagRCTL, "fg"),
     End::Closed, "abcfg", "de", kVChannelDefaultBps},
    {"a frame of 5,840 bytes is whole", Frame(kVChannelTagRCTL, kBig), End::Closed, kBig, "", kVChannelDefaultBps},
    {"a frame of 5,841 bytes ends the session",
     U32(kVChannelTagRCTL) + U32(5841) + Pattern(5841) + Frame(kVChannelTagRCTL, "after"), End::ProtocolError, "", "",
     kVChannelDefaultBps},
    {"a frame length of 4 GiB - 1 ends the session", U32(kVChannelTagCRSR) + U32(0xFFFFFFFF), End::ProtocolError, "",
     "", kVChannelDefaultBps},
    {"a control message of length 0", Frame(1, Control(kVChannelKeepAlive, 0)) + Frame(kVChannelTagRCTL, "after"),
     End::ProtocolError, "", "", kVChannelDefaultBps},
    {"a control message of length 7", Frame(1, Control(kVChannelKeepAlive, 7)), End::ProtocolError, "", "",
     kVChannelDefaultBps},
    {"a control message of 1 MiB", Frame(1, Control(kVChannelBandwidth, 1 << 20) + Pattern(100)), End::ProtocolError,
     "", "", kVChannelDefaultBps},
    {"a control message of 257 bytes", Frame(1, Control(77, 257, Pattern(249))), End::ProtocolError, "", "",
     kVChannelDefaultBps},
    {"an unknown control message of 256 bytes is skipped",
     Frame(1, Control(77, 256, Pattern(248))) + Frame(kVChannelTagRCTL, "ok"), End::Closed, "ok", "",
     kVChannelDefaultBps},
    {"keep-alives and acknowledgements are consumed",
     Frame(1, Control(kVChannelKeepAlive, 8) + Control(kVChannelPauseAck, 8)) + Frame(kVChannelTagRCTL, "ok"),
     End::Closed, "ok", "", kVChannelDefaultBps},
    {"a bandwidth report gives bits per second", Frame(1, BandwidthReport(1000000, 2000, 1000)), End::Closed, "", "",
     4000000},
    {"a bandwidth report split over two frames",
     Frame(1, BandwidthReport(1000000, 2000, 1000).substr(0, 5)) + Frame(1, BandwidthReport(1000000, 2000, 1000).substr(5)),
     End::Closed, "", "", 4000000},
    {"a report of length 24 is ignored", Frame(1, Control(kVChannelBandwidth, 24, U64(1000000) + U64(2000))),
     End::Closed, "", "", kVChannelDefaultBps},
    {"a report without bytes keeps the default", Frame(1, BandwidthReport(0, 2000, 1000)), End::Closed, "", "",
     kVChannelDefaultBps},
    {"a report without time keeps the default", Frame(1, BandwidthReport(1000, 0, 1000)), End::Closed, "", "",
     kVChannelDefaultBps},
    {"a huge report saturates", Frame(1, BandwidthReport(1ull << 40, 1, 1000)), End::Closed, "", "", 0xFFFFFFFF},
    {"a report whose product passes 128 bits saturates", Frame(1, BandwidthReport(~0ull, ~0ull, ~0ull)), End::Closed,
     "", "", 0xFFFFFFFF},
    {"the last report counts",
     Frame(1, BandwidthReport(1ull << 40, 1, 1000) + BandwidthReport(7000, 1000, 1000)), End::Closed, "", "", 56000},
    {"a header cut short ends quietly", Frame(kVChannelTagRCTL, "ok") + U32(kVChannelTagRCTL), End::Closed, "ok", "",
     kVChannelDefaultBps},
};

// Each case builds its own context, socket pair and multiplexer, so no case's state can leak into
// the next. Only RCTL and CRSR are registered, which makes the 0x41424344 frame an unknown tag.
TEST(VChannelReceive, HostBytesTable)
{
    for (const ReceiveCase& c : kReceiveCases) {
        SCOPED_TRACE(c.name);
        CKMCException::ClearException();
        CKMContext context;
        SocketPair wire(&context);
        ASSERT_TRUE(wire.ok());
        ReceivedData received;
        CVChannel channel(wire.socket(), 0);
        ASSERT_TRUE(channel.RegisterChannel(kVChannelTagRCTL, ReceivedData::Callback, &received, 6, 65536));
        ASSERT_TRUE(channel.RegisterChannel(kVChannelTagCRSR, ReceivedData::Callback, &received, 8, 65536));
        // The host writes on another thread and then shuts down its sending side. RecvLoop runs on
        // the test thread, and the end of the stream is what returns it as Closed unless the
        // framing fails first.
        auto writer = std::async(std::launch::async, [&] {
            wire.Write(c.bytes);
            wire.ShutdownWrite();
        });
        EXPECT_EQ(channel.RecvLoop(), c.end);
        writer.get();
        EXPECT_TRUE(channel.IsStopped());
        EXPECT_EQ(received.Of(kVChannelTagRCTL), c.rctl);
        EXPECT_EQ(received.Of(kVChannelTagCRSR), c.crsr);
        EXPECT_EQ(channel.GetReportedBps(), c.bps);
    }
    CKMCException::ClearException();
}

TEST_F(VChannelTest, AStoppedMultiplexerDoesNotRead)
{
    // Stop is called before RecvLoop starts. The loop returns Closed without reading, so the frame
    // already waiting never reaches RCTL.
    Make(0);
    RegisterSessionChannels();
    ASSERT_TRUE(wire.Write(Frame(kVChannelTagRCTL, "unread")));
    channel->Stop();
    EXPECT_EQ(channel->RecvLoop(), End::Closed);
    EXPECT_EQ(received.Of(kVChannelTagRCTL), "");
}

// What RCTL had received at each end of a batch.
struct BatchEnds {
    // Stores RCTL's received data at each batch end; Callback runs on the receive loop's thread,
    // which is why seen is guarded by lock.
    explicit BatchEnds(ReceivedData* data) : received(data) {}
    static void Callback(void* self)
    {
        auto* ends = static_cast<BatchEnds*>(self);
        std::lock_guard<std::mutex> hold(ends->lock);
        ends->seen.push_back(ends->received->Of(kVChannelTagRCTL));
    }
    // Polls up to 500 × 10 ms, about 5 s, and returns whatever was seen even if there are fewer
    // than count entries. Wait(0) returns the current list at once.
    std::vector<std::string> Wait(size_t count)
    {
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard<std::mutex> hold(lock);
                if (seen.size() >= count)
                    return seen;
            }
            std::this_thread::sleep_for(10ms);
        }
        std::lock_guard<std::mutex> hold(lock);
        return seen;
    }
    ReceivedData* received;
    std::mutex lock;
    std::vector<std::string> seen;
};

TEST_F(VChannelTest, TheBatchEndFollowsTheWholeFramesOfEachRead)
{
    Make(0);
    RegisterSessionChannels();
    BatchEnds ends(&received);
    channel->SetBatchEndCallback(BatchEnds::Callback, &ends);
    auto loop = std::async(std::launch::async, [&] { return channel->RecvLoop(); });

    // One write of three frames gives one batch end. It sees "ac" because the CRSR frame "b" goes
    // to another tag.
    ASSERT_TRUE(wire.Write(Frame(kVChannelTagRCTL, "a") + Frame(kVChannelTagCRSR, "b") + Frame(kVChannelTagRCTL, "c")));
    EXPECT_EQ(ends.Wait(1), std::vector<std::string>{"ac"});
    // A frame cut in two: no end until it is whole.
    const std::string cut = Frame(kVChannelTagRCTL, "defg");
    // The first 10 bytes are the 8-byte header (tag and length) plus "de". No batch end may come
    // until the rest of the frame arrives.
    ASSERT_TRUE(wire.Write(cut.substr(0, 10)));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(ends.Wait(0).size(), 1u);
    ASSERT_TRUE(wire.Write(cut.substr(10)));
    EXPECT_EQ(ends.Wait(2), (std::vector<std::string>{"ac", "acdefg"}));

    wire.ShutdownWrite();
    EXPECT_EQ(loop.get(), End::Closed);
    // Shutting down the write side must not add another batch end, so the count stays at 2.
    EXPECT_EQ(ends.Wait(0).size(), 2u);
}

TEST_F(VChannelTest, AHostPauseIsAnsweredAtOnceAndDataWaitsForTheResume)
{
    // With a sender thread (1), Send from other threads can block while the host has paused.
    Make(1);
    RegisterSessionChannels();
    auto loop = std::async(std::launch::async, [&] { return channel->RecvLoop(); });

    // The acknowledgement must be the next frame on the wire, sent before any data.
    ASSERT_TRUE(wire.Write(Frame(1, Control(kVChannelPause, 8))));
    WireFrame answer;
    ASSERT_TRUE(ReadFrame(wire.peer, answer));
    EXPECT_EQ(answer.tag, 1u);
    EXPECT_EQ(answer.data, Control(kVChannelPauseAck, 8));

    // While paused, data frames from the host are dropped and senders wait.
    ASSERT_TRUE(wire.Write(Frame(kVChannelTagRCTL, "dropped")));
    // A worker's send blocks while paused. After 300 ms it has neither returned nor put anything
    // on the wire.
    auto send = std::async(std::launch::async, [&] { return channel->Send(kVChannelTagRCTL, "later", 5); });
    EXPECT_EQ(send.wait_for(300ms), std::future_status::timeout);
    EXPECT_TRUE(PeerSilentFor(wire.peer, 0));

    // The test's main thread is the GUI thread: its send gives up after its bound.
    const auto start = std::chrono::steady_clock::now();
    // On the GUI thread the send returns 0 within kVChannelGuiSendBoundMs, with 1 s of slack for a
    // loaded machine; "gui" never reaches the wire, because the next frame read after the resume
    // is "later".
    EXPECT_EQ(channel->Send(kVChannelTagRCTL, "gui", 3), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kVChannelGuiSendBoundMs + 1000));

    ASSERT_TRUE(wire.Write(Frame(1, Control(kVChannelResume, 8)) + Frame(kVChannelTagRCTL, "kept")));
    ASSERT_EQ(send.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(send.get(), 1);
    WireFrame later;
    ASSERT_TRUE(ReadFrame(wire.peer, later));
    EXPECT_EQ(later.tag, kVChannelTagRCTL);
    EXPECT_EQ(later.data, "later");
    ASSERT_TRUE(received.WaitFor(kVChannelTagRCTL, 4));
    // RCTL holding exactly "kept" shows that the "dropped" frame that arrived during the pause was
    // discarded.
    EXPECT_EQ(received.Of(kVChannelTagRCTL), "kept");

    wire.ShutdownWrite();
    EXPECT_EQ(loop.get(), End::Closed);
}

TEST_F(VChannelTest, AHostPauseDiscardsWhatWasQueued)
{
    // Without a sender thread, Send only queues. SendPending is what writes the queue to the wire.
    Make(0);
    RegisterSessionChannels();
    ASSERT_EQ(channel->Send(kVChannelTagRCTL, "queued before the pause", 23), 1);
    auto loop = std::async(std::launch::async, [&] { return channel->RecvLoop(); });
    // A failed assertion leaves early: the host's end lets the receive loop, and the test, end.
    struct HostEndsOnLeaving {
        // Declared after the loop's future, so it is destroyed first. The write shutdown then ends
        // RecvLoop before the std::async future's destructor waits for it; otherwise an early
        // ASSERT return would hang.
        const SocketPair& wire;
        ~HostEndsOnLeaving() { wire.ShutdownWrite(); }
    } hostEnds{wire};
    ASSERT_TRUE(wire.Write(Frame(1, Control(kVChannelPause, 8))));
    for (int i = 0; i < 500 && !channel->IsPaused(); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(channel->IsPaused());
    // The receive loop marks the pause before it queues the acknowledgement, and this channel
    // has no sender thread: send until the acknowledgement has gone.
    bool eachPassWent = true;
    // Every SendPending pass must report 1 until the acknowledgement shows up at the peer, since
    // the pause can be marked before the acknowledgement is queued.
    ASSERT_TRUE(km_test::WaitUntil([&] {
        eachPassWent = channel->SendPending() == 1 && eachPassWent;
        return !PeerSilentFor(wire.peer, 0);
    }));
    EXPECT_TRUE(eachPassWent);
    WireFrame frame;
    ASSERT_TRUE(ReadFrame(wire.peer, frame));
    EXPECT_EQ(frame.tag, 1u);
    EXPECT_EQ(frame.data, Control(kVChannelPauseAck, 8));
    // The only frame sent was the acknowledgement, and 200 ms of silence after it shows the bytes
    // queued before the pause were discarded.
    EXPECT_TRUE(PeerSilentFor(wire.peer, 200));

    // After the resume the discarded bytes stay gone; new data goes out.
    ASSERT_TRUE(wire.Write(Frame(1, Control(kVChannelResume, 8))));
    // Waits up to about 5 s for the resume to clear the pause before sending new data.
    for (int i = 0; i < 500 && channel->IsPaused(); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(channel->Send(kVChannelTagRCTL, "new", 3), 1);
    ASSERT_EQ(channel->SendPending(), 1);
    ASSERT_TRUE(ReadFrame(wire.peer, frame));
    EXPECT_EQ(frame.data, "new");
    wire.ShutdownWrite();
    EXPECT_EQ(loop.get(), End::Closed);
}

// A stream whose write fails as a send time-out does: it marks the connection down, which
// fails the next read at once, and the writer returns only a moment later (a busy machine).
class DownBeforeTheWriteReturns : public IZVRStream {
public:
    // Blocks until a Send has marked the stream down, then reports a failed read with 0.
    int Recv(void*, ULONG) override
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait(hold, [&] { return m_down; });
        return 0;
    }
    int Peek(void*, ULONG) override { return 0; }
    int Available() override { return 0; }
    // Marks the stream down and wakes Recv before sleeping kWriterLate, so the read sees the
    // failure about 200 ms before the write returns its own failure with 0.
    int Send(const void*, ULONG) override
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_down = true;
        }
        m_changed.notify_all();
        std::this_thread::sleep_for(kWriterLate);
        return 0;
    }
    int Shutdown() override { return 1; }
    int Close() override { return 1; }
    int Abort() override { return 1; }

    // The delay between the read noticing the failure and the write returning; the test expects
    // the end reason's waitedMs to be at least this.
    static constexpr std::chrono::milliseconds kWriterLate{200};

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_down = false;
};

// The session's log names the connection's end from this: a failed write is not "the
// host closed the connection" because the read noticed first.
TEST(VChannelEnd, AWriteThatFailedFirstIsTheEndThoughTheReadNoticesFirst)
{
    CKMCException::ClearException();
    DownBeforeTheWriteReturns stream;
    ReceivedData received;
    CVChannel channel(&stream, 0);
    ASSERT_TRUE(channel.RegisterChannel(kVChannelTagRCTL, ReceivedData::Callback, &received, 6, 65536));
    // Returns 1 once the byte is queued; with no sender thread nothing is written until
    // SendPending.
    ASSERT_EQ(channel.Send(kVChannelTagRCTL, "x", 1), 1);
    // Only the failed write ends the loop's wait.
    auto loop = std::async(std::launch::async, [&] { return channel.RecvLoop(); });
    // The queued write fails with 0. That failure wakes the blocked Recv, so RecvLoop returns
    // Closed, yet the recorded cause must be WriteFailed.
    EXPECT_EQ(channel.SendPending(), 0);
    EXPECT_EQ(loop.get(), End::Closed);
    const VChannelEndReason end = channel.GetEndReason();
    EXPECT_EQ(end.cause, VChannelEndCause::WriteFailed);
    EXPECT_GE(end.waitedMs, static_cast<uint64_t>(DownBeforeTheWriteReturns::kWriterLate.count()));
    CKMCException::ClearException();
}

}  // namespace
