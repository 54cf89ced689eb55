// The mouse sender's batching on an injected clock: the test is the clock and the
// sender thread (Flush(0) at every 25 ms tick, and when an event makes something due at
// once), and records every write. Real-time runs check the thread itself, and a host that
// takes nothing: the callers never wait, the queue stays bounded, and what it kept goes
// out in order once the host reads again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "session/input/mouse_packet_sender.h"
#include "session/channels/vchannel.h"
#include "session/channels/wire_bytes.h"
#include "support/input_record_audit.h"
#include "support/waits.h"
#include "toolkit_test_support.h"

namespace {

using SentPackets = std::vector<std::string>;

// A write as the host reads it: its channel and each packet as text ("302 x y action
// button count", "301 down VK extra MODIFIERS" in hexadecimal, or "type length" for any
// other).
struct SentWrite {
    DWORD tag;
    SentPackets packets;
    bool operator==(const SentWrite&) const = default;
};

void PrintTo(const SentWrite& write, std::ostream* out)
{
    *out << std::hex << write.tag << std::dec << testing::PrintToString(write.packets);
}

SentPackets DescribeWrite(const unsigned char* data, DWORD length)
{
    SentPackets packets;
    for (DWORD at = 0; at + 8 <= length;) {
        const unsigned char* p = data + at;
        const DWORD type = GetU32(p), size = GetU32(p + 4);
        if (size < 8 || at + size > length) {
            ADD_FAILURE() << "a packet cut by its write";
            break;
        }
        std::string text = std::to_string(type);
        if (type == 302) {
            for (int field = 2; field < 7; ++field)
                text += " " + std::to_string(static_cast<int>(GetU32(p + 4 * field)));
        } else if (type == 301 && size >= 24) {
            char fields[48];
            std::snprintf(fields, sizeof fields, " %u %X %u %X", static_cast<unsigned>(GetU32(p + 8)),
                          static_cast<unsigned>(GetU32(p + 12)), static_cast<unsigned>(GetU32(p + 16)),
                          static_cast<unsigned>(GetU32(p + 20)));
            text += fields;
        } else {
            text += " " + std::to_string(size);
        }
        packets.push_back(text);
        at += size;
    }
    return packets;
}

std::string SentMove(int x, int y)
{
    return "302 " + std::to_string(x) + " " + std::to_string(y) + " 0 0 0";
}

std::string SentButton(int x, int y, DWORD action, DWORD button = kMouseButtonLeft)
{
    return "302 " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(action) + " " +
           std::to_string(button) + " 1";
}

std::string SentKey(int down, unsigned vk)
{
    char text[32];
    std::snprintf(text, sizeof text, "301 %d %X 0 0", down, vk);
    return text;
}

// The session as the sender sees it.
class RecordingTarget : public IMousePacketTarget {
public:
    int IsV5() override { return version5; }
    int IsSlowLink() override { return slowLink; }
    int SendPackets(DWORD tag, const unsigned char* data, DWORD length) override
    {
        SentWrite write{tag, DescribeWrite(data, length)};
        std::lock_guard<std::mutex> hold(lock);
        writes.push_back(write);
        changed.notify_all();
        return 1;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> hold(lock);
        writes.clear();
    }
    std::vector<SentWrite> Writes()
    {
        std::lock_guard<std::mutex> hold(lock);
        return writes;
    }
    // Every packet written, in order.
    SentPackets All()
    {
        SentPackets all;
        for (const SentWrite& write : Writes())
            all.insert(all.end(), write.packets.begin(), write.packets.end());
        return all;
    }
    // Waits until `count` packets were written.
    bool WaitForPackets(size_t count)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::milliseconds(km_test::kThreadWaitMs), [&] {
            size_t seen = 0;
            for (const SentWrite& write : writes)
                seen += write.packets.size();
            return seen >= count;
        });
    }

    std::atomic<int> version5{1};
    std::atomic<int> slowLink{0};

protected:
    std::mutex lock;
    std::condition_variable changed;
    std::vector<SentWrite> writes;
};

_tagRCPACKET_MOUSE MouseAt(DWORD x, DWORD y, DWORD action = kMouseActionMove, DWORD button = 0, DWORD count = 0)
{
    _tagRCPACKET_MOUSE packet;
    packet.x = x;
    packet.y = y;
    packet.action = action;
    packet.button = button;
    packet.count = count;
    return packet;
}

