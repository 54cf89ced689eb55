// The audit of the host's input record that the input tests share: the faults it names
// in records as the session's packet texts and as the test host's event lines give them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/input_record_audit.h"

namespace {

using Strings = std::vector<std::string>;

TEST(InputRecordAudit, NamesEachFaultAndItsPlace)
{
    // Each case lists packet texts in the session's form: 301 for a key ("down vk extra
    // modifiers", in hexadecimal) and 302 for the mouse ("x y action button count"). It also lists
    // the faults expected, in order, with events numbered from 1. An empty list means a sound
    // record. In the first case, the repeated "301 1 41 0 20" passes as A's auto-repeat. By
    // contrast, a second press of modifier 11 is named as a fault that points back to event 1.
    const struct {
        const char* name;
        Strings packets;
        Strings faults;
    } cases[] = {
        {"Shift+A with A's auto-repeat, clicks, a move, a wheel turn, another packet",
         {"301 1 A0 0 0", "301 1 41 0 20", "301 1 41 0 20", "301 0 41 0 0", "301 0 A0 0 0", "302 1 2 1 1 1",
          "302 1 2 1 2 1", "302 1 2 2 2 1", "302 1 2 2 1 2", "302 3 4 0 0 0", "302 0 -1 4 0 0", "305 19"},
         {}},
        {"a key's release without its press",
         {"301 1 41 0 0", "301 0 41 0 0", "301 0 41 0 0"},
         {"event 3 (301 0 41 0 0): a release without its press"}},
        {"a modifier's repeat",
         {"301 1 11 0 0", "301 1 11 0 40", "301 0 11 0 0"},
         {"event 2 (301 1 11 0 40): a modifier pressed again while down since event 1 (301 1 11 0 0) (its repeat "
          "is not sent)"}},
        {"modifiers the host does not hold, and on a release",
         {"301 1 A2 0 0", "301 0 A2 0 0", "301 1 41 0 40", "301 0 41 0 40"},
         {"event 3 (301 1 41 0 40): carries modifiers 40, the host holds 0",
          "event 4 (301 0 41 0 40): a release carries modifiers 40"}},
        {"a button pressed twice, and one released without its press",
         {"302 1 1 1 1 1", "302 1 1 1 1 1", "302 1 1 2 1 1", "302 1 1 2 4 1"},
         {"event 2 (302 1 1 1 1 1): pressed again without a release since event 1 (302 1 1 1 1 1)",
          "event 4 (302 1 1 2 4 1): a release without its press"}},
        {"down at the end",
         {"301 1 41 0 0", "302 5 5 1 2 1", "302 6 6 0 0 0"},
         {"event 1 (301 1 41 0 0): still down at the end", "event 2 (302 5 5 1 2 1): still down at the end"}},
        {"what is no input",
         {"301 1 zz", "302 1 1 3 1 1", "302 1 1 1 8 1"},
         {"event 1 (301 1 zz): unreadable", "event 2 (302 1 1 3 1 1): no such action",
          "event 3 (302 1 1 1 8 1): no such button"}},
    };
    // InputFromPackets parses the texts into a record, and InputRecordFaults returns its fault
    // lines. The case name labels a failing case.
    for (const auto& c : cases)
        EXPECT_EQ(km_test::InputRecordFaults(km_test::InputFromPackets(c.packets)), c.faults) << c.name;
}

// The test host's lines: each connection is a record of its own.
TEST(InputRecordAudit, AuditsEachConnectionOfTheTestHostOnItsOwn)
{
    // Each test host line holds the kind, the connection number, and then the packet's fields.
    // Here key 41 goes down and up on connection 1, with a special packet and a move at 3,4
    // between them, so the record is sound.
    EXPECT_TRUE(km_test::HostLinesAreSound({"KEY 1 1 41 0 0", "SPECIAL 1 19", "MOUSE 1 3 4 0 0 0", "KEY 1 0 41 0 0"}));
    // Each press and its release arrive on different connections. Judged one connection at a time,
    // each record has a release without its press and a press still down at the end.
    const ::testing::AssertionResult split =
        km_test::HostLinesAreSound({"KEY 1 1 41 0 0", "MOUSE 2 1 1 1 1 1", "KEY 2 0 41 0 0", "MOUSE 1 1 1 2 1 1"});
    EXPECT_FALSE(split);
    // Connections are reported in number order. Within each one, the release fault comes before
    // the "still down at the end" fault, even though the release is the later event.
    EXPECT_EQ(std::string(split.message()),
              "connection 1: the host's input record of 2 events has 2 faults:\n"
              "  event 2 (MOUSE 1 1 1 2 1 1): a release without its press\n"
              "  event 1 (KEY 1 1 41 0 0): still down at the end\n"
              "connection 2: the host's input record of 2 events has 2 faults:\n"
              "  event 2 (KEY 2 0 41 0 0): a release without its press\n"
              "  event 1 (MOUSE 2 1 1 1 1 1): still down at the end\n");
}

}  // namespace
