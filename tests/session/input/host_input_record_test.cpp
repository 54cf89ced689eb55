// The record of what the host holds down: every release once and only for what the host
// holds, and keys held back by their key code (or, without one, by their virtual key).
#include <gtest/gtest.h>

#include <bitset>
#include <vector>

#include "session/input/host_input_record.h"
#include "session/input/mouse_packet_sender.h"

namespace {

constexpr unsigned kA = 0x41, kNumpad7 = 0x67, kHome = 0x24, kLShift = 0xA0;
constexpr unsigned kACode = 38, kKeypad7Code = 79, kShiftCode = 50;

TEST(HostInputRecord, ReleasesGoOnceAndOnlyForWhatTheHostHolds)
{
    HostInputRecord record;
    EXPECT_FALSE(record.KeyReleased(kA, kACode)) << "never pressed";
    record.KeyPressTaken(kA, kACode);
    record.KeyPressTaken(kLShift, kShiftCode);
    EXPECT_EQ(record.Modifiers(), 0x20);
    EXPECT_TRUE(record.KeyReleased(kA, kACode));
    EXPECT_FALSE(record.KeyReleased(kA, kACode)) << "released twice";

    record.ButtonPressTaken(kMouseButtonLeft);
    record.ButtonPressTaken(kMouseButtonMiddle);
    EXPECT_TRUE(record.ButtonReleased(kMouseButtonMiddle));
    EXPECT_FALSE(record.ButtonReleased(kMouseButtonMiddle));
    EXPECT_FALSE(record.ButtonReleased(kMouseButtonRight));
    EXPECT_EQ(record.TakeHeldButtons(), std::vector<DWORD>{kMouseButtonLeft});
    EXPECT_FALSE(record.ButtonReleased(kMouseButtonLeft)) << "the hand-back released it";

    // The hand-back: Shift goes up on the host and is held back while the user holds it.
    EXPECT_EQ(record.TakeHeldKeys(), std::vector<unsigned>{kLShift});
    EXPECT_EQ(record.Modifiers(), 0);
    EXPECT_TRUE(record.IsPressHeldBack(kLShift, kShiftCode));
    EXPECT_FALSE(record.KeyReleased(kLShift, kShiftCode));
    EXPECT_FALSE(record.IsPressHeldBack(kLShift, kShiftCode)) << "seen going up";
}

TEST(HostInputRecord, KeysDownAsTheKeyboardComesAreHeldBackByTheirKeyCode)
{
    HostInputRecord record;
    record.KeyPressTaken(kA, kACode);
    std::bitset<256> down;
    down.set(kKeypad7Code);
    down.set(kACode);
    record.KeyboardBack(down);
    // Keypad 7 reads KP_7 or KP_Home, whatever the level: the same key.
    EXPECT_TRUE(record.IsPressHeldBack(kNumpad7, kKeypad7Code));
    EXPECT_TRUE(record.IsPressHeldBack(kHome, kKeypad7Code));
    EXPECT_FALSE(record.IsPressHeldBack(kHome, 110)) << "Home's own key";
    EXPECT_FALSE(record.IsPressHeldBack(kA, kACode)) << "the host saw its press: it repeats";
    EXPECT_FALSE(record.KeyReleased(kNumpad7, kKeypad7Code));
    EXPECT_FALSE(record.IsPressHeldBack(kNumpad7, kKeypad7Code));

    // A dropped press is held back with its repeats; a key without a key code by its
    // virtual key, until the keyboard comes again without it.
    record.KeyPressDropped(kHome, 0);
    EXPECT_TRUE(record.IsPressHeldBack(kHome, 0));
    EXPECT_FALSE(record.IsPressHeldBack(kNumpad7, 0));
    record.KeyboardBack({});
    EXPECT_FALSE(record.IsPressHeldBack(kHome, 0));
}

}  // namespace
