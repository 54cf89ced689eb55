// The controller and its connecting dialog (a recording one, made through the
// controller's factory): the options page and its registry cases, the progress page, the
// disconnected page, the page changes between resize nudges, the dialog hidden before a
// full-screen switch, and what the session asks while no dialog exists.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../session/handshake/registry_home.h"
#include "controller_fixture.h"
#include "session/task/rc_task.h"
#include "support/gui_loop.h"
#include "toolkit/messages/messages.h"
#include "toolkit/windows/main_window.h"
#include "transport/testhost_fixture.h"

namespace {

using plugin_test::ControllerPage;
using plugin_test::HostParameters;
using plugin_test::WatchedInstance;
using Lines = std::vector<std::string>;

const char kMachine[] = "desk";

// The page of a session with a host that never answers (port 9), for the machine "desk".
plugin_test::Parameters DeskParameters(const plugin_test::Parameters& extra)
{
    plugin_test::Parameters parameters = {{"machine", kMachine}, {"kmcert", "308201A2"}};
    parameters.insert(parameters.end(), extra.begin(), extra.end());
    return HostParameters(9, parameters);
}

// The `count` calls that follow the first one equal to `after` (fewer when the record ends).
Lines CallsAfter(const Lines& calls, const std::string& after, size_t count)
{
    auto first = std::find(calls.begin(), calls.end(), after);
    if (first == calls.end())
        return {"(no " + after + ")"};
    ++first;
    return Lines(first, first + static_cast<std::ptrdiff_t>(std::min<size_t>(count, calls.end() - first)));
}

bool Has(const Lines& calls, const std::string& call)
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Stores the three connect options of the host "desk" as a later session finds them.
void StoreOptions(WatchedInstance& plugin, DWORD sendPrinter, DWORD sendClipboard, DWORD printerEnabled)
{
    const std::wstring path =
        L"Software\\Kestrelmoorworks\\Client\\Options\\desk_" + std::wstring(plugin.m_strKMCertDigest.GetString());
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr), 0);
    const std::pair<const wchar_t*, DWORD> values[] = {
        {L"SendPrinter", sendPrinter}, {L"SendClipboard", sendClipboard}, {L"PrinterEnabled", printerEnabled}};
    for (const auto& [name, value] : values)
        ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value), 0);
    RegCloseKey(key);
}

const Lines kProgressPage = {
    "SetMode 1",
    "SetSubtitle To increase your connection speed, select a lower number from the Color Depth drop-down menu on the "
    "toolbar above.\r\n\r\nTo correct differences in screen size between your remote and local PCs, use the "
    "Resolution drop-down menu on the toolbar. This can also be used to increase speed or correct any fuzziness in "
    "the remote desktop's display. To go to full-screen mode, click the Full Screen button.",
    "SetAutoCloseText Automatically close this dialog",
    "SetAutoClose 1",
    "SetButtonText Cancel",
    "SetShowDetailsText Show details / Hide details",
    // The context's stage reset.
    "GrayAllIcons",
    "SetIconState 0 1 0",
    "SetIconState 1 0 0",
    "SetIconState 2 1 0",
    "SetIconState 3 1 0",
    "SetIconState 3 1 0",
    "SetIconState 4 0 0",
    "UpdateIcons",
    // The printer stage's first mark.
    "SetIconState 4 1 0",
    "UpdateIcons",
    "SetMachineName desk",
    "Show 1",
};

// No options stored: the options page in its order, the session waiting; Proceed (the
// context's StartConnect) gives the progress page.
TEST(ControllerDialog, TheOptionsPageWaitsForProceedThenTheProgressPageShows)
{
    session_test::RegistryHome home;
    ControllerPage page;
    WatchedInstance& plugin =
        page.Start<WatchedInstance>(DeskParameters({{"printing", "1"}, {"DorAvivConnDlgAutoClose", "1"}}));
    plugin.makesDialog = true;
    ASSERT_EQ(page.Show(320, 200), NPERR_NO_ERROR);
    EXPECT_EQ(CallsAfter(plugin.calls->Calls(), "NewConnectingDialog parent desk", 15),
              (Lines{"SetMode 0", "SetCaption Remote Control desk", "SetTitle You are about to remote control desk.",
                     "SetSubtitle Please select your connection options below:", "SetPrinterText Connect printer",
                     "SetClipboardText Syncronize clipboards", "SetClipboard 1",
                     "SetRememberText Don't show this again", "SetMachineName desk", "SetRemember 1", "SetPrinter 1",
                     "SetClipboard 1", "SetButtonText Cancel", "SetShowDetailsText Proceed / Proceed", "Show 1"}));
    km_test::RunLoopFor(200);
    EXPECT_FALSE(Has(plugin.calls->Calls(), "SetMode 1")) << "the session waits for Proceed";

    plugin.calls->Clear();
    plugin.StartConnect();
    const Lines calls = plugin.calls->Calls();
    EXPECT_EQ(Lines(calls.begin(), calls.begin() + std::min(calls.size(), kProgressPage.size())), kProgressPage);
}

