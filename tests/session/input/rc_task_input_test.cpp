// Keyboard and pointer input of a running session, read as the host reads it: key
// packets 301, mouse packets 302 and special events 305 on RCTL, in order. The events
// come from the test's main thread, which plays the GUI thread; the session's own mouse
// sender runs on the real clock (its batching is mouse_packet_sender_test's).
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../support/fake_toolbar.h"
#include "../support/rc_task_fixture.h"
#include "../support/virtual_keys.h"
#include "session/channels/wire_bytes.h"
#include "session/task/rc_packet.h"
#include "support/input_record_audit.h"

struct InputTestAccess {
    // The input's sender is sending what it took, and no press waits behind it.
    static bool SenderIsSendingEveryPress(CRCTask& task)
    {
        return task.m_pMouseSender->WaitUntilSendingEveryPress(120000);
    }
    // Every send waiting in the session's multiplexer gives up.
    static void StopChannel(CRCTask& task)
    {
        if (CVChannel* channel = task.m_pChannel.load())
            channel->Stop();
    }
    static DWORD QueuedOnRctl(CRCTask& task)
    {
        CVChannel* channel = task.m_pChannel.load();
        return channel ? channel->GetQueued(kVChannelTagRCTL) : 0;
    }
    static void SetWhiteBoard(CRCTask& task, bool on) { task.m_bWhiteBoard = on ? 1 : 0; }
    static bool PenDown(CRCTask& task) { return task.m_bPenDown != 0; }
    static void SetConsoleOn(CRCTask& task, bool on) { task.m_bConsoleOn = on; }
    // The session's input sender, made again with a thread that cannot start.
    static void SenderThatCannotStart(CRCTask& task)
    {
        task.m_pMouseSender = std::make_unique<CRCMousePacketSender>(
            CRCMousePacketSender::Clock{}, CRCMousePacketSender::kStopWaitMs,
            [](LPTHREAD_START_ROUTINE, void*, const char*) -> HANDLE { return nullptr; });
        task.m_pMouseSender->Init(&task);
    }
    // Runs the gesture on this thread with the input handed back as the session's end
    // does it on the session thread (its state ended, then everything the host holds
    // released) just before the gesture's `take`-th take of the input lock, or after the
    // gesture when it took the lock fewer times (then false).
    static bool HandBackBeforeTake(CRCTask& task, int take, const std::function<void()>& gesture)
    {
        const auto handBack = [&task] {
            task.m_beforeInputLock = nullptr;
            task.m_nState = CRCTask::kStateEnded;
            task.ReleaseInput();
        };
        const std::thread::id self = std::this_thread::get_id();
        int takes = 0;
        const std::function<void()> beforeTake = [&] {
            if (std::this_thread::get_id() == self && ++takes == take)
                handBack();
        };
        task.m_beforeInputLock = &beforeTake;
        gesture();
        const bool within = task.m_beforeInputLock.load() == nullptr;
        if (!within)
            handBack();
        return within;
    }
};

namespace {

using namespace session_test;
using Strings = std::vector<std::string>;

std::string Key(int down, unsigned vk, unsigned modifiers = 0)
{
    char text[48];
    std::snprintf(text, sizeof text, "301 %d %X 0 %X", down, vk, modifiers);
    return text;
}

std::string Mouse(int x, int y, unsigned action, unsigned button, unsigned count)
{
    return "302 " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(action) + " " +
           std::to_string(button) + " " + std::to_string(count);
}

std::string Special(int code)
{
    return "305 " + std::to_string(code);
}

// A special event of no meaning to the session ("MARK"): sent after a test's input, it
// reaches the host after all of it.
constexpr int kMarker = 0x4D41524B;

class InputTest : public RcTaskTest {
protected:
    // A running session with every option (the mouse wheel among them); the handshake
    // replies come before the "OK".
    void Start(const std::string& replies = "")
    {
        controller.parameters.m_nSupportsOptions = 1;
        m_stream.clear();
        m_rctl.clear();
        m_heard.clear();
        ASSERT_NO_FATAL_FAILURE(StartSessionWith(replies + "OK\n\n\n", "SetState 2"));
        JoinHost();
    }
    // A test that read the host's record audits all of it (unless it failed fatally: its
    // session may be anywhere then).
    void TearDown() override
    {
        if (task && m_read && !HasFatalFailure())
            AuditTheHostsRecord();
        RcTaskTest::TearDown();
    }
    // Everything the host got in this session, read up to a marker sent after the test's
    // input, audited: each key and button that went down went up once, after its press.
    void AuditTheHostsRecord()
    {
        ASSERT_EQ(task->SendSpecialEvent(kMarker), 1) << "no marker could be sent";
        for (Strings more; std::find(more.begin(), more.end(), Special(kMarker)) == more.end();) {
            more = Read(1, 120000);
            ASSERT_FALSE(more.empty()) << "the marker never came";
        }
        m_read = false;
        EXPECT_TRUE(km_test::InputRecordIsSound(km_test::InputFromPackets(m_heard)));
    }
    // A key of the test's keyboard: its X key code is its virtual-key code, unless given.
    void Down(unsigned vk, unsigned keyCode = 0) { task->OnKeyDown(vk, 1, (keyCode ? keyCode : vk) << 16); }
    void Up(unsigned vk, unsigned keyCode = 0) { task->OnKeyUp(vk, 1, (keyCode ? keyCode : vk) << 16); }

