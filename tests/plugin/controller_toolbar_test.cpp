// The controller and its toolbar (a recording handler) in a session with the test host:
// the session has the toolbar built disabled in the plug-in area, the canvas moves below
// its band and stays there whatever the main window's listeners do, the host's lists
// reach the built toolbar in order, the magnifier requests tell it again, and what the
// plug-in window reports reaches the session through the canvas. The layout's table:
// before the start, after the loopback rule, unbuilt, built and in full screen.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller_fixture.h"
#include "session/task/rc_task.h"
#include "support/gui_loop.h"
#include "support/input_record_audit.h"
#include "support/waits.h"
#include "toolkit/messages/messages.h"
#include "transport/testhost_fixture.h"

namespace {

using plugin_test::Allocation;
using plugin_test::CallsStartingWith;
using plugin_test::ControllerPage;
using plugin_test::HostParameters;
using plugin_test::Text;
using plugin_test::WatchedInstance;
using Lines = std::vector<std::string>;

// Where the canvas stands in the main window's container: the position GTK holds for it
// and its size as the canvas keeps it; after the loop ran, GTK's allocation agrees.
Toolkit::Rect Placement(CKMCCanvasWnd& canvas)
{
    GtkWidget* widget = canvas.get();
    if (!widget)
        return Toolkit::Rect{-1, -1, -1, -1};
    while (gtk_widget_get_parent(widget) && !GTK_IS_FIXED(gtk_widget_get_parent(widget)))
        widget = gtk_widget_get_parent(widget);
    gint x = -1, y = -1;
    gtk_container_child_get(GTK_CONTAINER(gtk_widget_get_parent(widget)), widget, "x", &x, "y", &y, nullptr);
    Toolkit::Rect size;
    canvas.GetClientRect(&size);
    return Toolkit::Rect{x, y, x + size.right, y + size.bottom};
}

// A session with the test host, whose script first shows a 300 x 200 desktop and then
// sends the steps of the test.
class ToolbarSession : public ::testing::Test {
protected:
    void Start(const std::vector<std::string>& steps)
    {
        std::vector<std::string> options = {"--plain", "--session-step", "DESKTOP 300x200x32 frames=1"};
        for (const std::string& step : steps) {
            options.push_back("--session-step");
            options.push_back(step);
        }
        host = std::make_unique<transport_test::TestHost>(options);
        ASSERT_GT(host->port(), 0);
        plugin = &page.Start<WatchedInstance>(HostParameters(host->port(), {{"machine", "desk"}}));
        ASSERT_EQ(page.Show(320, 200), NPERR_NO_ERROR);
        ASSERT_TRUE(km_test::RunLoopUntil([&] { return !host->Event("SCRIPT-DONE", 5).empty(); }));
        km_test::RunLoopFor(200);
    }
    // The page goes and the session with it: the host's whole record is audited.
    void TearDown() override
    {
        if (!host || !plugin || HasFatalFailure())
            return;
        page.Destroy();
        km_test::RunLoopUntil([&] { return host->SeenTheSessionEnd(5); }, km_test::kProcessWaitMs);
        EXPECT_TRUE(km_test::HostRecordIsSoundOnceEnded(*host, 0));
    }

