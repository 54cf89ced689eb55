// The mouse sender's batching on an injected clock: the test is the clock and the
// sender thread's tick (Flush(0) every 25 ms), and records every write. Real-time runs
// check the thread itself.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "session/input/mouse_packet_sender.h"
#include "session/channels/wire_bytes.h"

namespace {

struct Packet {
    DWORD x, y, action, button, count;
    bool operator==(const Packet&) const = default;
};

// The session as the sender sees it: each write is one list of packets.
class RecordingTarget : public IMousePacketTarget {
public:
    int IsV5() override { return version5; }
    int IsSlowLink() override { return slowLink; }
    int SendMousePackets(const unsigned char* data, DWORD length) override
    {
        std::vector<Packet> write;
        EXPECT_EQ(length % kMousePacketSize, 0u);
        for (DWORD at = 0; at + kMousePacketSize <= length; at += kMousePacketSize) {
            const unsigned char* p = data + at;
            EXPECT_EQ(GetU32(p), 302u);
            EXPECT_EQ(GetU32(p + 4), 28u);
            write.push_back({GetU32(p + 8), GetU32(p + 12), GetU32(p + 16), GetU32(p + 20), GetU32(p + 24)});
        }
        std::lock_guard<std::mutex> hold(lock);
        writes.push_back(write);
        return 1;
    }
    std::vector<std::vector<Packet>> Writes()
    {
        std::lock_guard<std::mutex> hold(lock);
        return writes;
    }
    // Every packet written, in order.
    std::vector<Packet> Packets()
    {
        std::vector<Packet> all;
        for (const auto& write : Writes())
            all.insert(all.end(), write.begin(), write.end());
        return all;
    }

    std::atomic<int> version5{1};
    std::atomic<int> slowLink{0};

private:
    std::mutex lock;
    std::vector<std::vector<Packet>> writes;
};

_tagRCPACKET_MOUSE Mouse(DWORD x, DWORD y, DWORD action = kMouseActionMove, DWORD button = 0, DWORD count = 0)
{
    _tagRCPACKET_MOUSE packet;
    packet.x = x;
    packet.y = y;
    packet.action = action;
    packet.button = button;
    packet.count = count;
    return packet;
}

Packet Move(DWORD x, DWORD y)
{
    return {x, y, kMouseActionMove, 0, 0};
}

class SenderTest : public ::testing::Test {
protected:
    SenderTest() : sender([this] { return now; }) { sender.Init(&target); }

    // Runs the clock to `until`, ticking the sender at every multiple of 25 ms on the
    // way (before the events of that instant).
    void RunTo(uint64_t until)
    {
        while (now < until) {
            ++now;
            if (now % CRCMousePacketSender::kMoveTickMs == 0)
                sender.Flush(0);
        }
    }
    void MoveAt(uint64_t at, DWORD x, DWORD y)
    {
        RunTo(at);
        const _tagRCPACKET_MOUSE packet = Mouse(x, y);
        sender.MoveEvent(&packet);
    }
    void PressAt(uint64_t at, DWORD action, DWORD x = 5, DWORD y = 6)
    {
        RunTo(at);
        const _tagRCPACKET_MOUSE packet = Mouse(x, y, action, kMouseButtonLeft, 1);
        sender.PressEvent(&packet);
    }