    // The input packets that arrive within ms (or until `wanted` have come).
    Strings Read(size_t wanted, int ms = 5000)
    {
        m_read = true;
        Strings packets;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (packets.size() < wanted) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            if (left.count() <= 0 || !Fill(static_cast<int>(left.count())))
                break;
            TakePackets(packets);
        }
        m_heard.insert(m_heard.end(), packets.begin(), packets.end());
        return packets;
    }
    // What arrives within a short quiet spell (nothing expected, usually).
    Strings ReadQuiet() { return Read(1000, 300); }

    FakeToolbar toolbar;

private:
    // More bytes from the client within ms; false when none came.
    bool Fill(int ms)
    {
        pollfd p{wire->peer, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            return false;
        char bytes[65536];
        const ssize_t n = ::recv(wire->peer, bytes, sizeof bytes, 0);
        if (n <= 0)
            return false;
        m_stream.append(bytes, static_cast<size_t>(n));
        return true;
    }
    // The whole frames in the stream; the input packets of RCTL to `packets` (a packet
    // may span frames).
    void TakePackets(Strings& packets)
    {
        while (m_stream.size() >= 8) {
            const DWORD length = ReadU32(m_stream, 4);
            if (m_stream.size() < 8 + length)
                break;
            if (ReadU32(m_stream, 0) == kVChannelTagRCTL)
                m_rctl.append(m_stream, 8, length);
            m_stream.erase(0, 8 + length);
        }
        size_t at = 0;
        while (at + 8 <= m_rctl.size()) {
            const DWORD type = ReadU32(m_rctl, at);
            const DWORD size = ReadU32(m_rctl, at + 4);
            if (size < 8) {
                ADD_FAILURE() << "a packet of length " << size;
                break;
            }
            if (at + size > m_rctl.size())
                break;
            std::string text = std::to_string(type);
            for (size_t field = at + 8; field + 4 <= at + size && field < at + 28; field += 4) {
                char value[16];
                const DWORD v = ReadU32(m_rctl, field);
                if (type == kPacketKEY)
                    std::snprintf(value, sizeof value, " %X", v);
                else
                    std::snprintf(value, sizeof value, " %d", static_cast<int>(v));
                text += value;
            }
            if (type == kPacketKEY || type == kPacketMOUSE || type == kPacketSPECIALEVENT)
                packets.push_back(text);
            at += size;
        }
        m_rctl.erase(0, at);
    }

    std::string m_stream;
    std::string m_rctl;  // RCTL's bytes not yet taken as packets
    Strings m_heard;     // every input packet read in this session, in order
    bool m_read = false;  // since the last audit
};

TEST_F(InputTest, KeysCarryTheModifiersHeldBeforeThemAndModifiersDoNotRepeat)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const struct {
        const char* name;
        std::vector<std::pair<unsigned, int>> keys;
        Strings packets;
    } cases[] = {
        {"Shift+A",
         {{kLShift, 1}, {kA, 1}, {kA, 0}, {kLShift, 0}},
         {Key(1, kLShift), Key(1, kA, 0x20), Key(0, kA), Key(0, kLShift)}},
        {"a held Shift repeats nothing",
         {{kLShift, 1}, {kLShift, 1}, {kLShift, 1}, {kLShift, 0}},
         {Key(1, kLShift), Key(0, kLShift)}},
        {"a held letter repeats with the modifiers",
         {{kLCtrl, 1}, {kA, 1}, {kA, 1}, {kA, 0}, {kLCtrl, 0}},
         {Key(1, kLCtrl), Key(1, kA, 0x40), Key(1, kA, 0x40), Key(0, kA), Key(0, kLCtrl)}},
        {"right Shift", {{kRShift, 1}, {kA, 1}, {kA, 0}, {kRShift, 0}},
         {Key(1, kRShift), Key(1, kA, 0x20), Key(0, kA), Key(0, kRShift)}},
        {"generic Shift and Alt",
         {{kShift, 1}, {kAlt, 1}, {kA, 1}, {kA, 0}, {kAlt, 0}, {kShift, 0}},
         {Key(1, kShift), Key(1, kAlt, 0x20), Key(1, kA, 0xA0), Key(0, kA), Key(0, kAlt), Key(0, kShift)}},
        {"Ctrl+Shift+left Alt",
         {{kCtrl, 1}, {kLShift, 1}, {kLAlt, 1}, {kA, 1}, {kA, 0}, {kLAlt, 0}, {kLShift, 0}, {kCtrl, 0}},
         {Key(1, kCtrl), Key(1, kLShift, 0x40), Key(1, kLAlt, 0x60), Key(1, kA, 0xE0), Key(0, kA), Key(0, kLAlt),
          Key(0, kLShift), Key(0, kCtrl)}},
    };
    for (const auto& c : cases) {
        for (const auto& [vk, down] : c.keys)
            task->OnKeyDownOrUp(vk, 1, vk << 16, down);
        EXPECT_EQ(Read(c.packets.size()), c.packets) << c.name;
    }
    // The Sys forms are the same keys.
    task->OnSysKeyDown(kA, 1, 0);
    task->OnSysKeyUp(kA, 1, 0);
    EXPECT_EQ(Read(2), (Strings{Key(1, kA), Key(0, kA)}));
    EXPECT_EQ(ReadQuiet(), Strings{});
}

