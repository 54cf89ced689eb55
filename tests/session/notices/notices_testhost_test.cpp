// The host's notices and lists in a session with the test host: the session thread
// hands them to the controller, the answers reach the host (314 only for a non-zero
// value, 316), and the check marks of terminal sessions reach the toolbar on the GUI
// thread after their entries. The stand-in answers notices from its command line.
#include <gtest/gtest.h>

#include "../support/fake_toolbar.h"
#include "../support/host_session_fixture.h"
#include "platform/support/test_files.h"

namespace {

using namespace session_test;

class NoticesHostTest : public HostSessionTest {};

TEST_F(NoticesHostTest, AnswersReachTheHostAndCheckMarksTheToolbar)
{
    FakeToolbar toolbar;
    controller.toolbar = &toolbar;
    ASSERT_NO_FATAL_FAILURE(StartSession({"MSGBOX id=7 text=Save buttons=5:Yes,0:No,6:Later",
                                          transport_test::Waiting("EXPECT RCTL 314"), "IDLE seconds=30",
                                          transport_test::Waiting("EXPECT RCTL 316"),
                                          "WTSINFO console=1 shown=2 list=1:alice:0,2:bob:4,3:\\\\:7",
                                          "ONTHEFLY id=2 ticked=1 changeable=1 label=Blank",
                                          transport_test::Waiting("BARRIER"), "CLOSE"}));
    ASSERT_TRUE(RunUntilRecorded("Notification 2 7 [Connection Alert] [Save] 3 5:Yes 0:No 6:Later 0:"));
    // Pressing "No" sends nothing; "Yes" sends its value.
    EXPECT_EQ(task->RcMsgBoxDismissed(7, 0), 0);
    EXPECT_NE(task->RcMsgBoxDismissed(7, 5), 0);
    EXPECT_EQ(WaitForHost("MSGBOXANSWER"), "1 7 5");
    ASSERT_TRUE(RunUntilRecorded("IddleImminent 30"));
    EXPECT_NE(task->SendPOSTPONEPacket(), 0);
    EXPECT_EQ(WaitForHost("POSTPONE"), "1 ok");
    EXPECT_EQ(WaitForHost("BARRIER"), "1 ok");
    EXPECT_FALSE(WaitForHost("CLOSED").empty());
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return controller.Has("WarnParent"); }));

    EXPECT_EQ(Seen("MSGBOXANSWER"), Strings({"1 7 5"}));
    EXPECT_EQ(controller.Lines({"RemoveAllTerminalServers", "AddTerminalServer", "OnTheFly"}),
              Strings({"RemoveAllTerminalServers", "AddTerminalServer [1 -  Physical Console - alice - Active] 1",
                       "AddTerminalServer [2 - bob - Disconnected] 2",
                       "AddTerminalServer [3 - No user logged on - Unknown] 3", "OnTheFly 2 1 1 [Blank]"}));
    // The toolbar's other calls (its set-up by the display, its disabling at the end) aside.
    Strings calls;
    for (const std::string& call : toolbar.Calls())
        if (call.rfind("CheckTS", 0) == 0 || call.rfind("RCOnTheFly", 0) == 0)
            calls.push_back(call);
    EXPECT_EQ(calls, Strings({"CheckTS 0 0", "CheckTS 1 1", "CheckTS 2 0", "RCOnTheFlyOnUpdateItem 2 1"}));
}

// The stand-in prints the notices and lists, and its user's answers reach the host.
TEST(StandinNotices, AnswersAndPostponesFromItsCommandLine)
{
    transport_test::TestHost host({"--plain", "--session-step", "MSGBOX id=9 text=Hi buttons=4:OK",
                                   "--session-step", transport_test::Waiting("EXPECT RCTL 314"), "--session-step",
                                   "IDLE seconds=5", "--session-step", transport_test::Waiting("EXPECT RCTL 316"),
                                   "--session-step", "MONITORS shown=1 list=1:One", "--session-step",
                                   transport_test::Waiting("BARRIER"),
                                   "--session-step", "CLOSE"});
    ASSERT_GT(host.port(), 0);
    test_files::TempDir home("km-standin-notices");
    mmtest::PeerProcess standin({"env", "HOME=" + home.path(), STANDIN_PATH, "--host", "127.0.0.1", "--port",
                                 std::to_string(host.port()), "--sslok", "0", "--commv", "3", "--machine", "desk",
                                 "--lifetime", "60"},
                                true);
    EXPECT_FALSE(
        standin.WaitForLine("STANDIN onSendNotification 2 9 [Connection Alert] [Hi] 1 4:OK 0: 0: 0:").empty());
    ASSERT_TRUE(standin.WriteLine("answer 9 4"));
    EXPECT_EQ(host.Event("MSGBOXANSWER"), "1 9 4");
    EXPECT_FALSE(standin.WaitForLine("STANDIN onIddleImminent 5").empty());
    ASSERT_TRUE(standin.WriteLine("postpone"));
    EXPECT_EQ(host.Event("POSTPONE"), "1 ok");
    EXPECT_FALSE(standin.WaitForLine("STANDIN onToolbarAddMonitor [One] 1").empty());
    EXPECT_FALSE(standin.WaitForLine("STANDIN onToolbarCheckMonitor 0 1").empty());
    EXPECT_EQ(standin.WaitExit(), 0);
    EXPECT_EQ(host.Event("CLOSED"), "1 scripted CLOSE");
}

}  // namespace