bool PressKey(CRCMousePacketSender& sender, int down, unsigned vk)
{
    unsigned char packet[24] = {};
    PutU32(packet, 301);
    PutU32(packet + 4, sizeof packet);
    PutU32(packet + 8, static_cast<DWORD>(down));
    PutU32(packet + 12, vk);
    return sender.KeyEvent(down, packet, sizeof packet);
}

bool PressButton(CRCMousePacketSender& sender, DWORD x, DWORD y, DWORD action, DWORD button = kMouseButtonLeft)
{
    const _tagRCPACKET_MOUSE packet = MouseAt(x, y, action, button, 1);
    return sender.PressEvent(&packet);
}

void MovePointer(CRCMousePacketSender& sender, DWORD x, DWORD y)
{
    const _tagRCPACKET_MOUSE packet = MouseAt(x, y);
    sender.MoveEvent(&packet);
}

// A packet of another kind: `type`, `size` bytes.
bool PostOther(CRCMousePacketSender& sender, DWORD tag, DWORD type, DWORD size)
{
    std::vector<unsigned char> packet(size);
    PutU32(packet.data(), type);
    PutU32(packet.data() + 4, size);
    return sender.PostPackets(tag, packet.data(), size);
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
        MovePointer(sender, x, y);
    }
    void PressAt(uint64_t at, DWORD action, DWORD x = 5, DWORD y = 6)
    {
        RunTo(at);
        PressButton(sender, x, y, action);
    }
    // The thread, woken by an event that made something due at once.
    void Wake() { sender.Flush(0); }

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
    SentPackets expected = {SentMove(0, 0)};
    for (uint64_t tick = 1025; tick <= 2000; tick += 25) {
        const int newest = static_cast<int>((tick - 1001) / 10);
        expected.push_back(SentMove(newest, 2 * newest));
    }
    EXPECT_EQ(expected.size(), 41u);
    EXPECT_EQ(target.All(), expected);
}

TEST_F(SenderTest, MovesFartherApartThanATickAllLeave)
{
    for (DWORD i = 0; i < 30; ++i)
        MoveAt(1000 + 30 * i, i, i);
    RunTo(2000);
    SentPackets expected;
    for (int i = 0; i < 30; ++i)
        expected.push_back(SentMove(i, i));
    EXPECT_EQ(target.All(), expected);
}

TEST_F(SenderTest, OnAFastLinkAClickLeavesAtOnceAfterThePendingMoves)
{
    MoveAt(1000, 1, 1);  // queued at once
    MoveAt(1005, 2, 2);  // waits in the newest-move slot
    PressAt(1006, kMouseActionPress);
    Wake();
    ASSERT_EQ(target.Writes().size(), 1u) << "the queue, the newest move, then the press, in one write";
    EXPECT_EQ(target.Writes()[0],
              (SentWrite{kVChannelTagRCTL, {SentMove(1, 1), SentMove(2, 2), SentButton(5, 6, kMouseActionPress)}}));
    PressAt(1007, kMouseActionRelease);
    Wake();
    ASSERT_EQ(target.Writes().size(), 2u);
    EXPECT_EQ(target.Writes()[1], (SentWrite{kVChannelTagRCTL, {SentButton(5, 6, kMouseActionRelease)}}));
}

TEST_F(SenderTest, OnASlowLinkPressAndReleaseLeaveInOneWriteAtTheFirstTickAfterFortyQuietMilliseconds)
{
    target.slowLink = 1;
    PressAt(1001, kMouseActionPress);
    PressAt(1021, kMouseActionRelease);
    Wake();
    // Quiet since 1021: "more than 40 ms" first holds at 1062; the ticks are at 1050
    // (too early) and 1075.
    RunTo(1074);
    EXPECT_TRUE(target.Writes().empty());
    RunTo(1075);
    ASSERT_EQ(target.Writes().size(), 1u);
    EXPECT_EQ(target.All(), (SentPackets{SentButton(5, 6, kMouseActionPress), SentButton(5, 6, kMouseActionRelease)}));
}

TEST_F(SenderTest, OnASlowLinkMovesKeepLeavingAndPrecedeTheWaitingPress)
{
    target.slowLink = 1;
    PressAt(1020, kMouseActionPress);
    MoveAt(1030, 7, 7);  // queued at once, written at the 1050 tick; the press is 30 ms old
    RunTo(1050);
    EXPECT_EQ(target.All(), SentPackets{SentMove(7, 7)});
    RunTo(1075);
    EXPECT_EQ(target.All(), (SentPackets{SentMove(7, 7), SentButton(5, 6, kMouseActionPress)}));
}