// What the stored options and the printing parameter make of the options page.
TEST(ControllerDialog, StoredOptionsAndPrintingDecideTheOptionsPage)
{
    struct Case {
        const char* name;
        bool stored;
        DWORD sendPrinter, printerEnabled;
        const char* printing;
        bool page;
        Lines printerLine;  // the calls between SetRemember and the second SetClipboard
    };
    const Case cases[] = {
        {"stored, printing 0", true, 1, 1, "0", false, {}},
        {"stored, printing 1, printer enabled", true, 0, 1, "1", false, {}},
        {"stored, printing 1, printer not enabled", true, 0, 0, "1", true, {"SetPrinter 0"}},
        {"nothing stored, printing 0", false, 1, 1, "0", true, {"SetPrinter 0", "EnablePrinter 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session_test::RegistryHome home;
        ControllerPage page;
        WatchedInstance& plugin = page.Start<WatchedInstance>(DeskParameters({{"printing", c.printing}}));
        plugin.makesDialog = true;
        if (c.stored)
            StoreOptions(plugin, c.sendPrinter, 1, c.printerEnabled);
        ASSERT_EQ(page.Show(320, 200), NPERR_NO_ERROR);
        const Lines calls = plugin.calls->Calls();
        EXPECT_EQ(Has(calls, "SetMode 0"), c.page);
        // Without the page the session started at once: the progress page came.
        EXPECT_EQ(Has(calls, "SetMode 1"), !c.page);
        if (c.page) {
            Lines printer = CallsAfter(calls, "SetRemember 1", c.printerLine.size());
            EXPECT_EQ(printer, c.printerLine);
        }
    }
}

// A started session, held in its handshake by a host that never answers, whose dialog
// and toolbar the test drives with the session's messages on the GUI thread.
class ControllerDialogRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(host.port(), 0);
        plugin.makesDialog = true;
        StoreOptions(plugin, 1, 1, 1);  // no options page
        ASSERT_EQ(page.Show(320, 200), NPERR_NO_ERROR);
        ASSERT_NE(plugin.Dialog(), nullptr);
        ASSERT_TRUE(km_test::RunLoopUntil([&] { return !host.Event("HANDSHAKE", 5).empty(); }));
        // The session's texts of the connecting stage have come.
        km_test::RunLoopFor(200);
        plugin.calls->Clear();
    }
    template <class Message>
    void Send(Message message)
    {
        EXPECT_TRUE(message.sendTo(&plugin));
    }

    session_test::RegistryHome home;
    transport_test::TestHost host{{"--plain", "--no-reply"}};
    ControllerPage page;
    WatchedInstance& plugin = page.Start<WatchedInstance>(
        HostParameters(host.port(), {{"machine", kMachine}, {"kmcert", "308201A2"}}));
};

TEST_F(ControllerDialogRequests, DisconnectedOpensTheDisconnectedPage)
{
    EXPECT_FALSE(plugin.IsDisconnectedState());
    Send(Toolkit::MessageConnectingDialogDisconnected());
    EXPECT_EQ(plugin.calls->Calls(), (Lines{"SetState 3", "Show 1"}));
    EXPECT_TRUE(plugin.IsDisconnectedState());
}