TEST_F(InputTest, CtrlAltInAWindowReleasesTheKeysAndTheInputUntilAClick)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(task->IsInputLocked(), 1);
    // A letter between the two clears the Ctrl-Alt state.
    Down(kLCtrl);
    Down(kA);
    Up(kA);
    Down(kLAlt);
    Up(kLAlt);
    Up(kLCtrl);
    EXPECT_EQ(Read(6), (Strings{Key(1, kLCtrl), Key(1, kA, 0x40), Key(0, kA), Key(1, kLAlt, 0x40), Key(0, kLAlt),
                                Key(0, kLCtrl)}));

    Down(kLCtrl);
    Down(kLAlt);
    Up(kLAlt);
    // The Alt release, then Ctrl, still held on the host, released, then the focus.
    EXPECT_EQ(Read(5), (Strings{Key(1, kLCtrl), Key(1, kLAlt, 0x40), Key(0, kLAlt), Key(0, kLCtrl),
                                Special(kSpecialEventFocusLost)}));
    EXPECT_EQ(task->IsInputLocked(), 0);
    EXPECT_TRUE(task->GetStatus().IsEmpty());
    // Ctrl goes up on the local keyboard: the host released it already.
    Up(kLCtrl);
    EXPECT_EQ(ReadQuiet(), Strings{});

    // No pointer packets until a click captures the input again.
    for (int i = 0; i < 3; ++i) {
        task->OnMouseMove(0, CPoint(10 + i, 20));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    EXPECT_EQ(ReadQuiet(), Strings{});
    task->OnLButtonDown(1, CPoint(15, 25));
    EXPECT_EQ(Read(1), Strings{Mouse(15, 25, 1, 1, 1)});
    EXPECT_EQ(task->IsInputLocked(), 1);
    task->OnLButtonUp(1, CPoint(15, 25));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    task->OnMouseMove(0, CPoint(16, 26));
    EXPECT_EQ(Read(2), (Strings{Mouse(15, 25, 2, 1, 1), Mouse(16, 26, 0, 0, 0)}));
}

TEST_F(InputTest, CtrlAltInFullScreenLeavesFullScreenAndTheHostSeesBothKeysGoUp)
{
    toolbar.fullscreen = true;
    controller.toolbar = &toolbar;
    ASSERT_NO_FATAL_FAILURE(Start());
    Down(kCtrl);
    Down(kAlt);
    Up(kAlt);
    ASSERT_TRUE(RunUntilRecorded("SwitchFullscreen 0"));
    EXPECT_EQ(Read(3), (Strings{Key(1, kCtrl), Key(1, kAlt, 0x40), Key(0, kAlt)}));
    EXPECT_EQ(task->IsInputLocked(), 1);
    Up(kCtrl);
    EXPECT_EQ(Read(1), Strings{Key(0, kCtrl)});
    // A later key carries no modifier.
    Down(kA);
    Up(kA);
    EXPECT_EQ(Read(2), (Strings{Key(1, kA), Key(0, kA)}));
    EXPECT_EQ(ReadQuiet(), Strings{});
}

TEST_F(InputTest, LosingTheFocusReleasesEveryHeldKeyOnce)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Down(kLCtrl);
    Down(kLShift);
    Down(kA);
    EXPECT_EQ(Read(3), (Strings{Key(1, kLCtrl), Key(1, kLShift, 0x40), Key(1, kA, 0x60)}));
    task->FocusLost();
    EXPECT_EQ(Read(4), (Strings{Key(0, kA), Key(0, kLShift), Key(0, kLCtrl), Special(kSpecialEventFocusLost)}));
    // Their releases on the local keyboard: the host released them already.
    Up(kA);
    Up(kLShift);
    Up(kLCtrl);
    EXPECT_EQ(ReadQuiet(), Strings{});
    // The next press of Ctrl is sent again, and carries no stale Shift.
    Down(kLCtrl);
    Down(kA);
    EXPECT_EQ(Read(2), (Strings{Key(1, kLCtrl), Key(1, kA, 0x40)}));
    Up(kA);
    Up(kLCtrl);
    EXPECT_EQ(Read(2), (Strings{Key(0, kA), Key(0, kLCtrl)}));

    // The host heard the focus go: the end of that capture tells it nothing more.
    task->ReleaseInput();
    EXPECT_EQ(ReadQuiet(), Strings{});
    // The Ctrl-Alt state goes with the focus: Alt's release after it is a plain key.
    task->LockInput();
    Down(kCtrl);
    Down(kAlt);
    task->FocusLost();
    EXPECT_EQ(Read(5), (Strings{Key(1, kCtrl), Key(1, kAlt, 0x40), Key(0, kCtrl), Key(0, kAlt),
                                Special(kSpecialEventFocusLost)}));
    Up(kAlt);
    EXPECT_EQ(ReadQuiet(), Strings{});
    EXPECT_EQ(task->IsInputLocked(), 1);
}