// Keys and other packets go at once, each channel's bytes in the order they were made,
// and take a slow link's waiting presses along.
TEST_F(SenderTest, KeysAndOtherPacketsKeepTheirPlaceAmongThePresses)
{
    target.slowLink = 1;
    PressAt(1001, kMouseActionPress);
    PressKey(sender, 1, 0x41);
    EXPECT_TRUE(PostOther(sender, kVChannelTagCLIP, 309, 12));
    PressKey(sender, 0, 0x41);
    EXPECT_TRUE(PostOther(sender, kVChannelTagRCTL, 305, 12));
    Wake();
    const std::vector<SentWrite> expected = {
        {kVChannelTagRCTL, {SentButton(5, 6, kMouseActionPress), SentKey(1, 0x41)}},
        {kVChannelTagCLIP, {"309 12"}},
        {kVChannelTagRCTL, {SentKey(0, 0x41), "305 12"}},
    };
    EXPECT_EQ(target.Writes(), expected);
}

TEST_F(SenderTest, PauseSendsWhatIsPendingThenDropsPointerEventsButNotKeysOrReleases)
{
    target.slowLink = 1;
    MoveAt(1000, 1, 1);
    MoveAt(1001, 2, 2);
    PressAt(1002, kMouseActionPress);
    sender.Pause(1);
    EXPECT_TRUE(sender.IsPaused());
    Wake();
    EXPECT_EQ(target.All(), (SentPackets{SentMove(1, 1), SentMove(2, 2), SentButton(5, 6, kMouseActionPress)}));

    MoveAt(1100, 3, 3);
    PressAt(1200, kMouseActionPress, 7, 7);
    PressKey(sender, 1, 0x42);
    PressAt(1300, kMouseActionRelease);
    RunTo(1400);
    EXPECT_EQ(target.All(), (SentPackets{SentMove(1, 1), SentMove(2, 2), SentButton(5, 6, kMouseActionPress),
                                         SentKey(1, 0x42), SentButton(5, 6, kMouseActionRelease)}))
        << "a press and a move while paused are dropped, a key and a release are not";

    sender.Pause(0);
    MoveAt(1500, 4, 4);
    RunTo(1525);
    EXPECT_EQ(target.All().back(), SentMove(4, 4));
}

TEST_F(SenderTest, NothingLeavesForProtocolVersionsOneAndTwo)
{
    target.version5 = 0;
    MoveAt(1000, 1, 1);
    PressAt(1001, kMouseActionPress);
    RunTo(1200);
    EXPECT_TRUE(target.Writes().empty());
}

// A host that takes nothing: the thread would be stuck in its send, so nothing is taken
// from the queue until the host reads again (Flush here). Presses, key presses and wheel
// turns beyond the bound are refused, and the caller learns it; a release is always
// queued (the session asks only for releases of what the host holds); moves keep the
// newest; one log line an episode.
TEST_F(SenderTest, TheQueueForAHostThatTakesNothingIsBounded)
{
    toolkit_test::LogHome log;
    const std::string overflowLine = "the host takes no input";
    constexpr unsigned kA = 0x41, kB = 0x42;
    const int presses = static_cast<int>(CRCMousePacketSender::kMaxPendingPresses);
    const int moves = static_cast<int>(CRCMousePacketSender::kMaxPendingMoves);

    EXPECT_TRUE(PressKey(sender, 1, kA));
    // Moves 30 ms apart: each would be queued, but only up to the bound; then the newest
    // waits alone, replacing the one before.
    for (int i = 0; i < moves + 20; ++i) {
        now = 1000 + 30 * static_cast<uint64_t>(i);
        MovePointer(sender, i, i);
    }
    // Clicks: the presses fit up to the bound (A holds one place), each released as the
    // session would, the rest are refused; so is a wheel turn, and B's press.
    int taken = 0;
    for (int i = 0; i < presses + 6; ++i) {
        if (PressButton(sender, i, 0, kMouseActionPress)) {
            ++taken;
            EXPECT_TRUE(PressButton(sender, i, 0, kMouseActionRelease));
        }
    }
    EXPECT_EQ(taken, presses - 1);
    const _tagRCPACKET_MOUSE wheel = MouseAt(0, 1, kMouseActionWheel);
    EXPECT_FALSE(sender.PressEvent(&wheel));
    EXPECT_FALSE(PressKey(sender, 1, kB));
    // A release beyond the bound is queued still.
    EXPECT_TRUE(PressKey(sender, 0, kA));
    EXPECT_EQ(log.logCount(overflowLine), 1u);

    sender.Flush(1);
    SentPackets expected;
    for (int i = 0; i < moves; ++i)
        expected.push_back(SentMove(i, i));
    expected.push_back(SentMove(moves + 19, moves + 19));
    expected.push_back(SentKey(1, kA));
    for (int i = 0; i < presses - 1; ++i) {
        expected.push_back(SentButton(i, 0, kMouseActionPress));
        expected.push_back(SentButton(i, 0, kMouseActionRelease));
    }
    expected.push_back(SentKey(0, kA));
    EXPECT_EQ(target.All(), expected);
    EXPECT_TRUE(km_test::InputRecordIsSound(km_test::InputFromPackets(target.All())));

    // The host reads again: input flows on, and a new episode has its line.
    target.Clear();
    EXPECT_TRUE(PressKey(sender, 1, kB));
    EXPECT_TRUE(PressKey(sender, 0, kB));
    Wake();
    EXPECT_EQ(target.All(), (SentPackets{SentKey(1, kB), SentKey(0, kB)}));
    for (int i = 0; i <= presses; ++i)
        PressKey(sender, 1, kA);
    EXPECT_EQ(log.logCount(overflowLine), 2u);
}

