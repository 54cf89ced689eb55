// The controller's life in its instance: a page without a host makes nothing and connects
// nowhere; the session's upward calls reach the controller's own state (Ctrl and Alt, the
// dialog's ticks, the dialog's Cancel before and after the first connection step, the
// canvas's clicks and moves to a built toolbar); Stop ends what the start made, twice
// without harm and promptly while workers wait for the controller; the session's wait for
// the toolbar ends with the handler or, on Stop, with none; instances start and go
// against the test host round after round.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../session/handshake/registry_home.h"
#include "base/atl_exception.h"
#include "controller_fixture.h"
#include "dialogs/v2or_connecting_flow.h"
#include "plugin/instance_factory.h"
#include "session/task/rc_task.h"
#include "support/gui_loop.h"
#include "toolkit/gtk/message_private.h"
#include "toolkit/messages/messages.h"
#include "widgets/v2or_control_event.h"
#include "transport/testhost_fixture.h"

namespace {

using plugin_test::CallsStartingWith;
using plugin_test::ControllerPage;
using plugin_test::HostParameters;
using plugin_test::RecordingDialog;
using plugin_test::WatchedInstance;
using Clock = std::chrono::steady_clock;

long long MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Runs the loop until the host reports the event; its text, or "" when it did not come.
// The host is asked every 20 ms only: a loop that waited for it on every iteration would
// always find one of the toolbar windows' 25 ms ticks due, and GLib would never come to
// the session's requests, which wait at a lower priority.
std::string WaitForHost(transport_test::TestHost& host, const std::string& event,
                        int timeoutMs = km_test::kProcessWaitMs)
{
    std::string text;
    auto asked = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    km_test::RunLoopUntil(
        [&] {
            if (std::chrono::steady_clock::now() - asked < std::chrono::milliseconds(20))
                return false;
            asked = std::chrono::steady_clock::now();
            text = host.Event(event, 5);
            return !text.empty();
        },
        timeoutMs);
    return text;
}

TEST(ControllerSessionStart, APageWithoutAHostMakesNothingAndConnectsNowhere)
{
    transport_test::TestHost host({"--plain"});
    ASSERT_GT(host.port(), 0);
    ControllerPage page;
    KMRemoteControlMoz& plugin = page.Start({{"bugport", std::to_string(host.port())}, {"sslok", "0"}, {"commv", "3"}});
    EXPECT_EQ(page.Show(320, 200), NPERR_NO_ERROR);
    EXPECT_EQ(page.Show(400, 300), NPERR_NO_ERROR);
    km_test::RunLoopFor(300);
    EXPECT_EQ(plugin.GetTask(), nullptr);
    EXPECT_FALSE(plugin.GetCanvas().IsOpen());
    EXPECT_EQ(plugin.GetToolbarHandler(), nullptr);
    EXPECT_EQ(plugin.GetToolbar(), nullptr);
    EXPECT_FALSE(plugin.IsMainWindowCreated());
    EXPECT_EQ(host.Event("CONNECTION", 200), "");
}

TEST(ControllerWiring, CtrlAltAndTheDialogsTicksReachTheController)
{
    ControllerPage page;
    KMRemoteControlMoz& plugin = page.Start({});
    ISessionController& controller = plugin;
    EXPECT_EQ(controller.IsCtrlAltUp(0x11, 1), 0);
    EXPECT_EQ(controller.IsCtrlAltUp(0x12, 1), 0);
    EXPECT_EQ(controller.IsCtrlAltUp(0x12, 0), 1);
    // Any other key forgets both.
    EXPECT_EQ(controller.IsCtrlAltUp(0x41, 1), 0);
    EXPECT_EQ(controller.IsCtrlAltUp(0x11, 0), 0);
    controller.IsCtrlAltUp(0x11, 1);
    controller.IsCtrlAltUp(0x12, 1);
    controller.ClearCtrlAltFlags();
    EXPECT_EQ(controller.IsCtrlAltUp(0x12, 0), 0);

    struct Case {
        int printer, clipboard, remember;
        int bits;
    };
    const Case cases[] = {{0, 0, 0, 0}, {1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 4}, {1, 1, 1, 7}, {5, -1, 0, 3}};
    auto calls = std::make_shared<km_test::CallRecord>();
    for (const Case& c : cases) {
        delete plugin.m_pConnectDlg;
        auto* dialog = new RecordingDialog(calls);
        dialog->printer = c.printer;
        dialog->clipboard = c.clipboard;
        dialog->remember = c.remember;
        plugin.m_pConnectDlg = dialog;
        int settings = -1, result = 0;
        controller.On_WM_CONNECTINGDLG_GETSETTINGS(0, &settings, 0, &result);
        EXPECT_EQ(settings, c.bits) << c.printer << c.clipboard << c.remember;
        EXPECT_EQ(result, 1);
    }
    delete plugin.m_pConnectDlg;
    plugin.m_pConnectDlg = nullptr;
    int settings = -1, result = 0;
    controller.On_WM_CONNECTINGDLG_GETSETTINGS(0, &settings, 0, &result);
    EXPECT_EQ(settings, 0) << "no dialog, no ticks";
    EXPECT_EQ(result, 1);
}

// Cancel before the first connection step only drops the attempt; afterwards the dialog's
// auto-close tick is stored as the global cookie and the dialog hidden.
TEST(ControllerWiring, CancelBeforeAndAfterTheFirstConnectionStep)
{
    session_test::RegistryHome home;
    const std::string cookie =
        "HKEY_CURRENT_USER\\Software\\Kestrelmoorworks\\Client\\Options\\DorAvivConnDlgAutoClose = sz:";
    auto stored = [&](const std::string& value) {
        const std::vector<std::string> lines = home.Dump();
        return std::count(lines.begin(), lines.end(), cookie + value);
    };
    {
        transport_test::TestHost silent({"--plain", "--no-reply"});
        ControllerPage page;
        WatchedInstance& plugin = page.Start<WatchedInstance>(HostParameters(silent.port()));
        plugin.makesDialog = true;
        plugin.dialogAutoClose = 1;
        ASSERT_EQ(page.Show(320, 200), NPERR_NO_ERROR);
        ASSERT_NE(plugin.GetTask(), nullptr);
        // No options stored: the options page waits for the user's Proceed.
        plugin.StartConnect();
        ASSERT_FALSE(WaitForHost(silent, "HANDSHAKE").empty());
        ASSERT_EQ(plugin.GetTask()->GetState(), CRCTask::kStateConnecting);
        plugin.calls->Clear();
        plugin.CancelConnect();
        EXPECT_EQ(CallsStartingWith(plugin.calls->Calls(), {"DropConnection", "Show"}),
                  std::vector<std::string>{"DropConnection 0"});
    }
    EXPECT_EQ(stored("1") + stored("0"), 0);

    transport_test::TestHost host({"--plain"});
    for (const int autoClose : {1, 0}) {
        ControllerPage page;
        WatchedInstance& plugin = page.Start<WatchedInstance>(HostParameters(host.port()));
        plugin.makesDialog = true;
        plugin.dialogAutoClose = autoClose;
        ASSERT_EQ(page.Show(320, 200), NPERR_NO_ERROR);
        plugin.StartConnect();
        ASSERT_FALSE(WaitForHost(host, "SESSIONSTART").empty());
        ASSERT_TRUE(km_test::RunLoopUntil(
            [&] { return plugin.GetTask()->GetState() == CRCTask::kStateRunning; }));
        plugin.calls->Clear();
        plugin.CancelConnect();
        EXPECT_EQ(CallsStartingWith(plugin.calls->Calls(), {"DropConnection", "Show"}),
                  std::vector<std::string>{"Show 0"});
        EXPECT_EQ(stored(std::to_string(autoClose)), 1);
    }
}

// The canvas's clicks close the toolbar's popups and its moves redraw the toolbar, once
// the toolbar was built; Stop cleans the toolbar up and deletes it last.
TEST(ControllerWiring, CanvasClicksAndMovesReachABuiltToolbarOnly)
{
    ControllerPage page;
    WatchedInstance& plugin = page.Start<WatchedInstance>(HostParameters(9));
    ASSERT_EQ(page.Show(320, 200), NPERR_NO_ERROR);
    ASSERT_NE(plugin.Toolbar(), nullptr);
    EXPECT_EQ(plugin.GetToolbar(), plugin.GetToolbarHandler());
    EXPECT_EQ(plugin.Toolbar()->GetKMContext(), &plugin);
    ISessionController& controller = plugin;
    int handled = 0;
    controller.OnClickCanvas();
    EXPECT_EQ(plugin.OnMove(0, 0, 0, handled), 1);
    EXPECT_TRUE(plugin.calls->Calls().empty());
    plugin.Toolbar()->created = true;
    controller.OnClickCanvas();
    plugin.OnMove(0, 0, 0, handled);
    EXPECT_EQ(plugin.calls->Calls(), (std::vector<std::string>{"CloseAllPopups", "Update 1"}));
    plugin.calls->Clear();
    plugin.Stop();
    std::vector<std::string> toolbarCalls = plugin.calls->Calls();
    std::erase_if(toolbarCalls, [](const std::string& call) { return call.starts_with("DropConnection"); });
    EXPECT_EQ(toolbarCalls, (std::vector<std::string>{"CleanUp", "deleted"}));
    EXPECT_EQ(plugin.GetToolbar(), nullptr);
}

TEST(ControllerStop, TwiceIsHarmless)
{
    ControllerPage page;
    KMRemoteControlMoz& plugin = page.Start(HostParameters(9));
    ASSERT_EQ(page.Show(320, 200), NPERR_NO_ERROR);
    ASSERT_NE(plugin.GetTask(), nullptr);
    EXPECT_TRUE(plugin.IsRunning());
    plugin.Stop();
    EXPECT_EQ(plugin.GetTask(), nullptr);
    EXPECT_EQ(plugin.GetToolbarHandler(), nullptr);
    EXPECT_FALSE(plugin.GetCanvas().IsOpen());
    EXPECT_FALSE(plugin.IsRunning());
    plugin.Stop();
    EXPECT_EQ(plugin.GetTask(), nullptr);
    // A stopped controller starts no session on a later size, and logs nothing more.
    EXPECT_EQ(page.Show(400, 300), NPERR_NO_ERROR);
    EXPECT_EQ(plugin.GetTask(), nullptr);
    plugin.ConnLog(L"after the end");
    km_test::RunLoopFor(50);
}

// The session thread and another worker wait in deliveries to the controller while the
// GUI thread does not run its loop: Stop returns without waiting for them and both
// deliveries fail. The deliveries' own time-out is made longer than the test's bound, so
// a Stop that waited for them is told however slow the machine.
TEST(ControllerStop, ReturnsWithoutWaitingForWorkersThatWaitForTheController)
{
    struct DeliveryTimeout {
        DeliveryTimeout() { Toolkit::MessagePrivate::setTimeoutForTesting(3 * km_test::kThreadWaitMs); }
        ~DeliveryTimeout() { Toolkit::MessagePrivate::setTimeoutForTesting(0); }
    } longDeliveries;
    transport_test::TestHost silent({"--plain", "--no-reply"});
    ControllerPage page;
    KMRemoteControlMoz& plugin = page.Start(HostParameters(silent.port()));
    ASSERT_EQ(page.Show(320, 200), NPERR_NO_ERROR);
    std::atomic<int> delivered{-1};
    std::thread worker([&] {
        Toolkit::MessageConnectingDialogSetTitle title(L"late");
        delivered = title.sendTo(&plugin) ? 1 : 0;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // both wait now
    const Clock::time_point start = Clock::now();
    plugin.Stop();
    EXPECT_LT(MillisecondsSince(start), km_test::kThreadWaitMs);
    worker.join();
    EXPECT_EQ(delivered.load(), 0);
}

TEST(ControllerToolbarWait, GivesTheHandlerOnceMadeAndNoneOnStop)
{
    {
        ControllerPage page;
        KMRemoteControlMoz& plugin = page.Start(HostParameters(9));
        ISessionToolbar* waited = nullptr;
        std::thread session(
            [&] { waited = static_cast<ISessionController&>(plugin).WaitForToolbar(km_test::kThreadWaitMs); });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(page.Show(320, 200), NPERR_NO_ERROR);
        session.join();
        EXPECT_NE(waited, nullptr);
        EXPECT_EQ(waited, plugin.GetToolbarHandler());
    }
    {
        ControllerPage page;
        KMRemoteControlMoz& plugin = page.Start({});
        std::optional<ISessionToolbar*> waited;
        long long afterStop = -1;
        Clock::time_point stopped;
        std::atomic<bool> stopping{false};
        std::thread session([&] {
            waited = static_cast<ISessionController&>(plugin).WaitForToolbar(3 * km_test::kThreadWaitMs);
            if (stopping)
                afterStop = MillisecondsSince(stopped);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stopped = Clock::now();
        stopping = true;
        plugin.Stop();
        session.join();
        EXPECT_EQ(waited, std::optional<ISessionToolbar*>(nullptr));
        EXPECT_GE(afterStop, 0) << "it waited until Stop";
        // Stop ended the wait, not its own bound, which lies beyond the test's.
        EXPECT_LT(afterStop, km_test::kThreadWaitMs);
    }
}

// Confirms the connecting dialog's options page as the release of its OK does.
void ProceedFromTheOptionsPage(KMRemoteControlMoz& plugin)
{
    auto* dialog = dynamic_cast<V2ORConnectingFlow*>(static_cast<CKMContext&>(plugin).m_pConnectDlg);
    ASSERT_NE(dialog, nullptr);
    dialog->ControlEventHandler(V2ORConnectingFlow::kOkID, ControlEventReleased, 0, 0);
}

// Instances start their sessions with the test host and go again, twenty times: every
// other one once its picture has come (the host's script done), the others at once.
TEST(ControllerRounds, StartAndDestroyAgainstTheTestHost)
{
    session_test::RegistryHome home;  // no stored options: each instance asks
    // The host's picture step ends as soon as its client leaves; a client that stays
    // has room to echo the frames on a loaded machine.
    transport_test::TestHost host({"--plain", "--session-step", "DESKTOP 64x48x32 frames=2"});
    ASSERT_GT(host.port(), 0);
    constexpr size_t kRounds = 20;
    for (size_t round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        ControllerPage page;
        KMRemoteControlMoz& plugin = page.Start(HostParameters(host.port()));
        ASSERT_EQ(page.Show(320, 200), NPERR_NO_ERROR);
        ProceedFromTheOptionsPage(plugin);
        ASSERT_FALSE(WaitForHost(host, "SESSIONSTART").empty());
        if (round % 2 == 0) {
            const std::string desktop = WaitForHost(host, "DESKTOP");
            EXPECT_NE(desktop.find(" ok "), std::string::npos) << desktop;
        }
        ASSERT_NE(plugin.GetTask(), nullptr);
    }
    // The host sees each connection end (closed, or broken while it was still writing);
    // a fault of the host's own would leave one without an end, and is named.
    auto ended = [&] { return host.SeenEvents("CLOSED").size() + host.SeenEvents("ERROR").size(); };
    km_test::RunLoopUntil(
        [&] {
            host.Event("CLOSED", 5);
            return ended() >= kRounds;
        },
        mmtest::kPeerLineWaitMs);
    std::string faults;
    for (const std::string& fault : host.SeenEvents("FAULT"))
        faults += "\n  host fault on connection " + fault;
    EXPECT_EQ(ended(), kRounds) << "every session ended with its instance" << faults;
}

TEST(InstanceCreation, OutOfMemoryIsTheOutOfMemoryErrorAndNothingEscapes)
{
    auto answer = [](auto thrown) {
        try {
            throw thrown;
        } catch (...) {
            return InstanceCreationError();
        }
    };
    EXPECT_EQ(answer(std::bad_alloc()), NPERR_OUT_OF_MEMORY_ERROR);
    EXPECT_EQ(answer(ATL::CAtlException(E_OUTOFMEMORY)), NPERR_OUT_OF_MEMORY_ERROR);
    EXPECT_EQ(answer(ATL::CAtlException(static_cast<HRESULT>(0x80004005))), NPERR_GENERIC_ERROR);
    EXPECT_EQ(answer(42), NPERR_GENERIC_ERROR);
}

}  // namespace