// A key still held when the focus went keeps repeating across the hand-over: nothing goes
// to the host until the key is seen going up (or the keyboard comes back without it),
// and later keys carry no modifier the host was told went up.
TEST_F(InputTest, AKeyHeldAcrossAFocusLossSendsNothingUntilItIsReleased)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Down(kLShift);
    Down(kA);
    EXPECT_EQ(Read(2), (Strings{Key(1, kLShift), Key(1, kA, 0x20)}));
    task->FocusLost();
    EXPECT_EQ(Read(3), (Strings{Key(0, kA), Key(0, kLShift), Special(kSpecialEventFocusLost)}));
    Down(kA);
    Down(kA);
    Down(kLShift);
    EXPECT_EQ(ReadQuiet(), Strings{}) << "auto-repeat across the hand-over";

    // A goes up here (the host released it already); its next press is the user's own.
    Up(kA);
    Down(kA);
    Up(kA);
    EXPECT_EQ(Read(2), (Strings{Key(1, kA), Key(0, kA)}));

    // The keyboard comes back with Shift still down: still the hold from before.
    std::bitset<256> down;
    down.set(kLShift);
    task->KeyboardBack(down);
    Down(kLShift);
    EXPECT_EQ(ReadQuiet(), Strings{});
    // Back without it: it went up elsewhere, and its next press is sent.
    task->KeyboardBack({});
    Down(kLShift);
    EXPECT_EQ(Read(1), Strings{Key(1, kLShift)});
    Up(kLShift);
    EXPECT_EQ(Read(1), Strings{Key(0, kLShift)});
}

// A host that stops reading: a worker sends one packet larger than the connection and the
// ring hold together, so that send fills the ring and holds the channel until the host
// reads. The GUI thread's keys and pointer events return meanwhile (the host reads
// only after they all returned); then they reach the host in order, A (which the host saw
// go down) goes up there, and the session goes on.
TEST_F(InputTest, KeysAndClicksReturnAtOnceWhileTheHostTakesNothingAndFollowOnceItReads)
{
    constexpr unsigned kB = 0x42, kC = 0x43;
    ASSERT_NO_FATAL_FAILURE(Start());
    Down(kA);
    EXPECT_EQ(Read(1), Strings{Key(1, kA)});

    // More than the connection's buffers take without the host reading: the send cannot
    // end before the host reads.
    constexpr DWORD kFiller = 16u << 20;
    std::atomic<bool> filled{false};
    std::thread filler([this, &filled] {
        std::vector<unsigned char> packet(kFiller);
        PutU32(packet.data(), 999);
        PutU32(packet.data() + 4, kFiller);
        EXPECT_EQ(task->ChannelSend(kVChannelTagRCTL, packet.data(), kFiller), 1);
        filled = true;
    });
    // The filler's send waits: no room for its next quarter of the ring.
    const DWORD noRoom = CRCTask::kChannelRingSize - CRCTask::kChannelRingSize / 4;
    const bool full = km_test::RunLoopUntil([&] { return InputTestAccess::QueuedOnRctl(*task) >= noRoom; }, 120000);
    EXPECT_TRUE(full) << "the ring did not fill";

    Up(kA);
    task->OnLButtonDown(1, CPoint(10, 11));
    task->OnLButtonUp(1, CPoint(10, 11));
    task->OnMouseMove(0, CPoint(20, 21));
    Down(kB);
    Up(kB);
    EXPECT_FALSE(filled) << "the filler's send ended before the host read";

    // The filler and everything after it; the move goes before the presses that the
    // sender took together with it.
    Strings packets = Read(6, 120000);
    filler.join();
    const auto move = std::find(packets.begin(), packets.end(), Mouse(20, 21, 0, 0, 0));
    ASSERT_NE(move, packets.end()) << testing::PrintToString(packets);
    packets.erase(move);
    EXPECT_EQ(packets, (Strings{Key(0, kA), Mouse(10, 11, 1, 1, 1), Mouse(10, 11, 2, 1, 1), Key(1, kB), Key(0, kB)}));
    ASSERT_TRUE(full);

    Down(kC);
    Up(kC);
    EXPECT_EQ(Read(2), (Strings{Key(1, kC), Key(0, kC)}));
    EXPECT_TRUE(task->IsSessionOk());
}