TEST_F(SenderTest, OtherPacketsBeyondTheirBoundAreDropped)
{
    std::vector<unsigned char> huge(CRCMousePacketSender::kMaxPendingOtherBytes + 1);
    PutU32(huge.data(), 203);
    PutU32(huge.data() + 4, static_cast<DWORD>(huge.size()));
    EXPECT_FALSE(sender.PostPackets(kVChannelTagCLIP, huge.data(), static_cast<DWORD>(huge.size())));
    EXPECT_TRUE(PostOther(sender, kVChannelTagRCTL, 305, 12));
    Wake();
    EXPECT_EQ(target.Writes(), (std::vector<SentWrite>{{kVChannelTagRCTL, {"305 12"}}}));
}

// The thread looks at the queues (each look asks the target for its version) only while
// something waits: it sleeps without a time-out before the first move and once the move
// has left.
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
    ASSERT_TRUE(sender.WaitUntilAsleep(km_test::kThreadWaitMs));
    EXPECT_EQ(target.looks.load(), 0) << "no tick before anything was queued";

    MovePointer(sender, 3, 4);
    ASSERT_TRUE(target.WaitForPackets(1));
    EXPECT_EQ(target.All(), SentPackets{SentMove(3, 4)});
    EXPECT_TRUE(sender.WaitUntilAsleep(km_test::kThreadWaitMs)) << "it keeps ticking once the move has left";
    EXPECT_TRUE(sender.Stop());
}

