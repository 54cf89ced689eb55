// The controller in a session with the Python test host: a plain version-3 session whose
// page asks for the session options, the host showing a 300 x 200 desktop first and then
// running the test's steps; everything the client sends is captured (the host's
// recording: one "PACKET conn CHANNEL type length hex" line per packet). With a dialog
// the user proceeds from its options page at once.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "controller_fixture.h"
#include "platform/support/test_files.h"
#include "support/gui_loop.h"
#include "transport/testhost_fixture.h"

namespace plugin_test {

class ControllerSession : public ::testing::Test {
protected:
    using Strings = std::vector<std::string>;

    // Starts the session and waits until the host's desktop was shown (its frame echoed):
    // the session's channels stand. hostOptions come before the steps.
    void Start(const Strings& steps, const Strings& hostOptions = {}, const Parameters& extra = {})
    {
        ++m_sessions;
        Strings options = {"--plain", "--capture", Capture()};
        options.insert(options.end(), hostOptions.begin(), hostOptions.end());
        options.insert(options.end(), {"--session-step", "DESKTOP 300x200x32 frames=1"});
        for (const std::string& step : steps)
            options.insert(options.end(), {"--session-step", step});
        host = std::make_unique<transport_test::TestHost>(options);
        ASSERT_GT(host->port(), 0);
        Parameters parameters = {{"machine", "desk"}, {"supportsoptions", "1"}};
        parameters.insert(parameters.end(), extra.begin(), extra.end());
        plugin = &page.Start<WatchedInstance>(HostParameters(host->port(), parameters));
        plugin->makesDialog = withDialog;
        plugin->realToolbar = realToolbar;
        ASSERT_EQ(page.Show(320, 200), NPERR_NO_ERROR);
        // The options page waits for the user's Proceed.
        if (withDialog)
            plugin->StartConnect();
        ASSERT_FALSE(WaitForHost("PACKET 1 RCTL 201").empty()) << "the desktop was shown";
    }
    // Runs the GUI loop until the host reports the event; its text, or "".
    std::string WaitForHost(const std::string& event, int timeoutMs = mmtest::kPeerLineWaitMs)
    {
        std::string text;
        km_test::RunLoopUntil(
            [&] {
                text = host->Event(event, 5);
                return !text.empty();
            },
            timeoutMs);
        return text;
    }
    // The captured packets of the channel ("RCTL", "CLIP") and types, as
    // "type length hex", in the order they came.
    Strings Captured(const std::string& channel, const std::vector<int>& types)
    {
        Strings packets;
        std::ifstream file(Capture());
        for (std::string line; std::getline(file, line);) {
            std::istringstream words(line);
            std::string keyword, connection, name, hex;
            int type = 0, length = 0;
            if (!(words >> keyword >> connection >> name >> type >> length >> hex) || keyword != "PACKET" ||
                name != channel)
                continue;
            for (int wanted : types) {
                if (type == wanted)
                    packets.push_back(std::to_string(type) + " " + std::to_string(length) + " " + hex);
            }
        }
        return packets;
    }
    // This session's capture (each Start writes a new one).
    std::string Capture() const { return m_dir / ("capture-" + std::to_string(m_sessions)); }

    // The session has a recording connecting dialog (on its options page until Start
    // proceeds).
    bool withDialog = false;
    // The session builds the product's toolbar.
    bool realToolbar = false;
    test_files::TempDir m_dir{"km-controller-session"};
    int m_sessions = 0;
    ControllerPage page;
    std::unique_ptr<transport_test::TestHost> host;
    WatchedInstance* plugin = nullptr;
};

}  // namespace plugin_test