// However many ways the keyboard leaves (the capture released, the focus gone, the
// keyboard taken within the plug-in), the host hears the focus go once for each capture
// of the input, and never for input that was not captured. A key typed after each case
// closes it.
TEST_F(InputTest, TheHostHearsTheFocusGoOnceForEachCapture)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    enum Step { Capture, Release, FocusGoes, KeyboardGoes };
    const struct {
        const char* name;
        std::vector<Step> steps;
        size_t focusLost;
    } cases[] = {
        {"captured input released", {Capture, Release, Release}, 1},
        {"the focus goes, then the capture ends", {Capture, FocusGoes, Release}, 1},
        {"the focus goes twice", {Capture, FocusGoes, FocusGoes}, 1},
        {"the capture ends, then the focus goes", {Capture, Release, FocusGoes}, 1},
        {"the keyboard goes within the plug-in", {Capture, KeyboardGoes, KeyboardGoes, Release}, 1},
        {"nothing captured", {FocusGoes, Release, KeyboardGoes, FocusGoes}, 0},
        {"captured again after the focus went", {Capture, FocusGoes, Capture, Release, FocusGoes}, 2},
    };
    // The session captured the input as it started.
    task->ReleaseInput();
    EXPECT_EQ(Read(1), Strings{Special(kSpecialEventFocusLost)});
    for (const auto& c : cases) {
        for (const Step step : c.steps) {
            switch (step) {
            case Capture: task->LockInput(); break;
            case Release: task->ReleaseInput(); break;
            case FocusGoes: task->FocusLost(); break;
            case KeyboardGoes: task->KeyboardLost(); break;
            }
        }
        Down(kA);
        Up(kA);
        Strings expected(c.focusLost, Special(kSpecialEventFocusLost));
        expected.push_back(Key(1, kA));
        expected.push_back(Key(0, kA));
        EXPECT_EQ(Read(expected.size()), expected) << c.name;
    }
    EXPECT_EQ(ReadQuiet(), Strings{});
}

// Shift and K held down before the keyboard came (on the options page, in another
// window): neither they nor K's auto-repeat reach the host, nor their releases; pressed
// again here, they are Shift and a capital K. A key pressed here is the user's own
// whenever the keyboard comes again.
TEST_F(InputTest, AKeyAlreadyDownWhenTheKeyboardComesSendsNothingUntilItGoesUp)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    std::bitset<256> down;
    down.set(kLShift);
    down.set(kK);
    task->KeyboardBack(down);
    Down(kK);
    Down(kK);
    Down(kLShift);
    Down(kK);
    EXPECT_EQ(ReadQuiet(), Strings{}) << "the auto-repeat of keys held before";
    Up(kK);
    Up(kLShift);
    EXPECT_EQ(ReadQuiet(), Strings{}) << "releases of keys the host never saw go down";
    Down(kLShift);
    Down(kK);
    Up(kK);
    Up(kLShift);
    EXPECT_EQ(Read(4), (Strings{Key(1, kLShift), Key(1, kK, 0x20), Key(0, kK), Key(0, kLShift)}));

    // A held from here as the keyboard comes again: its auto-repeat goes on.
    Down(kA);
    EXPECT_EQ(Read(1), Strings{Key(1, kA)});
    down.reset();
    down.set(kA);
    task->KeyboardBack(down);
    Down(kA);
    Up(kA);
    EXPECT_EQ(Read(2), (Strings{Key(1, kA), Key(0, kA)}));

    // Shift held from before counts only once it is pressed here.
    down.reset();
    down.set(kLShift);
    task->KeyboardBack(down);
    Down(kA);
    Up(kA);
    EXPECT_EQ(Read(2), (Strings{Key(1, kA), Key(0, kA)}));
    Up(kLShift);
    EXPECT_EQ(ReadQuiet(), Strings{});
}

TEST_F(InputTest, ButtonsAndWheelTurnsBecomeMousePackets)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    task->OnRButtonDown(2, CPoint(1, 2));
    task->OnRButtonUp(2, CPoint(1, 2));
    task->OnMButtonDown(0x10, CPoint(3, 4));
    task->OnMButtonUp(0x10, CPoint(3, 4));
    task->OnLButtonDblclk(1, CPoint(5, 6));
    task->OnMButtonDblclk(0x10, CPoint(5, 6));
    task->OnRButtonDblclk(2, CPoint(5, 6));
    EXPECT_EQ(Read(7), (Strings{Mouse(1, 2, 1, 2, 1), Mouse(1, 2, 2, 2, 1), Mouse(3, 4, 1, 4, 1),
                                Mouse(3, 4, 2, 4, 1), Mouse(5, 6, 1, 1, 2), Mouse(5, 6, 1, 4, 2),
                                Mouse(5, 6, 1, 2, 1)}));
    // The double-click presses are released as any.
    task->OnLButtonUp(1, CPoint(5, 6));
    task->OnMButtonUp(0x10, CPoint(5, 6));
    task->OnRButtonUp(2, CPoint(5, 6));
    EXPECT_EQ(Read(3), (Strings{Mouse(5, 6, 2, 1, 1), Mouse(5, 6, 2, 4, 1), Mouse(5, 6, 2, 2, 1)}));
    task->OnMouseWheel(0, 120, CPoint(9, 9));
    task->OnMouseWheel(0, -240, CPoint(9, 9));
    task->OnMouseWheel(0, 60, CPoint(9, 9));
    task->OnMouseWheel(0, -119, CPoint(9, 9));
    EXPECT_EQ(Read(4), (Strings{Mouse(0, 1, 4, 0, 0), Mouse(0, -2, 4, 0, 0), Mouse(0, 0, 4, 0, 0),
                                Mouse(0, 0, 4, 0, 0)}));

    // While the text console is on, buttons and moves stay here; wheel turns still go.
    InputTestAccess::SetConsoleOn(*task, true);
    task->OnLButtonDown(1, CPoint(7, 7));
    task->OnLButtonUp(1, CPoint(7, 7));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    task->OnMouseMove(0, CPoint(8, 8));
    task->OnMouseWheel(0, 120, CPoint(8, 8));
    EXPECT_EQ(Read(1), Strings{Mouse(0, 1, 4, 0, 0)});
    EXPECT_EQ(ReadQuiet(), Strings{});
    InputTestAccess::SetConsoleOn(*task, false);
}

