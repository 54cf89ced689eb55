// CVChannel's sending side against the bytes the host end receives: frame sizes and
// tags, ring edges, priorities, keep-alive, and senders that must give up.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "vchannel_fixture.h"

namespace {

using namespace session_test;
using namespace std::chrono_literals;

std::string Joined(const std::vector<WireFrame>& frames)
{
    std::string data;
    for (const WireFrame& frame : frames)
        data += frame.data;
    return data;
}

std::vector<size_t> Sizes(const std::vector<WireFrame>& frames)
{
    std::vector<size_t> sizes;
    for (const WireFrame& frame : frames)
        sizes.push_back(frame.data.size());
    return sizes;
}

TEST_F(VChannelTest, LargeSendOnRctlLeavesInFramesOfAtMost5840BytesTaggedRctl)
{
    Make(1);
    RegisterSessionChannels();
    const std::string data = Pattern(100000);
    auto sent = std::async(std::launch::async, [&] { return channel->Send(kVChannelTagRCTL, data.data(), 100000); });

    const std::vector<WireFrame> frames = ReadFramesTotalling(wire.peer, data.size());
    EXPECT_EQ(sent.get(), 1);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(U32(frames[0].tag), std::string("\x4C\x54\x43\x52", 4));
    size_t full = 0;
    for (const WireFrame& frame : frames) {
        EXPECT_EQ(frame.tag, kVChannelTagRCTL);
        EXPECT_GT(frame.data.size(), 0u);
        EXPECT_LE(frame.data.size(), kVChannelMaxFrameData);
        full += frame.data.size() == kVChannelMaxFrameData;
    }
    EXPECT_GE(full, 12u);  // the rest are cut where the ring wraps or the queue ran dry
    EXPECT_EQ(Joined(frames), data);
}

TEST_F(VChannelTest, OnePassWritesFullFramesWithinEachChannelsBudget)
{
    Make(0);
    ASSERT_TRUE(channel->RegisterChannel(kVChannelTagRCTL, ReceivedData::Callback, &received, 6, 1 << 17));
    const std::string data = Pattern(100000);
    ASSERT_EQ(channel->Send(kVChannelTagRCTL, data.data(), 100000), 1);
    ASSERT_EQ(channel->SendPending(), 1);

    const std::vector<WireFrame> frames = ReadFramesTotalling(wire.peer, data.size());
    std::vector<size_t> expected(17, kVChannelMaxFrameData);
    expected.push_back(100000 - 17 * kVChannelMaxFrameData);
    EXPECT_EQ(Sizes(frames), expected);
    EXPECT_EQ(Joined(frames), data);
}

TEST_F(VChannelTest, FullRingHoldsTheWriterUntilTheSenderMakesRoomAndWrapsCleanly)
{
    Make(0);
    RegisterSessionChannels();
    const std::string fill = Pattern(65535, 1);
    ASSERT_EQ(channel->Send(kVChannelTagRCTL, fill.data(), 65535), 1);

    // One byte more than size - 1 does not fit: the writer waits for the sender.
    auto extra = std::async(std::launch::async, [&] { return channel->Send(kVChannelTagRCTL, "X", 1); });
    EXPECT_EQ(extra.wait_for(300ms), std::future_status::timeout);
    ASSERT_EQ(channel->SendPending(), 1);
    ASSERT_EQ(extra.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(extra.get(), 1);
    // The byte sits in the ring's last cell; what follows starts at the ring start.
    ASSERT_EQ(channel->SendPending(), 1);
    const std::string more = Pattern(7000, 2);
    ASSERT_EQ(channel->Send(kVChannelTagRCTL, more.data(), 7000), 1);
    ASSERT_EQ(channel->SendPending(), 1);

    const std::vector<WireFrame> frames = ReadFramesTotalling(wire.peer, 65535 + 1 + 7000);
    // Every byte went through the ring in order from its start: no frame is empty, and
    // none runs across the ring end.
    size_t offset = 0;
    for (const WireFrame& frame : frames) {
        ASSERT_GT(frame.data.size(), 0u);
        EXPECT_EQ(offset / 65536, (offset + frame.data.size() - 1) / 65536) << "frame at " << offset;
        offset += frame.data.size();
    }
    EXPECT_EQ(Joined(frames), fill + "X" + more);
}

TEST_F(VChannelTest, EqualPrioritiesGoInRegistrationOrder)
{
    Make(0);
    RegisterSessionChannels();
    const std::string prog = Pattern(8000, 3);
    const std::string rctl = Pattern(8000, 4);
    // PROG queued first, but RCTL (same priority) was registered first.
    ASSERT_EQ(channel->Send(kVChannelTagPROG, prog.data(), 8000), 1);
    ASSERT_EQ(channel->Send(kVChannelTagRCTL, rctl.data(), 8000), 1);
    ASSERT_EQ(channel->SendPending(), 1);

    const std::vector<WireFrame> frames = ReadFramesTotalling(wire.peer, 16000);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].tag, kVChannelTagRCTL);
    EXPECT_EQ(frames[1].tag, kVChannelTagRCTL);
    EXPECT_EQ(frames[2].tag, kVChannelTagPROG);
    EXPECT_EQ(frames[3].tag, kVChannelTagPROG);
    EXPECT_EQ(frames[0].data + frames[1].data, rctl);
}

