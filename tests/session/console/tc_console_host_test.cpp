// The text console against the Python test host: the host sends console streams in
// packets 204 and captures what the client sends back in its own 204 packets.
#include <gtest/gtest.h>

#include <string>

#include "console_stream.h"
#include "../support/host_session_fixture.h"
#include "session/console/rc_console_output_stream.h"
#include "session/console/tc_output.h"

namespace session_test {
namespace {

std::string ConsolePacket(const std::string& stream)
{
    return "PACKET RCTL 204 hex:" + Hex(stream);
}

TEST_F(HostSessionTest, TheConsoleAcknowledgesCompleteUpdatesAndSendsItsCommands)
{
    const std::string spaces(5, ' ');
    ASSERT_NO_FATAL_FAILURE(StartSession({
        "PACKET RCTL 107",
        ConsolePacket(ResizeCommand(80, 25) + "\xFF"),
        ConsolePacket(ContentCommand(0, 0, 0x17, spaces, true)),
        ConsolePacket(ContentCommand(0, 1, 0x17, spaces)),
        ConsolePacket(BlockCommand(ContentCommand(0, 2, 0x17, spaces, true)) + ContentCommand(0, 3, 0x17, "x", true)),
        "BARRIER",
        // The client's own commands, sent by the test below.
        "EXPECT RCTL 204 hex:0b count=3 exact",
        "EXPECT RCTL 204 hex:616263",
        "EXPECT RCTL 204 hex:10000000100078",
        "EXPECT RCTL 204 hex:08",
    }));
    ASSERT_EQ(WaitForHost("BARRIER"), "1 ok");
    EXPECT_EQ(WaitForHost("EXPECT"), "1 ok RCTL 204 0b count=3");

    CRCConsoleOutputStream stream(task.get());
    unsigned char abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(stream.Write(abc, 3), 11);
    EXPECT_EQ(WaitForHost("EXPECT"), "1 ok RCTL 204 616263 count=1");
    // Right Shift goes out as Shift.
    ASSERT_NE(task->GetConsoleOutput(), nullptr);
    task->GetConsoleOutput()->SendKeyEvent(0x10, 0, 161, L'x');
    EXPECT_EQ(WaitForHost("EXPECT"), "1 ok RCTL 204 10000000100078 count=1");
    task->GetConsoleOutput()->RequestClipboard();
    EXPECT_EQ(WaitForHost("EXPECT"), "1 ok RCTL 204 08 count=1");
    EXPECT_TRUE(task->IsSessionOk());
    const Strings packets = Seen("PACKET");
    EXPECT_EQ(std::count(packets.begin(), packets.end(), "1 RCTL 204 9"), 4);
    EXPECT_EQ(std::count(packets.begin(), packets.end(), "1 RCTL 204 11"), 1);
}

}  // namespace
}  // namespace session_test