TEST_F(InputTest, TheWhiteboardPenFollowsTheButtonAndLiftsWhenThePointerLeaves)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    InputTestAccess::SetWhiteBoard(*task, true);
    task->OnLButtonDown(1, CPoint(10, 10));
    EXPECT_TRUE(InputTestAccess::PenDown(*task));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    task->OnMouseMove(1, CPoint(11, 12));
    task->OnLButtonUp(1, CPoint(11, 12));
    EXPECT_EQ(Read(3), (Strings{Mouse(10, 10, 1, 1, 1), Mouse(11, 12, 0, 0, 0), Mouse(11, 12, 2, 1, 1)}));
    EXPECT_FALSE(InputTestAccess::PenDown(*task));

    // A drag that comes back with the button held puts the pen down (count 0); the
    // leaving move, with no button, lifts it at the edge point it names.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    task->OnMouseMove(1, CPoint(20, 20));
    EXPECT_EQ(Read(1), Strings{Mouse(20, 20, 1, 1, 0)});
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    task->SendMouseEvent(0x30, 0, 0, 20);
    EXPECT_EQ(Read(1), Strings{Mouse(0, 20, 2, 1, 0)});
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    task->OnMouseMove(0, CPoint(5, 5));
    EXPECT_EQ(Read(1), Strings{Mouse(5, 5, 0, 0, 0)}) << "with the pen up, a move is a move";
}

TEST_F(InputTest, AViewOnlySessionSendsWheelTurnsAndWithTheWhiteboardPointerPackets)
{
    ASSERT_NO_FATAL_FAILURE(Start("CONNTYPE\nR\n\n"));
    ASSERT_EQ(task->GetOptions().VIEWONLY.load(), 1);
    task->OnLButtonDown(1, CPoint(1, 1));
    task->OnLButtonUp(1, CPoint(1, 1));
    task->OnMouseMove(0, CPoint(2, 2));
    Down(kA);
    Up(kA);
    task->OnMouseWheel(0, 240, CPoint(1, 1));
    EXPECT_EQ(Read(1), Strings{Mouse(0, 2, 4, 0, 0)});
    EXPECT_EQ(ReadQuiet(), Strings{});

    InputTestAccess::SetWhiteBoard(*task, true);
    task->OnLButtonDown(1, CPoint(3, 3));
    task->OnLButtonUp(1, CPoint(3, 3));
    EXPECT_EQ(Read(2), (Strings{Mouse(3, 3, 1, 1, 1), Mouse(3, 3, 2, 1, 1)}));

    // The Ctrl-Alt release still releases the input: no key packets, and the pointer is
    // quiet until the next click.
    Down(kCtrl);
    Down(kAlt);
    Up(kAlt);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    task->OnMouseMove(0, CPoint(4, 4));
    EXPECT_EQ(ReadQuiet(), Strings{});
    task->OnLButtonDown(1, CPoint(5, 5));
    task->OnLButtonUp(1, CPoint(5, 5));
    EXPECT_EQ(Read(2), (Strings{Mouse(5, 5, 1, 1, 1), Mouse(5, 5, 2, 1, 1)}));
}

// Every button whose press the host took goes up there once, wherever and however the
// user lets go: off the picture after the pointer left it (the canvas passes the release
// on at the picture's edge), paused by Ctrl+Alt or the focus going (released as input is
// handed back; the user's own release then sends nothing), after the keyboard left with
// the pointer, or once the text console took the pointer; a release whose press the host
// never saw sends nothing.
TEST_F(InputTest, EveryButtonTheHostSawGoDownGoesUpThereOnce)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string focusLost = Special(kSpecialEventFocusLost);
    const struct {
        const char* name;
        std::function<void()> gesture;
        Strings packets;
    } cases[] = {
        {"let go off the picture after the pointer left it",
         [&] {
             task->OnLButtonDown(1, CPoint(10, 11));
             task->OnMouseLeave();
             task->OnLButtonUp(1, CPoint(0, 11));
         },
         {Mouse(10, 11, 1, 1, 1), focusLost, Mouse(0, 11, 2, 1, 1)}},
        {"Ctrl+Alt during a drag",
         [&] {
             task->OnRButtonDown(2, CPoint(20, 21));
             Down(kLCtrl);
             Down(kLAlt);
             Up(kLAlt);
             task->OnRButtonUp(2, CPoint(25, 26));
             Up(kLCtrl);
         },
         {Mouse(20, 21, 1, 2, 1), Key(1, kLCtrl), Key(1, kLAlt, 0x40), Key(0, kLAlt), Key(0, kLCtrl),
          Mouse(20, 21, 2, 2, 1), focusLost}},
        {"the focus goes during a drag",
         [&] {
             task->OnMButtonDown(0x10, CPoint(30, 31));
             task->FocusLost();
             task->OnMButtonUp(0x10, CPoint(32, 33));
         },
         {Mouse(30, 31, 1, 4, 1), Mouse(30, 31, 2, 4, 1), focusLost}},
        {"the keyboard leaves with the pointer during a drag",
         [&] {
             task->OnLButtonDown(1, CPoint(40, 41));
             task->FocusLeftWithThePointer();
             task->OnLButtonUp(1, CPoint(42, 43));
         },
         {Mouse(40, 41, 1, 1, 1), focusLost, Mouse(42, 43, 2, 1, 1)}},
        {"input handed back during a drag, buttons together",
         [&] {
             task->OnLButtonDown(1, CPoint(50, 51));
             task->OnRButtonDown(2, CPoint(52, 53));
             task->ReleaseInput();
             task->OnRButtonUp(2, CPoint(52, 53));
             task->OnLButtonUp(1, CPoint(52, 53));
         },
         {Mouse(50, 51, 1, 1, 1), Mouse(52, 53, 1, 2, 1), Mouse(52, 53, 2, 1, 1), Mouse(52, 53, 2, 2, 1),
          focusLost}},
        {"the text console comes during a drag",
         [&] {
             task->OnLButtonDown(1, CPoint(60, 61));
             InputTestAccess::SetConsoleOn(*task, true);
             task->OnLButtonUp(1, CPoint(62, 63));
             InputTestAccess::SetConsoleOn(*task, false);
         },
         {Mouse(60, 61, 1, 1, 1), Mouse(62, 63, 2, 1, 1)}},
        {"a release whose press the host never saw", [&] { task->OnLButtonUp(1, CPoint(5, 5)); }, {}},
    };
    for (const auto& c : cases) {
        c.gesture();
        EXPECT_EQ(Read(c.packets.size()), c.packets) << c.name;
        EXPECT_EQ(ReadQuiet(), Strings{}) << c.name;
    }
}