TEST_F(VChannelTest, CursorGoesBeforePrinterButThePrinterIsNotStarved)
{
    Make(0);
    RegisterSessionChannels(1 << 20);
    const std::string cursor = Pattern(600000, 5);
    const std::string printer = Pattern(10000, 6);
    ASSERT_EQ(channel->Send(kVChannelTagPRNT, printer.data(), 10000), 1);
    ASSERT_EQ(channel->Send(kVChannelTagCRSR, cursor.data(), 600000), 1);
    auto pass = std::async(std::launch::async, [&] { return channel->SendPending(); });

    const std::vector<WireFrame> frames = ReadFramesTotalling(wire.peer, 610000);
    EXPECT_EQ(pass.get(), 1);
    size_t firstPrinter = frames.size();
    size_t lastCursor = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].tag == kVChannelTagPRNT && firstPrinter == frames.size())
            firstPrinter = i;
        if (frames[i].tag == kVChannelTagCRSR)
            lastCursor = i;
    }
    // Eight turns of eight cursor frames, then the printer has climbed past the cursor.
    EXPECT_EQ(firstPrinter, 64u);
    EXPECT_GT(lastCursor, firstPrinter);
}

TEST_F(VChannelTest, TwoPartSendsStayWholeAmongConcurrentSenders)
{
    Make(1);
    RegisterSessionChannels();
    constexpr int kThreads = 3;
    constexpr int kRecords = 40;
    constexpr size_t kPart = 3000;  // two parts together pass the joining limit
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([this, t] {
            for (int r = 0; r < kRecords; ++r) {
                std::string first = Pattern(kPart, t * 1000 + r);
                first[0] = static_cast<char>(t);
                first[1] = static_cast<char>(r);
                const std::string second = Pattern(kPart, t * 1000 + r + 500);
                channel->Send(kVChannelTagCLIP, first.data(), kPart, second.data(), kPart);
            }
        });
    }
    const std::string stream = Joined(ReadFramesTotalling(wire.peer, kThreads * kRecords * 2 * kPart));
    for (std::thread& sender : senders)
        sender.join();
    ASSERT_EQ(stream.size(), kThreads * kRecords * 2 * kPart);
    for (size_t at = 0; at < stream.size(); at += 2 * kPart) {
        const int t = stream[at];
        const int r = stream[at + 1];
        std::string first = Pattern(kPart, t * 1000 + r);
        first[0] = static_cast<char>(t);
        first[1] = static_cast<char>(r);
        ASSERT_EQ(stream.substr(at, 2 * kPart), first + Pattern(kPart, t * 1000 + r + 500)) << "record at " << at;
    }
}

TEST_F(VChannelTest, AnIdleLinkSendsAKeepAlive)
{
    CVChannel::SetKeepAliveIntervalForTests(200);
    Make(1);
    RegisterSessionChannels();
    const std::string bytes = transport_test::PeerRead(wire.peer, 16);
    CVChannel::SetKeepAliveIntervalForTests(kVChannelKeepAliveMs);
    EXPECT_EQ(bytes, std::string("\x01\0\0\0\x08\0\0\0\x05\0\0\0\x08\0\0\0", 16));
}

TEST_F(VChannelTest, SendResults)
{
    Make(0);
    RegisterSessionChannels();
    EXPECT_EQ(channel->Send(kVChannelTagRCTL, nullptr, 4), 0);
    EXPECT_EQ(channel->Send(0x41424344, "data", 4), 1);  // no such channel: dropped
    EXPECT_EQ(channel->Send(kVChannelTagRCTL, "", 0), 1);
    ASSERT_EQ(channel->SendPending(), 1);
    EXPECT_TRUE(PeerSilentFor(wire.peer, 100));
    channel->Stop();
    EXPECT_EQ(channel->Send(kVChannelTagRCTL, "data", 4), 0);
}