    // The clock starts late enough that the first move is "long after" the last one.
    uint64_t now = 1000;
    RecordingTarget target;
    CRCMousePacketSender sender;
};

TEST_F(SenderTest, MovesCloserThanATickLeaveOncePerTickEachTheNewestPosition)
{
    // A second of moves every 10 ms, the position counting up.
    for (DWORD i = 0; i < 100; ++i)
        MoveAt(1000 + 10 * i, i, 2 * i);
    RunTo(2100);
    // The first move comes after a quiet spell and leaves at the next tick with the
    // newest position; every later tick carries the newest move made before it.
    std::vector<Packet> expected = {Move(0, 0)};
    for (uint64_t tick = 1025; tick <= 2000; tick += 25) {
        const DWORD newest = static_cast<DWORD>((tick - 1001) / 10);
        expected.push_back(Move(newest, 2 * newest));
    }
    EXPECT_EQ(expected.size(), 41u);
    EXPECT_EQ(target.Packets(), expected);
}

TEST_F(SenderTest, MovesFartherApartThanATickAllLeave)
{
    for (DWORD i = 0; i < 30; ++i)
        MoveAt(1000 + 30 * i, i, i);
    RunTo(2000);
    const std::vector<Packet> sent = target.Packets();
    ASSERT_EQ(sent.size(), 30u);
    for (DWORD i = 0; i < 30; ++i)
        EXPECT_EQ(sent[i], Move(i, i));
}

TEST_F(SenderTest, OnAFastLinkAClickLeavesAtOnceAfterThePendingMoves)
{
    MoveAt(1000, 1, 1);  // queued at once
    MoveAt(1005, 2, 2);  // waits in the newest-move slot
    PressAt(1006, kMouseActionPress);
    ASSERT_EQ(target.Writes().size(), 3u) << "the queue, the newest move, then the press, at once";
    EXPECT_EQ(target.Writes()[0], std::vector<Packet>{Move(1, 1)});
    EXPECT_EQ(target.Writes()[1], std::vector<Packet>{Move(2, 2)});
    EXPECT_EQ(target.Writes()[2], (std::vector<Packet>{{5, 6, kMouseActionPress, kMouseButtonLeft, 1}}));
    PressAt(1007, kMouseActionRelease);
    ASSERT_EQ(target.Writes().size(), 4u);
    EXPECT_EQ(target.Writes()[3], (std::vector<Packet>{{5, 6, kMouseActionRelease, kMouseButtonLeft, 1}}));
}

TEST_F(SenderTest, OnASlowLinkPressAndReleaseLeaveInOneWriteAtTheFirstTickAfterFortyQuietMilliseconds)
{
    target.slowLink = 1;
    PressAt(1001, kMouseActionPress);
    PressAt(1021, kMouseActionRelease);
    // Quiet since 1021: "more than 40 ms" first holds at 1062; the ticks are at 1050
    // (too early) and 1075.
    RunTo(1074);
    EXPECT_TRUE(target.Writes().empty());
    RunTo(1075);
    ASSERT_EQ(target.Writes().size(), 1u);
    EXPECT_EQ(target.Writes()[0], (std::vector<Packet>{{5, 6, kMouseActionPress, kMouseButtonLeft, 1},
                                                       {5, 6, kMouseActionRelease, kMouseButtonLeft, 1}}));
}

TEST_F(SenderTest, OnASlowLinkMovesKeepLeavingAndPrecedeTheWaitingPress)
{
    target.slowLink = 1;
    PressAt(1020, kMouseActionPress);
    MoveAt(1030, 7, 7);  // queued at once, written at the 1050 tick; the press is 30 ms old
    RunTo(1050);
    ASSERT_EQ(target.Writes().size(), 1u);
    EXPECT_EQ(target.Writes()[0], std::vector<Packet>{Move(7, 7)});
    RunTo(1075);
    ASSERT_EQ(target.Writes().size(), 2u);
    EXPECT_EQ(target.Writes()[1][0].action, static_cast<DWORD>(kMouseActionPress));
}

TEST_F(SenderTest, PauseWritesWhatIsPendingThenDropsEverything)
{
    target.slowLink = 1;
    MoveAt(1000, 1, 1);
    MoveAt(1001, 2, 2);
    PressAt(1002, kMouseActionPress);
    sender.Pause(1);
    EXPECT_TRUE(sender.IsPaused());
    ASSERT_EQ(target.Packets().size(), 3u);
    EXPECT_EQ(target.Packets()[0], Move(1, 1));
    EXPECT_EQ(target.Packets()[1], Move(2, 2));
    EXPECT_EQ(target.Packets()[2].action, static_cast<DWORD>(kMouseActionPress));

    MoveAt(1100, 3, 3);
    PressAt(1200, kMouseActionPress);
    RunTo(1400);
    EXPECT_EQ(target.Packets().size(), 3u) << "a press and a move while paused are dropped";

    sender.Pause(0);
    MoveAt(1500, 4, 4);
    RunTo(1525);
    EXPECT_EQ(target.Packets().back(), Move(4, 4));
}

TEST_F(SenderTest, NothingLeavesForProtocolVersionsOneAndTwo)
{
    target.version5 = 0;
    MoveAt(1000, 1, 1);
    PressAt(1001, kMouseActionPress);
    EXPECT_EQ(sender.GetMoveLen(), 0);
    RunTo(1200);
    EXPECT_TRUE(target.Writes().empty());
}

// The thread on the real clock: a pointer moving every 10 ms for a second costs fewer
// packets than moves, each a position of the run, the final one last.
TEST(SenderThread, CoalescesMovesInRealTimeAndStops)
{
    RecordingTarget target;
    CRCMousePacketSender sender;
    sender.Init(&target);
    ASSERT_TRUE(sender.Start());
    const auto start = std::chrono::steady_clock::now();
    for (DWORD i = 1; i <= 100; ++i) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * i));
        const _tagRCPACKET_MOUSE packet = Mouse(i, i);
        sender.MoveEvent(&packet);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(sender.Stop());
    const std::vector<Packet> sent = target.Packets();
    EXPECT_LT(sent.size(), 100u);
    EXPECT_GE(sent.size(), 10u);
    for (const Packet& packet : sent) {
        EXPECT_GE(packet.x, 1u);
        EXPECT_LE(packet.x, 100u);
    }
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), Move(100, 100));
}

