// The stand-in controller's input commands against the test host: `blur` loses the
// focus as the plug-in does when the browser takes it away (the host hears special
// event 19), `fullscreen` pushes and releases its toolbar's full-screen button.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../transport/testhost_fixture.h"
#include "../support/standin_command.h"
#include "support/input_record_audit.h"

namespace {

using Strings = std::vector<std::string>;

TEST(StandinInput, BlurLosesTheFocusAndFullscreenFollowsTheCommand)
{
    transport_test::TestHost host({"--plain", "--session-step", "BARRIER"});
    ASSERT_GT(host.port(), 0);
    // A fixed link speed: the automatic one sends special events of its own.
    mmtest::PeerProcess standin({"sh", "-c",
                                 "exec " + session_test::StandinCommand() + " --host 127.0.0.1 --port " +
                                     std::to_string(host.port()) + " --sslok 0 --commv 3 --netspeed 3 --lifetime 60"},
                                true);
    ASSERT_FALSE(host.Event("SCRIPT-DONE").empty());

    ASSERT_TRUE(standin.WriteLine("blur"));
    EXPECT_EQ(host.Event("SPECIAL"), "1 19");
    ASSERT_TRUE(standin.WriteLine("fullscreen 1"));
    EXPECT_FALSE(standin.WaitForLine("STANDIN command fullscreen 1").empty());
    ASSERT_TRUE(standin.WriteLine("fullscreen 0"));
    EXPECT_FALSE(standin.WaitForLine("STANDIN command fullscreen 0").empty());

    // Ending the session releases the captured input (the focus once more) before the
    // closing event.
    ASSERT_TRUE(standin.WriteLine("quit"));
    EXPECT_EQ(standin.WaitExit(), 0);
    EXPECT_FALSE(host.Event("CLOSED").empty());
    EXPECT_TRUE(km_test::HostRecordIsSoundOnceEnded(host, 0));
    Strings focusAndClose;
    for (const std::string& event : host.SeenEvents("SPECIAL")) {
        if (event == "1 19" || event == "1 20")
            focusAndClose.push_back(event);
    }
    EXPECT_EQ(focusAndClose, (Strings{"1 19", "1 19", "1 20"}));
}

}  // namespace