// A small send of a thread other than the GUI thread leaves at once when nothing is
// queued: here no sender thread could have written it. The GUI thread's, a larger one and
// one behind queued data wait for a sending pass.
TEST_F(VChannelTest, ASmallSendLeavesAtOnceFromItsOwnThreadWhenNothingIsQueued)
{
    Make(0);
    RegisterSessionChannels();
    const auto onWorker = [this](DWORD tag, const std::string& data) {
        return std::async(std::launch::async, [&] {
                   return channel->Send(tag, data.data(), static_cast<DWORD>(data.size()));
               }).get();
    };
    ASSERT_EQ(onWorker(kVChannelTagRCTL, "echo"), 1);
    WireFrame frame;
    ASSERT_TRUE(ReadFrame(wire.peer, frame));
    EXPECT_EQ(frame.tag, kVChannelTagRCTL);
    EXPECT_EQ(frame.data, "echo");

    ASSERT_EQ(channel->Send(kVChannelTagCRSR, "gui", 3), 1);
    ASSERT_EQ(onWorker(kVChannelTagCRSR, "next"), 1);
    ASSERT_EQ(onWorker(kVChannelTagRCTL, "other"), 1);
    EXPECT_TRUE(PeerSilentFor(wire.peer, 100));
    ASSERT_EQ(channel->SendPending(), 1);
    std::vector<WireFrame> frames = ReadFramesTotalling(wire.peer, 12);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].tag, kVChannelTagCRSR);
    EXPECT_EQ(frames[0].data, "guinext");
    EXPECT_EQ(frames[1].data, "other");

    const std::string large = Pattern(513);
    ASSERT_EQ(onWorker(kVChannelTagRCTL, large), 1);
    EXPECT_TRUE(PeerSilentFor(wire.peer, 100));
    ASSERT_EQ(channel->SendPending(), 1);
    EXPECT_EQ(Joined(ReadFramesTotalling(wire.peer, large.size())), large);
}

TEST_F(VChannelTest, StopReleasesAWriterWaitingForRoom)
{
    Make(0);
    RegisterSessionChannels();
    const std::string fill = Pattern(65535);
    ASSERT_EQ(channel->Send(kVChannelTagRCTL, fill.data(), 65535), 1);
    auto blocked = std::async(std::launch::async, [&] { return channel->Send(kVChannelTagRCTL, fill.data(), 100); });
    EXPECT_EQ(blocked.wait_for(200ms), std::future_status::timeout);
    channel->Stop();
    ASSERT_EQ(blocked.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(blocked.get(), 0);
}

// The test's main thread is the GUI thread: its sends give up after their bound.
TEST_F(VChannelTest, AGuiThreadSendGivesUpOnAFullRing)
{
    Make(0);
    RegisterSessionChannels();
    const std::string fill = Pattern(65535);
    ASSERT_EQ(channel->Send(kVChannelTagRCTL, fill.data(), 65535), 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(channel->Send(kVChannelTagRCTL, "late", 4), 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(kVChannelGuiSendBoundMs - 50));
    EXPECT_LT(waited, std::chrono::milliseconds(kVChannelGuiSendBoundMs + 1000));
    // The dropped data never went into the ring: the channel goes on.
    EXPECT_FALSE(channel->IsStopped());
    ASSERT_EQ(channel->SendPending(), 1);
    EXPECT_EQ(Joined(ReadFramesTotalling(wire.peer, 65535)), fill);
    EXPECT_TRUE(PeerSilentFor(wire.peer, 100));
}

TEST_F(VChannelTest, AGuiThreadSendCutShortStopsTheChannels)
{
    Make(0);
    RegisterSessionChannels();
    // Three quarters of the ring go in, the last chunk finds no room: the channel's
    // byte stream would have a hole, so nothing more may go out.
    const std::string data = Pattern(100000);
    EXPECT_EQ(channel->Send(kVChannelTagRCTL, data.data(), 100000), 0);
    EXPECT_TRUE(channel->IsStopped());
}

TEST_F(VChannelTest, AFailedWriteStopsTheMultiplexer)
{
    Make(0);
    RegisterSessionChannels();
    wire.socket()->Abort();
    ASSERT_EQ(channel->Send(kVChannelTagRCTL, "data", 4), 1);
    EXPECT_EQ(channel->SendPending(), 0);
    EXPECT_TRUE(channel->IsStopped());
    EXPECT_EQ(channel->RecvLoop(), CVChannel::RecvEnd::Closed);
    CKMCException::ClearException();
}

}  // namespace
