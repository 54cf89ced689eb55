// The stand-in controller with the local clipboard and the connect options, against the
// test host: it observes the clipboard (a copy goes out once the host asks), its
// syncclip command clears and ticks clipboard sync, and the ticks it answers for the
// connecting dialog are stored in the user's registry and hold for the next session.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../../transport/testhost_fixture.h"
#include "../support/standin_session.h"
#include "platform/support/run_command.h"
#include "platform/support/test_files.h"
#include "support/gui_loop.h"
#include "support/xclip.h"

namespace {

using Strings = std::vector<std::string>;
using session_test::HostOptions;
using session_test::StartStandin;

// The stand-in's next line that starts so, read while this process's GLib loop runs
// (it may own the selection the stand-in reads).
std::string WaitForStandin(mmtest::PeerProcess& standin, const std::string& prefix)
{
    std::string line;
    km_test::RunLoopUntil(
        [&] {
            line = standin.WaitForLine(prefix, 5);
            return !line.empty();
        });
    return line;
}

TEST(StandinClipboard, ObservesTheClipboardAndClearsAndTicksItsSync)
{
    test_files::TempDir home("km-standin-clipboard");
    transport_test::TestHost host(HostOptions({"WANTCLIPBOARD", transport_test::Waiting("EXPECT CLIP 203"),
                                               transport_test::Waiting("EXPECT RCTL 315 u32:1,0"),
                                               transport_test::Waiting("EXPECT RCTL 315 u32:1,1"),
                                               transport_test::Waiting("EXPECT CLIP 304 count=2"), "WANTCLIPBOARD"}));
    ASSERT_GT(host.port(), 0);
    mmtest::PeerProcess standin = StartStandin(home.path(), host.port(), {"--trace-packets"});
    ASSERT_FALSE(WaitForStandin(standin, "STANDIN packet CLIP 304 12/12").empty());

    const std::string abc = "1 13 plain 8 6100620063000000";
    km_test::XclipCopy first("abc");
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(host.Event("CLIPBOARD"), abc);
    EXPECT_EQ(host.Event("EXPECT"), "1 ok CLIP 203 count=1");

    // Cleared: the host hears of it, and copies stay here until it asks again.
    ASSERT_TRUE(standin.WriteLine("syncclip 0"));
    EXPECT_EQ(host.Event("EXPECT"), "1 ok RCTL 315 0100000000000000 count=1");
    km_test::XclipCopy second("def");
    ASSERT_TRUE(second.ok());
    EXPECT_FALSE(WaitForStandin(standin, "STANDIN ClipboardChanged").empty());
    EXPECT_FALSE(WaitForStandin(standin, "STANDIN ClipboardChanged").empty());

    // Ticked: the host hears of it and of the client's wish, and asks again.
    ASSERT_TRUE(standin.WriteLine("syncclip 1"));
    EXPECT_EQ(host.Event("EXPECT"), "1 ok RCTL 315 0100000001000000 count=1");
    EXPECT_EQ(host.Event("EXPECT"), "1 ok CLIP 304 count=2");
    ASSERT_FALSE(WaitForStandin(standin, "STANDIN packet CLIP 304 12/12").empty());
    km_test::XclipCopy third("ghi");
    ASSERT_TRUE(third.ok());
    EXPECT_EQ(host.Event("CLIPBOARD"), "1 13 plain 8 6700680069000000");

    ASSERT_TRUE(standin.WriteLine("quit"));
    EXPECT_FALSE(WaitForStandin(standin, "STANDIN command quit").empty());
    EXPECT_EQ(standin.WaitExit(), 0);
    EXPECT_FALSE(host.Event("CLOSED").empty());
    EXPECT_EQ(host.SeenEvents("CLIPBOARD"), Strings({abc, "1 13 plain 8 6700680069000000"}));
}

TEST(StandinClipboard, TheConnectOptionsItAnswersAreStoredAndHoldNextTime)
{
    test_files::TempDir home("km-standin-options");
    const std::string key = "HKEY_CURRENT_USER\\Software\\Kestrelmoorworks\\Client\\Options\\desk_";
    struct Run {
        const char* settings;
        bool asked;
    };
    // Printer and remember, no clipboard; the second time nothing is asked.
    for (const Run& run : {Run{"5", true}, Run{"7", false}}) {
        SCOPED_TRACE(run.settings);
        transport_test::TestHost host(HostOptions({"BARRIER", "CLOSE"}));
        ASSERT_GT(host.port(), 0);
        mmtest::PeerProcess standin =
            StartStandin(home.path(), host.port(),
                         {"--trace-packets", "--ask-options", "--connect-settings", run.settings});
        EXPECT_EQ(standin.WaitExit(), 0);
        EXPECT_EQ(host.Event("CLOSED"), "1 scripted CLOSE");
        standin.WaitForLine("STANDIN never", 100);
        const Strings& lines = standin.SeenLines();
        const std::string asked = std::string("STANDIN On_WM_CONNECTINGDLG_GETSETTINGS ") + run.settings;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), asked), run.asked ? 1 : 0);
        // The clipboard stays here: the client never says that it takes the host's.
        const Strings packets = host.SeenEvents("PACKET");
        EXPECT_EQ(std::count(packets.begin(), packets.end(), "1 CLIP 304 12"), 0);

        const CommandResult dump = RunShell(ShellQuote(KMTOOL_PATH) + " reg --home " + ShellQuote(home.path()) + " dump");
        EXPECT_EQ(dump.out, key + "\\SendPrinter = dword:1\n" + key + "\\SendClipboard = dword:0\n" + key +
                                "\\PrinterEnabled = dword:0\n");
    }
}

// Without a display the clipboard is absent: the host's clipboard packets are taken
// and dropped, with one line in the debug log (switched on by the user's switch file)
// and no GTK critical.
TEST(StandinClipboard, WithoutADisplayTheClipboardIsAbsent)
{
    test_files::TempDir home("km-standin-headless");
    std::filesystem::create_directories(home / ".zelvaro");
    test_files::WriteBytes(home / ".zelvaro/enable_log", "");
    transport_test::TestHost host(HostOptions({"CLIPBOARD utf16:abc", "CLIPBOARD utf16:def", "BARRIER"}));
    ASSERT_GT(host.port(), 0);
    mmtest::PeerProcess standin({"/bin/sh", "-c",
                                 "exec env -u DISPLAY HOME=" + ShellQuote(home.path()) + " " +
                                     ShellQuote(STANDIN_PATH) + " --host 127.0.0.1 --port " +
                                     std::to_string(host.port()) + " --sslok 0 --commv 3 --lifetime 60 2>&1"},
                                true);
    EXPECT_EQ(host.Event("BARRIER"), "1 ok");
    ASSERT_TRUE(standin.WriteLine("quit"));
    standin.WaitForLine("\x01");
    EXPECT_EQ(standin.WaitExit(), 0);
    const Strings& lines = standin.SeenLines();
    const auto says = [&](const std::string& text) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_EQ(says("no display: the clipboard is absent"), 1);
    EXPECT_EQ(says("CRITICAL"), 0);
}

}  // namespace