// A thread of the test that writes into the session's multiplexer: joined on every way
// out of the test, the multiplexer stopped first where its write still waits for the host.
class JoinedWriter {
public:
    JoinedWriter(CRCTask& task, std::function<void()> write) : m_task(task), m_thread(std::move(write)) {}
    ~JoinedWriter()
    {
        if (m_thread.joinable()) {
            InputTestAccess::StopChannel(m_task);
            m_thread.join();
        }
    }
    void Join() { m_thread.join(); }

private:
    CRCTask& m_task;
    std::thread m_thread;
};

// A host that stops reading while the user clicks past the sender's bound, then presses
// once more (dropped) and lets go where the canvas saw nothing of it, or after Ctrl+Alt:
// once the host reads again, the user's next click reaches it whole. A press is due at
// once, so the sender's thread takes the first click whole or its press alone (its
// release then waits in the queue behind the full channel): both ways hold.
TEST_F(InputTest, AfterAStalledHostReadsAgainTheNextClickReachesIt)
{
    const struct {
        const char* name;
        bool pressTakenAlone;  // the thread takes the press before the release comes
    } cases[] = {{"the first click as it comes", false}, {"the first click's press taken alone", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Start());
        constexpr DWORD kFiller = 16u << 20;
        JoinedWriter filler(*task, [this] {
            std::vector<unsigned char> packet(kFiller);
            PutU32(packet.data(), 999);
            PutU32(packet.data() + 4, kFiller);
            EXPECT_EQ(task->ChannelSend(kVChannelTagRCTL, packet.data(), kFiller), 1);
        });
        const DWORD noRoom = CRCTask::kChannelRingSize - CRCTask::kChannelRingSize / 4;
        ASSERT_TRUE(km_test::RunLoopUntil([&] { return InputTestAccess::QueuedOnRctl(*task) >= noRoom; }, 120000))
            << "the ring did not fill";
        // The sender's thread takes the first click to the channel, where it waits as long
        // as the host reads nothing; the clicks after it fill the sender's queue.
        constexpr int kClicks = 3 * static_cast<int>(CRCMousePacketSender::kMaxPendingPresses);
        task->OnLButtonDown(1, CPoint(0, 1));
        if (c.pressTakenAlone) {
            ASSERT_TRUE(InputTestAccess::SenderIsSendingEveryPress(*task)) << "the sender did not take the press";
        }
        task->OnLButtonUp(1, CPoint(0, 1));
        ASSERT_TRUE(InputTestAccess::SenderIsSendingEveryPress(*task)) << "the sender did not take the first click";
        for (int i = 1; i < kClicks; ++i) {
            task->OnLButtonDown(1, CPoint(i, 1));
            task->OnLButtonUp(1, CPoint(i, 1));
        }
        task->OnLButtonDown(1, CPoint(7, 7));
        task->OnRButtonDown(2, CPoint(7, 7));
        Down(kLCtrl);
        Down(kLAlt);
        Up(kLAlt);
        Up(kLCtrl);

        // The host reads again, up to the focus event of the hand-back: the clicks the
        // sender kept, each press with its release, and nothing of the presses it refused
        // (the last clicks' releases, the press at (7, 7), Ctrl and Alt).
        Strings stalled;
        while (std::find(stalled.begin(), stalled.end(), Special(kSpecialEventFocusLost)) == stalled.end()) {
            const Strings more = Read(1, 120000);
            ASSERT_FALSE(more.empty()) << "the host never got the hand-back's focus event";
            stalled.insert(stalled.end(), more.begin(), more.end());
        }
        filler.Join();
        EXPECT_TRUE(km_test::InputRecordIsSound(km_test::InputFromPackets(stalled)));
        // The clicks kept come first, in order and each whole, and nothing else before the
        // focus event.
        size_t at = 0;
        int kept = 0;
        while (at + 1 < stalled.size() && stalled[at] == Mouse(kept, 1, 1, 1, 1) &&
               stalled[at + 1] == Mouse(kept, 1, 2, 1, 1)) {
            at += 2;
            ++kept;
        }
        // The click in the channel and a queue full of them.
        EXPECT_EQ(kept, static_cast<int>(CRCMousePacketSender::kMaxPendingPresses) + 1);
        EXPECT_EQ(Strings(stalled.begin() + static_cast<std::ptrdiff_t>(at), stalled.end()),
                  Strings{Special(kSpecialEventFocusLost)});
        task->OnLButtonDown(1, CPoint(3, 4));
        task->OnLButtonUp(1, CPoint(3, 4));
        EXPECT_EQ(Read(2), (Strings{Mouse(3, 4, 1, 1, 1), Mouse(3, 4, 2, 1, 1)}));
        EXPECT_TRUE(task->IsSessionOk());
        ASSERT_NO_FATAL_FAILURE(AuditTheHostsRecord());
        NextSession();
    }
}