// The page changes between two resize nudges (the layout runs for one pixel less and
// again for the area's size), each giving the canvas the focus; the size is kept. In
// full screen there is no nudge.
TEST_F(ControllerDialogRequests, APageChangeComesBetweenTwoNudgesThatKeepTheSize)
{
    plugin.Toolbar()->created = true;
    Toolkit::MainWindow* mainWindow = plugin.getMainWindow();
    GtkWidget* plug = gtk_widget_get_toplevel(plugin.GetCanvas().get());
    gtk_window_set_focus(GTK_WINDOW(plug), nullptr);
    Send(Toolkit::MessageConnectingDialogSetState(CConnectDlg::STATE_READY));
    const Lines nudge = {"ParentBoundsChanged 0 0 320 199", "Update 1", "ResizeParent",
                         "ParentBoundsChanged 0 0 320 200", "Update 1", "ResizeParent"};
    Lines expected = nudge;
    expected.push_back("SetState 2");
    expected.insert(expected.end(), nudge.begin(), nudge.end());
    EXPECT_EQ(plugin.calls->Calls(), expected);
    EXPECT_TRUE(gtk_widget_is_focus(plugin.GetCanvas().get()));
    EXPECT_EQ(mainWindow->getHeight(), 200);
    EXPECT_EQ(mainWindow->getWidth(), 320);

    // In full screen the main window keeps the monitor's size: no nudge.
    plugin.calls->Clear();
    plugin.Toolbar()->fullscreen = true;
    Send(Toolkit::MessageConnectingDialogSetState(CConnectDlg::STATE_CONNECTING));
    EXPECT_EQ(plugin.calls->Calls(), Lines{"SetState 1"});
}

TEST_F(ControllerDialogRequests, TextsAndLinesGoToTheDialog)
{
    Send(Toolkit::MessageConnectingDialogSetCaption(L"Connected"));
    Send(Toolkit::MessageConnectingDialogSetTitle(L"Ready."));
    Send(Toolkit::MessageConnectingDialogSetButtonText(L"Close"));
    Send(Toolkit::MessageConnectingDialogWriteLog(L"a line"));
    Send(Toolkit::MessageConnectingDialogHide());
    Send(Toolkit::MessageConnectingDialogDestroyWindows());
    EXPECT_EQ(plugin.calls->Calls(), (Lines{"SetCaption Connected", "SetTitle Ready.", "SetButtonText Close",
                                            "Write a line", "Show 0", "DestroyWindows"}));
}

// The full-screen switch presses the built toolbar's button; a dialog on its ready page is
// hidden first. Before the toolbar is built nothing happens.
TEST_F(ControllerDialogRequests, TheFullScreenSwitchHidesAReadyDialogFirst)
{
    Send(Toolkit::MessageSwitchFullscreen(true));
    EXPECT_EQ(plugin.calls->Calls(), Lines{});
    plugin.Toolbar()->created = true;
    Send(Toolkit::MessageSwitchFullscreen(true));
    Send(Toolkit::MessageSwitchFullscreen(false));
    EXPECT_EQ(plugin.calls->Calls(), (Lines{"OnFullscreenPushed 0 0", "OnFullscreenReleased 0 0"}));
    plugin.calls->Clear();
    plugin.Dialog()->state = CConnectDlg::STATE_READY;
    Send(Toolkit::MessageSwitchFullscreen(true));
    EXPECT_EQ(plugin.calls->Calls(), (Lines{"Show 0", "OnFullscreenPushed 0 0"}));
}

// Without a dialog (none was made) the requests are dropped with a log line, and the
// ready page and the hide request let the canvas take input instead.
TEST(ControllerDialog, WithoutADialogRequestsAreDroppedAndReadyEnablesTheCanvas)
{
    toolkit_test::LogHome log;
    ControllerPage page;
    WatchedInstance& plugin = page.Start<WatchedInstance>(HostParameters(9));
    ASSERT_EQ(page.Show(320, 200), NPERR_NO_ERROR);
    EXPECT_EQ(plugin.m_pConnectDlg, nullptr);
    Toolkit::MessageConnectingDialogSetTitle title(L"Ready.");
    EXPECT_TRUE(title.sendTo(&plugin));
    EXPECT_TRUE(log.logContains("onConnectingDialogSetTitle dropped: no connecting dialog"));
    GtkWidget* canvas = plugin.GetCanvas().get();
    gtk_widget_set_sensitive(canvas, FALSE);
    Toolkit::MessageConnectingDialogSetState ready(CConnectDlg::STATE_READY);
    EXPECT_TRUE(ready.sendTo(&plugin));
    EXPECT_TRUE(gtk_widget_is_sensitive(canvas));
}

}  // namespace
