// Requests that come when their receiver is not there: worker threads send the toolbar's
// messages before the toolbar is built (handled on the GUI thread, dropped with a log line
// each), then the dialog's and the toolbar's after Stop (refused to the workers; on the
// GUI thread dropped with a log line). Nothing reaches the recording dialog or toolbar
// off the GUI thread or after Stop. Run under AddressSanitizer and ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "controller_fixture.h"
#include "support/gui_loop.h"
#include "toolkit/messages/messages.h"
#include "toolkit_test_support.h"

namespace {

using plugin_test::ControllerPage;
using plugin_test::HostParameters;
using plugin_test::WatchedInstance;
using Lines = std::vector<std::string>;

// One request each of the toolbar's and of the dialog's messages; each sends its message
// to the listener and answers whether it was handled.
using Request = std::function<bool(Toolkit::MessageListener*)>;

template <class Message, class... Arguments>
Request Make(Arguments... arguments)
{
    return [=](Toolkit::MessageListener* listener) { return Message(arguments...).sendTo(listener); };
}

const std::vector<std::pair<std::string, Request>>& ToolbarRequests()
{
    static const std::vector<std::pair<std::string, Request>> requests = {
        {"onUpdateToolbar", Make<Toolkit::MessageUpdateToolbar>(1, 0)},
        {"onToolbarCheckMonitor", Make<Toolkit::MessageToolbarCheckMonitor>(DWORD{1}, true)},
        {"onToolbarRemoveMonitors", Make<Toolkit::MessageToolbarRemoveMonitors>()},
        {"onToolbarAddMonitor", Make<Toolkit::MessageToolbarAddMonitor>(L"A", 1LL)},
        {"onToolbarAddTerminalServer", Make<Toolkit::MessageToolbarAddTerminalServer>(L"alice", LONG{1})},
        {"onToolbarRemoveAllTerminalServers", Make<Toolkit::MessageToolbarRemoveAllTerminalServers>()},
        {"onToolbarRemoveChat", Make<Toolkit::MessageToolbarRemoveChat>()},
        {"onSwitchFullscreen", Make<Toolkit::MessageSwitchFullscreen>(true)},
        {"onPermission", Make<Toolkit::MessagePermission>(2)},
    };
    return requests;
}

const std::vector<std::pair<std::string, Request>>& DialogRequests()
{
    static const std::vector<std::pair<std::string, Request>> requests = {
        {"onConnectingDialogWriteLog", Make<Toolkit::MessageConnectingDialogWriteLog>(L"line")},
        {"onConnectingDialogSetTitle", Make<Toolkit::MessageConnectingDialogSetTitle>(L"Ready.")},
        {"onConnectingDialogSetCaption", Make<Toolkit::MessageConnectingDialogSetCaption>(L"Connected")},
        {"onConnectingDialogSetButtonText", Make<Toolkit::MessageConnectingDialogSetButtonText>(L"Close")},
        {"onConnectingDialogSetState",
         Make<Toolkit::MessageConnectingDialogSetState>(CConnectDlg::STATE_READY)},
        {"onConnectingDialogHide", Make<Toolkit::MessageConnectingDialogHide>()},
        {"onConnectingDialogDisconnected", Make<Toolkit::MessageConnectingDialogDisconnected>()},
    };
    return requests;
}

// Each of `threads` workers sends every request `rounds` times while the GUI loop runs;
// the number of requests handled.
int SendFromWorkers(WatchedInstance& plugin, const std::vector<std::pair<std::string, Request>>& requests,
                    int threads = 4, int rounds = 5)
{
    std::atomic<int> handled{0};
    std::atomic<int> done{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int round = 0; round < rounds; ++round) {
                for (const auto& [name, request] : requests) {
                    if (request(&plugin))
                        ++handled;
                }
            }
            ++done;
        });
    }
    km_test::RunLoopUntil([&] { return done.load() == threads; }, 60000);
    for (std::thread& worker : workers)
        worker.join();
    return handled.load();
}

TEST(ControllerDrops, RequestsBeforeTheToolbarAndAfterStopReachNothing)
{
    toolkit_test::LogHome home;
    ControllerPage page;
    WatchedInstance& plugin = page.Start<WatchedInstance>(HostParameters(9));
    // No options are stored: the options page waits, the session's thread never starts.
    plugin.makesDialog = true;
    ASSERT_EQ(page.Show(320, 200), NPERR_NO_ERROR);
    ASSERT_NE(plugin.Dialog(), nullptr);
    km_test::RunLoopFor(100);
    plugin.calls->Clear();

    // Before the toolbar is built: handled, dropped, each with its handler's name.
    const int toolbarCount = static_cast<int>(ToolbarRequests().size());
    EXPECT_EQ(SendFromWorkers(plugin, ToolbarRequests()), 4 * 5 * toolbarCount);
    EXPECT_TRUE(plugin.calls->Calls().empty());
    for (const auto& [name, request] : ToolbarRequests())
        EXPECT_TRUE(home.logContains(name + " dropped: the toolbar is not built")) << name;

    // After Stop: refused to the workers, dropped on the GUI thread.
    plugin.Stop();
    Lines calls = plugin.calls->Calls();
    std::erase_if(calls, [](const std::string& call) { return call.starts_with("DropConnection"); });
    // The session, deleted by Stop, asks for the dialog's windows to go once more.
    EXPECT_EQ(calls, (Lines{"DestroyWindows", "CleanUp", "DestroyWindows", "deleted"}));
    plugin.calls->Clear();
    EXPECT_EQ(SendFromWorkers(plugin, DialogRequests()), 0);
    EXPECT_EQ(SendFromWorkers(plugin, ToolbarRequests()), 0);
    EXPECT_TRUE(home.logContains("Listener is closed to worker threads, message ignored"));
    for (const auto& [name, request] : DialogRequests()) {
        EXPECT_TRUE(request(&plugin)) << name;
        EXPECT_TRUE(home.logContains(name + " dropped: the controller has stopped")) << name;
    }
    for (const auto& [name, request] : ToolbarRequests()) {
        EXPECT_TRUE(request(&plugin)) << name;
        EXPECT_TRUE(home.logContains(name + " dropped: no toolbar")) << name;
    }
    EXPECT_TRUE(plugin.calls->Calls().empty());
}

}  // namespace