    ControllerPage page;
    std::unique_ptr<transport_test::TestHost> host;
    WatchedInstance* plugin = nullptr;
};

// The session has the toolbar built (windowed, in the plug-in area, over the session's
// options, with the machine name and the shared event handler), disabled; the canvas goes
// below its band, and the host's lists come in the order the host sent them.
TEST_F(ToolbarSession, TheSessionBuildsTheToolbarAndTheHostsListsReachIt)
{
    Start({"PACKET RCTL 101 u32:0,0,16,0,2,2,16,32,1024,768,300,200", "MONITORS shown=1 list=1:A,2:B",
           "WTSINFO console=1 shown=1 list=1:alice:0,2:bob:0", "ONTHEFLY id=1 ticked=1 changeable=1 label=Clip"});
    ASSERT_NE(plugin->GetTask(), nullptr);
    // The on-the-fly item, the host's last step, has reached the toolbar.
    ASSERT_TRUE(km_test::RunLoopUntil(
        [&] { return !CallsStartingWith(plugin->calls->Calls(), {"RCOnTheFlyOnUpdateItem"}).empty(); }));
    plugin_test::RecordingToolbarHandler* toolbar = plugin->Toolbar();
    const Lines calls = plugin->calls->Calls();
    ASSERT_GE(calls.size(), 6u);
    EXPECT_EQ(Lines(calls.begin(), calls.begin() + 5),
              (Lines{"SetOutputTarget", "Create 1", "SetGlobalEventHandler", "EnableToolbar 0",
                     "ParentBoundsChanged 0 0 320 200"}));
    EXPECT_EQ(toolbar->parent, static_cast<GtkWidget*>(*plugin->GetHWND()));
    EXPECT_EQ(toolbar->options, &plugin->GetTask()->GetOptions());
    EXPECT_EQ(toolbar->machine, "desk");
    EXPECT_NE(toolbar->eventHandler, nullptr);
    EXPECT_EQ(Text(Placement(plugin->GetCanvas())), "0,30 320x170");
    km_test::RunLoopUntil([&] { return Text(Allocation(plugin->GetCanvas())) == "0,30 320x170"; });
    EXPECT_EQ(Text(Allocation(plugin->GetCanvas())), "0,30 320x170");

    // The last lists the toolbar got: the host's, the current screen (300 x 200) and depth.
    const Lines lists = CallsStartingWith(calls, {"UpdateResolutions", "UpdateBits"});
    ASSERT_GE(lists.size(), 2u);
    EXPECT_EQ(lists[lists.size() - 2], "UpdateResolutions 1024 300 x 768 200 selected 1");
    EXPECT_EQ(lists.back(), "UpdateBits 16 32 selected 0");
    EXPECT_EQ(CallsStartingWith(calls, {"RemoveAllMonitors", "AddMonitor", "CheckMonitor", "RemoveAllTerminalServers",
                               "AddTerminalServer", "RCOnTheFly"}),
              (Lines{"RemoveAllMonitors", "AddMonitor A 1", "CheckMonitor 0 1", "AddMonitor B 2", "CheckMonitor 1 0",
                     "RemoveAllTerminalServers", "AddTerminalServer 1 -  Physical Console - alice - Active 1",
                     "AddTerminalServer 2 - bob - Active 2", "RCOnTheFlyOnUpdateItem"}));
    for (const std::string& call : calls)
        EXPECT_EQ(call.find("OFF-GUI-THREAD"), std::string::npos) << call;

    // The magnifier requests switch the session's lens and tell the toolbar again.
    plugin->calls->Clear();
    EXPECT_TRUE(Toolkit::MessageMagnifierThin().sendTo(plugin));
    EXPECT_EQ(plugin->GetTask()->GetMagnifierMode(), 1);
    EXPECT_TRUE(Toolkit::MessageMagnifierNone().sendTo(plugin));
    EXPECT_EQ(plugin->GetTask()->GetMagnifierMode(), 0);
    EXPECT_EQ(CallsStartingWith(plugin->calls->Calls(), {"UpdateResolutions"}).size(), 2u);

    plugin->calls->Clear();
    EXPECT_TRUE(Toolkit::MessageToolbarRemoveChat().sendTo(plugin));
    EXPECT_TRUE(Toolkit::MessagePermission(3).sendTo(plugin));
    EXPECT_EQ(plugin->calls->Calls(), (Lines{"RemoveChat", "SetPermission 3"}));
}

// Keys and buttons that the plug-in window reports reach the host through the canvas,
// once each; a button value other than 1, 2 or 4 does nothing.
TEST_F(ToolbarSession, ThePluginWindowsKeysAndButtonsReachTheSession)
{
    Start({});
    plugin->calls->Clear();
    EXPECT_TRUE(plugin->onKeyDown(0x41, 38));
    EXPECT_TRUE(plugin->onKeyUp(0x41, 38));
    EXPECT_EQ(host->Event("KEY").substr(2), "1 41 0 0");
    EXPECT_EQ(host->Event("KEY").substr(2), "0 41 0 0");

    // The canvas's point (110, 50) lies on the picture.
    CKMCCanvasWnd& canvas = plugin->GetCanvas();
    const std::string point = std::to_string(canvas.XScr2Bmp(110)) + " " + std::to_string(canvas.YScr2Bmp(50));
    EXPECT_TRUE(plugin->onMouseButtonDown(110, 50, 3));
    EXPECT_TRUE(plugin->onMouseButtonUp(110, 50, 3));
    EXPECT_TRUE(plugin->calls->Calls().empty());
    EXPECT_TRUE(plugin->onMouseButtonDown(110, 50, 1));
    EXPECT_TRUE(plugin->onMouseButtonUp(110, 50, 1));
    EXPECT_EQ(plugin->calls->Calls(), Lines{"CloseAllPopups"});
    EXPECT_EQ(host->Event("MOUSE").substr(2), point + " 1 1 1");
    EXPECT_EQ(host->Event("MOUSE").substr(2), point + " 2 1 1");
    EXPECT_EQ(host->Event("KEY", 500), "") << "each key once";
}

// The layout's table: true and nothing moved before the start and after the loopback
// rule; an unbuilt toolbar leaves the whole area to the canvas; a built one's band is
// above it after every listener of the main window ran; full screen gives the canvas the
// whole area again; the dialog follows whenever the layout ran.
TEST(ControllerLayout, TheCanvasSitsBelowTheBandOfABuiltWindowedToolbarOnly)
{
    {
        SCOPED_TRACE("before the start");
        ControllerPage page;
        WatchedInstance& plugin = page.Start<WatchedInstance>(HostParameters(9));
        EXPECT_TRUE(plugin.onResizeMainWindow(0, 0, 320, 200, false));
        EXPECT_FALSE(plugin.GetCanvas().IsOpen());
        EXPECT_TRUE(plugin.calls->Calls().empty());
    }
    {
        SCOPED_TRACE("after the loopback rule");
        ControllerPage page;
        WatchedInstance& plugin = page.Start<WatchedInstance>(HostParameters(
            9, {{"IPHostPrivate", "127.0.0.1"}, {"IPHostPublic", "192.0.2.1"}, {"IPClientPublic", "192.0.2.1"}}));
        ASSERT_EQ(page.Show(320, 200), NPERR_NO_ERROR);
        EXPECT_EQ(plugin.GetTask(), nullptr);
        EXPECT_TRUE(plugin.onResizeMainWindow(0, 0, 320, 200, false));
        EXPECT_FALSE(plugin.GetCanvas().IsOpen());
    }

    ControllerPage page;
    WatchedInstance& plugin = page.Start<WatchedInstance>(HostParameters(9));
    plugin.makesDialog = true;
    ASSERT_EQ(page.Show(320, 200), NPERR_NO_ERROR);
    CKMCCanvasWnd& canvas = plugin.GetCanvas();
    plugin_test::RecordingToolbarHandler* toolbar = plugin.Toolbar();
    struct Row {
        const char* name;
        bool built, fullscreen;
        int width, height;
        const char* placement;
        Lines toolbarCalls;
    };
    const Row rows[] = {
        {"not built", false, false, 400, 300, "0,0 400x300", {}},
        {"built, windowed", true, false, 420, 310, "0,30 420x280", {"ParentBoundsChanged 0 0 420 310", "Update 1"}},
        {"built, full screen", true, true, 400, 300, "0,0 400x300", {"ParentBoundsChanged 0 0 400 300", "Update 1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        toolbar->created = row.built;
        toolbar->fullscreen = row.fullscreen;
        km_test::RunLoopFor(100);
        plugin.calls->Clear();
        // The browser resizes the area: the main window's listeners, the canvas's last.
        ASSERT_EQ(page.Show(row.width, row.height), NPERR_NO_ERROR);
        EXPECT_EQ(Text(Placement(canvas)), row.placement);
        Lines expected = row.toolbarCalls;
        expected.push_back("ResizeParent");
        EXPECT_EQ(CallsStartingWith(plugin.calls->Calls(), {"ParentBoundsChanged", "Update", "ResizeParent"}), expected);
        km_test::RunLoopUntil([&] { return Text(Allocation(canvas)) == row.placement; });
        EXPECT_EQ(Text(Placement(canvas)), row.placement);
        EXPECT_EQ(Text(Allocation(canvas)), row.placement);
        EXPECT_FALSE(plugin.onResizeMainWindow(0, 0, row.width, row.height, false));
    }
}

}  // namespace