// A send that waits until the test lets it go (a host that reads nothing, its ring full).
class BlockingTarget : public RecordingTarget {
public:
    int SendPackets(DWORD tag, const unsigned char* data, DWORD length) override
    {
        {
            std::unique_lock<std::mutex> hold(lock);
            sending = true;
            changed.notify_all();
            changed.wait(hold, [this] { return released; });
        }
        return RecordingTarget::SendPackets(tag, data, length);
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
    bool sending = false;
    bool released = false;
};

// The thread on a manual clock: while its send of a first move waits (a host slow to
// read), a second of moves 10 ms apart takes the place of one another, and once the send
// returns the newest position leaves alone; then the thread sleeps and stops.
TEST(SenderThread, CoalescesMovesWhileItsSendWaitsAndStops)
{
    std::atomic<uint64_t> now{1000};
    BlockingTarget target;
    CRCMousePacketSender sender([&now] { return now.load(); });
    sender.Init(&target);
    ASSERT_TRUE(sender.Start());
    MovePointer(sender, 0, 0);
    target.WaitUntilSending();
    for (DWORD i = 1; i <= 100; ++i) {
        now += 10;
        MovePointer(sender, i, 2 * i);
    }
    target.Release();
    ASSERT_TRUE(target.WaitForPackets(2));
    ASSERT_TRUE(sender.WaitUntilAsleep(km_test::kThreadWaitMs)) << "the last move has not left";
    EXPECT_EQ(target.All(), (SentPackets{SentMove(0, 0), SentMove(100, 200)}));
    EXPECT_TRUE(sender.Stop());
}

// While the thread's send waits, every caller returns at once (the test lets the send go
// only after they all returned); then what they queued leaves in order: the moves first,
// then presses, keys and other packets as they came.
TEST(SenderThread, CallersReturnWhileASendWaitsAndTheirInputFollowsOnceItGoes)
{
    BlockingTarget target;
    CRCMousePacketSender sender;
    sender.Init(&target);
    ASSERT_TRUE(sender.Start());
    MovePointer(sender, 1, 1);
    target.WaitUntilSending();

    PressButton(sender, 5, 6, kMouseActionPress);
    PressKey(sender, 1, 0x41);
    EXPECT_TRUE(PostOther(sender, kVChannelTagCLIP, 309, 16));
    MovePointer(sender, 2, 2);
    PressButton(sender, 5, 6, kMouseActionRelease);
    PressKey(sender, 0, 0x41);
    sender.Pause(1);
    EXPECT_TRUE(sender.IsPaused());
    PressButton(sender, 7, 7, kMouseActionPress);  // paused: dropped
    target.Release();

    ASSERT_TRUE(target.WaitForPackets(7));
    ASSERT_TRUE(sender.WaitUntilAsleep(km_test::kThreadWaitMs));
    const std::vector<SentWrite> expected = {
        {kVChannelTagRCTL, {SentMove(1, 1)}},
        {kVChannelTagRCTL, {SentMove(2, 2), SentButton(5, 6, kMouseActionPress), SentKey(1, 0x41)}},
        {kVChannelTagCLIP, {"309 16"}},
        {kVChannelTagRCTL, {SentButton(5, 6, kMouseActionRelease), SentKey(0, 0x41)}},
    };
    EXPECT_EQ(target.Writes(), expected);
    EXPECT_TRUE(km_test::InputRecordIsSound(km_test::InputFromPackets(target.All())));
    EXPECT_TRUE(sender.Stop());
}

// A worker's post waits until the thread has sent it and the input queued before it, so
// that it keeps its place among the worker's own later sends; without a running thread
// nothing is queued and the worker sends it itself.
TEST(SenderThread, AWorkersPostReturnsOnceItAndTheInputBeforeItAreSent)
{
    BlockingTarget target;
    CRCMousePacketSender sender;
    sender.Init(&target);
    std::vector<unsigned char> special(12);
    PutU32(special.data(), 305);
    PutU32(special.data() + 4, 12);
    EXPECT_FALSE(sender.PostPacketsAndWait(kVChannelTagRCTL, special.data(), 12));

    ASSERT_TRUE(sender.Start());
    PressKey(sender, 0, 0x10);
    target.WaitUntilSending();
    PressKey(sender, 0, 0x41);
    SentPackets seenOnReturn;
    std::thread worker([&] {
        EXPECT_TRUE(sender.PostPacketsAndWait(kVChannelTagRCTL, special.data(), 12));
        seenOnReturn = target.All();
    });
    target.Release();
    worker.join();
    EXPECT_EQ(seenOnReturn, (SentPackets{SentKey(0, 0x10), SentKey(0, 0x41), "305 12"}));
    EXPECT_TRUE(sender.Stop());
}

// Stop gives up on a thread whose send waits (false, logged); the destructor joins it
// once the send returns.
TEST(SenderThread, StopGivesUpOnASendThatWaits)
{
    BlockingTarget target;
    {
        CRCMousePacketSender sender({}, 200);
        sender.Init(&target);
        ASSERT_TRUE(sender.Start());
        MovePointer(sender, 1, 1);
        target.WaitUntilSending();
        MovePointer(sender, 2, 2);
        EXPECT_FALSE(sender.Stop());
        target.Release();
    }
    EXPECT_EQ(target.All(), SentPackets{SentMove(1, 1)});
}

// A thread that cannot start: Start says so and logs it; from then on nothing is queued
// and every caller learns it (a failure never reads as sent).
TEST(SenderThread, WhenTheThreadCannotStartEveryPostIsRefused)
{
    toolkit_test::LogHome log;
    RecordingTarget target;
    CRCMousePacketSender sender({}, CRCMousePacketSender::kStopWaitMs,
                                [](LPTHREAD_START_ROUTINE, void*, const char*) -> HANDLE { return nullptr; });
    sender.Init(&target);
    EXPECT_TRUE(PressKey(sender, 1, 0x41)) << "queued for the thread to come";
    EXPECT_FALSE(sender.Start());
    EXPECT_EQ(log.logCount("did not start"), 1u);
    EXPECT_FALSE(PressKey(sender, 0, 0x41));
    EXPECT_FALSE(PressButton(sender, 1, 1, kMouseActionPress));
    EXPECT_FALSE(PressButton(sender, 1, 1, kMouseActionRelease));
    EXPECT_FALSE(PostOther(sender, kVChannelTagCLIP, 309, 12));
    EXPECT_FALSE(sender.PostPacketsAndWait(kVChannelTagRCTL, nullptr, 0));
    sender.Flush(1);
    EXPECT_TRUE(target.Writes().empty());
}

}  // namespace