// The thread looks at the queues (each look asks the target for its version) only while
// something waits: not before the first move, and not once the move has left.
TEST(SenderThread, SleepsWhileNothingWaits)
{
    class CountingTarget : public RecordingTarget {
    public:
        int IsV5() override
        {
            ++looks;
            return RecordingTarget::IsV5();
        }
        std::atomic<int> looks{0};
    };
    CountingTarget target;
    CRCMousePacketSender sender;
    sender.Init(&target);
    ASSERT_TRUE(sender.Start());
    std::this_thread::sleep_for(std::chrono::milliseconds(6 * CRCMousePacketSender::kMoveTickMs));
    EXPECT_EQ(target.looks.load(), 0) << "no tick before anything was queued";

    const _tagRCPACKET_MOUSE packet = Mouse(3, 4);
    sender.MoveEvent(&packet);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (target.Packets().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(target.Packets(), std::vector<Packet>{Move(3, 4)});
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * CRCMousePacketSender::kMoveTickMs));
    const int looksAfterTheMove = target.looks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(6 * CRCMousePacketSender::kMoveTickMs));
    EXPECT_EQ(target.looks.load(), looksAfterTheMove) << "no tick once the move has left";
    EXPECT_TRUE(sender.Stop());
}

// A send that waits (the host reads nothing): the GUI thread's events and pause wait for
// it only briefly, Stop gives up with a false, and the sender goes once the send returns.
TEST(SenderThread, ASendThatWaitsHoldsNoOtherThreadForLong)
{
    class BlockingTarget : public RecordingTarget {
    public:
        int SendMousePackets(const unsigned char* data, DWORD length) override
        {
            std::unique_lock<std::mutex> hold(lock);
            sending = true;
            changed.notify_all();
            changed.wait(hold, [this] { return released; });
            hold.unlock();
            return RecordingTarget::SendMousePackets(data, length);
        }
        void WaitUntilSending()
        {
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold, [this] { return sending; });
        }
        void Release()
        {
            std::lock_guard<std::mutex> hold(lock);
            released = true;
            changed.notify_all();
        }

    private:
        std::mutex lock;
        std::condition_variable changed;
        bool sending = false;
        bool released = false;
    };
    BlockingTarget target;
    {
        CRCMousePacketSender sender({}, 200, 100);
        sender.Init(&target);
        ASSERT_TRUE(sender.Start());
        const _tagRCPACKET_MOUSE first = Mouse(1, 1);
        sender.MoveEvent(&first);
        target.WaitUntilSending();

        const auto start = std::chrono::steady_clock::now();
        const _tagRCPACKET_MOUSE second = Mouse(2, 2);
        sender.MoveEvent(&second);
        sender.Pause(1);
        EXPECT_TRUE(sender.IsPaused());
        EXPECT_FALSE(sender.Stop());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        target.Release();
    }
    EXPECT_EQ(target.Packets(), std::vector<Packet>{Move(1, 1)});
}

}  // namespace
