// The host's record of the user's keys and buttons, audited as the session promises it:
// every key and button the host saw go down goes up there once, after its press, and
// nothing is down at the end. The record is the host's input packets in the order it got
// them: key packets 301 {down, virtual key, extra, modifiers} and mouse packets 302
// {x, y, action, button, count}. The rules:
//   - a release (a key's, or action 2 of a button) follows a press of the same key or
//     button since its last release;
//   - an ordinary key pressed again while down is its auto-repeat; a modifier key (the
//     generic, left and right Shift, Ctrl and Alt) is not, its repeat is never sent; a
//     button is never pressed twice without its release between;
//   - a key's press carries the modifier bits (0x20 Shift, 0x40 Ctrl, 0x80 Alt) of the
//     modifier keys the host holds then, and a release carries none;
//   - nothing is held at the end of the record: the audited record must be complete
//     (read up to a marker sent after the test's input, or to the session's end).
// Moves and wheel turns (actions 0 and 4) take no part; any other action is a fault.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace km_test {

// One input packet as the host got it.
struct HostInputEvent {
    enum class Kind { Key, Mouse, Unreadable };
    Kind kind = Kind::Unreadable;
    unsigned down = 0;       // key: 1 press, 0 release
    unsigned vk = 0;         // key: its virtual-key code
    unsigned modifiers = 0;  // key: its modifier bits
    unsigned action = 0;     // mouse: 0 move, 1 press, 2 release, 4 wheel
    unsigned button = 0;     // mouse: 1 left, 2 right, 4 middle
    std::string text;        // as it was read, for the faults' lines
};

// The faults of the record, in order, one line each naming the event (its place from 1
// and its text): empty when the record is sound.
std::vector<std::string> InputRecordFaults(const std::vector<HostInputEvent>& record);
// For EXPECT_TRUE: success when the record has no fault; else its first faults.
::testing::AssertionResult InputRecordIsSound(const std::vector<HostInputEvent>& record);

// The session tests' packet texts, "301 <down> <vk hex> <extra> <modifiers hex>" and
// "302 <x> <y> <action> <button> <count>"; other packets are left out.
std::vector<HostInputEvent> InputFromPackets(const std::vector<std::string>& packets);
// The test host's event lines "KEY <connection> <down> <vk hex> <extra> <modifiers hex>"
// and "MOUSE <connection> <x> <y> <action> <button> <count>", in the host's order, each
// connection audited on its own; other lines are left out.
::testing::AssertionResult HostLinesAreSound(const std::vector<std::string>& lines);

// The test host's whole record (transport_test::TestHost), once it has seen the session's
// connection end within timeoutMs: a failure when it did not (the record is not whole).
template <class TestHost>
::testing::AssertionResult HostRecordIsSoundOnceEnded(TestHost& host, int timeoutMs)
{
    if (!host.SeenTheSessionEnd(timeoutMs))
        return ::testing::AssertionFailure() << "the host never saw the session end: its record is not whole";
    return HostLinesAreSound(host.SeenEventLines({"KEY", "MOUSE"}));
}

}  // namespace km_test