// The session's end hands the input back on the session thread: its state ends, then
// every key and button the host holds goes up there. Wherever that falls among the GUI
// thread's steps of a key press or a click (before any of its takes of the input lock),
// the press reaches the host before those releases, with the modifiers the host holds,
// or not at all: the host holds nothing once the hand-back is done.
TEST_F(InputTest, ASessionsEndAmidAPressLeavesNothingDownOnTheHost)
{
    const struct {
        const char* name;
        std::function<void()> before;
        std::function<void()> press;
    } cases[] = {
        {"a key's first press", [] {}, [&] { Down(kA); }},
        {"a held key's auto-repeat", [&] { Down(kA); }, [&] { Down(kA); }},
        {"a key under Shift", [&] { Down(kLShift); }, [&] { Down(kA); }},
        {"a click", [] {}, [&] { task->OnLButtonDown(1, CPoint(5, 6)); }},
    };
    for (const auto& c : cases) {
        bool within = true;
        for (int take = 1; within; ++take) {
            SCOPED_TRACE(std::string(c.name) + ", the end before the press's take " + std::to_string(take) +
                         " of the input lock");
            ASSERT_NO_FATAL_FAILURE(Start());
            c.before();
            within = InputTestAccess::HandBackBeforeTake(*task, take, c.press);
            ASSERT_NO_FATAL_FAILURE(AuditTheHostsRecord());
            NextSession();
        }
    }
}

// Keys are named by their X key code: keypad 7 held under NumLock as the keyboard comes
// (its symbol KP_7, virtual key 0x67, whatever the key reads without modifiers) sends
// nothing, repeats included, until it goes up; Home, another key with another code,
// goes as it comes.
TEST_F(InputTest, AKeyHeldAsTheKeyboardComesIsKnownByItsKeyCodeAtAnyLevel)
{
    constexpr unsigned kNumpad7 = 0x67, kHome = 0x24, kKeypad7Code = 79, kHomeCode = 110;
    ASSERT_NO_FATAL_FAILURE(Start());
    std::bitset<256> down;
    down.set(kKeypad7Code);
    task->KeyboardBack(down);
    for (int i = 0; i < 3; ++i)
        Down(kNumpad7, kKeypad7Code);
    Down(kHome, kHomeCode);
    Up(kHome, kHomeCode);
    Up(kNumpad7, kKeypad7Code);
    Down(kNumpad7, kKeypad7Code);
    Up(kNumpad7, kKeypad7Code);
    EXPECT_EQ(Read(4), (Strings{Key(1, kHome), Key(0, kHome), Key(1, kNumpad7), Key(0, kNumpad7)}));
    EXPECT_EQ(ReadQuiet(), Strings{});
}

// An input sender whose thread cannot start ends the session with that error before it
// is shown as ready; the GUI thread's sends meanwhile report that nothing went.
TEST_F(InputTest, ASenderThatCannotStartEndsTheSessionWithItsError)
{
    controller.parameters.m_nCommV = 3;
    ASSERT_NO_FATAL_FAILURE(ConnectToPeer());
    AnswerHandshakeWith("OK\n\n\n");
    MakeTask();
    InputTestAccess::SenderThatCannotStart(*task);
    task->Create();
    ASSERT_TRUE(RunUntilRecorded("WriteLog The input to the remote computer could not be started."));
    JoinHost();
    unsigned char special[12];
    PutU32(special, kPacketSPECIALEVENT);
    PutU32(special + 4, sizeof special);
    PutU32(special + 8, kSpecialEventFocusLost);
    EXPECT_EQ(task->ChannelSend(kVChannelTagRCTL, special, sizeof special), 0);
    EXPECT_FALSE(task->IsSessionOk());
    EXPECT_FALSE(controller.Has("SetState 2")) << "shown as ready";
}

}  // namespace
