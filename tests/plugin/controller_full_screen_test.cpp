// Full screen through the controller on the suite's X server (1280 x 1024), with a
// recording toolbar and with the product's: entering rebuilds the toolbar in mode 2 around the main window's switch,
// the canvas covers the monitor and an open notification becomes a popup; leaving
// rebuilds it in mode 1 and the canvas goes back below the band; a blocked change does
// nothing; many presses in a row leave nothing behind.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "controller_session_fixture.h"
#include "dialogs/v2or_interactive_message_window_popup.h"
#include "dialogs/v2or_notification_handler.h"
#include "session/task/rc_task.h"
#include "support/window_manager.h"
#include "toolbar/toolbar_element_ids.h"
#include "toolkit/messages/messages.h"

// Last: X11's macros (None) clash with names of the layers above.
#include <gdk/gdkx.h>

namespace {

using plugin_test::CallsStartingWith;
using Lines = std::vector<std::string>;
using ControllerFullScreen = plugin_test::ControllerSession;

std::string CanvasAllocation(CKMCCanvasWnd& canvas)
{
    return plugin_test::Text(plugin_test::Allocation(canvas));
}

const Lines kRebuildCalls = {"CleanUp", "Create", "SetOutputTarget", "Update ", "UpdateSize"};

TEST_F(ControllerFullScreen, EnteringAndLeavingRebuildTheToolbarAroundTheMainWindow)
{
    ASSERT_NO_FATAL_FAILURE(Start({"MSGBOX id=3 text=Hello buttons=1:OK"}));
    V2ORNotificationHandler* handler = plugin->GetNotificationHandler();
    ASSERT_NE(handler, nullptr);
    plugin->OnShow(false);
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return handler->MessageWindow() != nullptr; }));
    EXPECT_EQ(dynamic_cast<V2ORInteractiveMessageWindowPopup*>(handler->MessageWindow()), nullptr);
    CKMCCanvasWnd& canvas = plugin->GetCanvas();
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return CanvasAllocation(canvas) == "0,30 320x170"; }));

    plugin->calls->Clear();
    plugin->FullScreenON();
    EXPECT_TRUE(plugin->calls->Calls().empty()) << "nothing under the caller";
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return CanvasAllocation(canvas) == "0,0 1280x1024"; }))
        << CanvasAllocation(canvas);
    EXPECT_EQ(CallsStartingWith(plugin->calls->Calls(), {"CleanUp", "Create", "SetOutputTarget"}),
              (Lines{"CleanUp", "Create 2", "SetOutputTarget"}));
    EXPECT_TRUE(plugin->Toolbar()->IsInFullscreenMode());
    EXPECT_NE(dynamic_cast<V2ORInteractiveMessageWindowPopup*>(handler->MessageWindow()), nullptr)
        << "the open notification is a popup now";

    plugin->calls->Clear();
    plugin->FullScreenOFF();
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return CanvasAllocation(canvas) == "0,30 320x170"; }))
        << CanvasAllocation(canvas);
    // (The main window's switch lays the old toolbar out first.)
    const Lines rebuilt = CallsStartingWith(plugin->calls->Calls(), kRebuildCalls);
    const auto cleanUp = std::find(rebuilt.begin(), rebuilt.end(), "CleanUp");
    ASSERT_GE(rebuilt.end() - cleanUp, 5);
    EXPECT_EQ(Lines(cleanUp, cleanUp + 5), (Lines{"CleanUp", "SetOutputTarget", "Create 1", "Update 1", "UpdateSize"}));
    EXPECT_FALSE(plugin->Toolbar()->IsInFullscreenMode());
    EXPECT_EQ(dynamic_cast<V2ORInteractiveMessageWindowPopup*>(handler->MessageWindow()), nullptr);

    // The end-of-session question blocks both ways.
    plugin->Toolbar()->blocked = true;
    plugin->calls->Clear();
    plugin->FullScreenON();
    km_test::RunLoopFor(200);
    EXPECT_TRUE(CallsStartingWith(plugin->calls->Calls(), kRebuildCalls).empty());
    EXPECT_EQ(CanvasAllocation(canvas), "0,30 320x170");
    plugin->Toolbar()->blocked = false;

    // Ten presses in a row, each request run once.
    plugin->calls->Clear();
    for (int press = 0; press < 10; ++press) {
        if (press % 2 == 0)
            plugin->FullScreenON();
        else
            plugin->FullScreenOFF();
    }
    const auto creates = [&] { return CallsStartingWith(plugin->calls->Calls(), {"Create"}).size(); };
    EXPECT_TRUE(km_test::RunLoopUntil([&] { return creates() >= 10u; })) << creates();
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return CanvasAllocation(canvas) == "0,30 320x170"; }))
        << CanvasAllocation(canvas);
    EXPECT_EQ(creates(), 10u);
}

// CloseRC in full screen leaves it first.
TEST_F(ControllerFullScreen, CloseRCInFullScreenLeavesItFirst)
{
    ASSERT_NO_FATAL_FAILURE(Start({}));
    plugin->FullScreenON();
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return plugin->Toolbar()->IsInFullscreenMode(); }));
    plugin->calls->Clear();
    plugin->CloseRC();
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return !CallsStartingWith(plugin->calls->Calls(), {"EnableToolbar"}).empty(); }));
    EXPECT_EQ(CallsStartingWith(plugin->calls->Calls(), {"CleanUp", "Create", "EnableToolbar"}),
              (Lines{"CleanUp", "Create 1", "CleanUp", "EnableToolbar 0"}));
    EXPECT_FALSE(plugin->Toolbar()->IsInFullscreenMode());
}

}  // namespace

namespace {

// Where the X server has a GTK window ("x,y wxh", xwininfo's absolute position), and
// whether it is viewable.
std::string XGeometry(GtkWidget* window)
{
    if (!window || !window->window)
        return "no window";
    const toolkit_test::XWindowBox box = toolkit_test::XWindowGeometry(GDK_WINDOW_XID(window->window));
    return std::to_string(box.x) + "," + std::to_string(box.y) + " " + std::to_string(box.width) + "x" +
           std::to_string(box.height) + (gdk_window_is_viewable(window->window) ? " viewable" : " unmapped");
}

// The visible popup windows of this process.
std::vector<GtkWidget*> VisiblePopups()
{
    std::vector<GtkWidget*> popups;
    GList* all = gtk_window_list_toplevels();
    for (GList* item = all; item; item = item->next) {
        GtkWidget* window = GTK_WIDGET(item->data);
        if (GTK_WINDOW(window)->type == GTK_WINDOW_POPUP && gtk_widget_get_visible(window))
            popups.push_back(window);
    }
    g_list_free(all);
    return popups;
}

// The product's toolbar, switched by the session's request (the path the toolbar's
// full-screen button takes through OnFullscreenPushed): the main window goes full screen
// over the monitor (xwininfo), the canvas covers it, the full-screen toolbar is a popup on
// the screen and the open notification shows as a popup; leaving puts the
// canvas back below the band and the notification in a child window. Five rounds in a
// row leave the same state.
TEST_F(ControllerFullScreen, TheProductsToolbarSwitchesTheMainWindowAndTheNotifications)
{
    realToolbar = true;
    ASSERT_NO_FATAL_FAILURE(Start({"MSGBOX id=3 text=Hello buttons=1:OK"}));
    V2ORNotificationHandler* handler = plugin->GetNotificationHandler();
    ASSERT_NE(handler, nullptr);
    IToolbarHandlerInputInterface* toolbar = plugin->GetToolbarHandler();
    ASSERT_TRUE(toolbar->WasCreated());
    plugin->OnShow(false);
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return handler->MessageWindow() != nullptr; }));
    CKMCCanvasWnd& canvas = plugin->GetCanvas();
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return CanvasAllocation(canvas) == "0,30 320x170"; }))
        << CanvasAllocation(canvas);

    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(Toolkit::MessageSwitchFullscreen(true).sendTo(plugin));
        ASSERT_TRUE(km_test::RunLoopUntil([&] { return CanvasAllocation(canvas) == "0,0 1280x1024"; }))
            << CanvasAllocation(canvas);
        EXPECT_TRUE(toolbar->IsInFullscreenMode());
        EXPECT_TRUE(toolbar->WasCreated());
        GtkWidget* main = gtk_widget_get_toplevel(canvas.get());
        toolkit_test::Settle();
        EXPECT_EQ(XGeometry(main), "0,0 1280x1024 viewable");
        ASSERT_NE(dynamic_cast<V2ORInteractiveMessageWindowPopup*>(handler->MessageWindow()), nullptr)
            << "the open notification is a popup";
        // On the screen: the full-screen toolbar's popup at its top (or, once it slid away,
        // its nubbin there), and the notification's (280 wide) at the bottom right.
        bool toolbarShown = false, notificationShown = false;
        km_test::RunLoopUntil(
            [&] {
                for (GtkWidget* window : VisiblePopups()) {
                    const std::string geometry = XGeometry(window);
                    if (!geometry.ends_with(" viewable"))
                        continue;
                    toolbarShown |= geometry.find(",0 ") != std::string::npos;
                    notificationShown |= geometry.find(" 280x") != std::string::npos;
                }
                return toolbarShown && notificationShown;
            });
        EXPECT_TRUE(toolbarShown);
        EXPECT_TRUE(notificationShown);

        EXPECT_TRUE(Toolkit::MessageSwitchFullscreen(false).sendTo(plugin));
        ASSERT_TRUE(km_test::RunLoopUntil([&] { return CanvasAllocation(canvas) == "0,30 320x170"; }))
            << CanvasAllocation(canvas);
        EXPECT_FALSE(toolbar->IsInFullscreenMode());
        EXPECT_TRUE(toolbar->WasCreated());
        EXPECT_EQ(dynamic_cast<V2ORInteractiveMessageWindowPopup*>(handler->MessageWindow()), nullptr);
    }
}

}  // namespace

namespace {

// A click (xdotool) on the centre of the window's element, once the window is on the
// screen.
void ClickOn(V2ORLayoutWindow* window, unsigned id)
{
    ASSERT_NE(window, nullptr);
    V2ORLayoutElement* element = window->GetElementControlByID(static_cast<int>(id));
    ASSERT_NE(element, nullptr) << id;
    GtkWidget* widget = *window;
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return widget->window && gdk_window_is_viewable(widget->window); }));
    toolkit_test::Settle();
    const int x = element->m_nPosX - window->m_nPosX - window->LeftOffset() + element->m_nActualWidth / 2;
    const int y = element->m_nPosY - window->m_nPosY + element->m_nActualHeight / 2;
    int left = 0, top = 0;
    gdk_window_get_origin(widget->window, &left, &top);
    ASSERT_EQ(toolkit_test::Xdotool({"mousemove", std::to_string(left + x), std::to_string(top + y), "click", "1"}), 0);
}

// The user's clicks on the product toolbar's full-screen button: the canvas over the
// monitor from the loop, after the button's handler, and the full-screen toolbar across
// the top of the screen (it is built while GTK still has the moved area at 1 x 1, and
// follows the area once laid out); its own button leaves full screen again.
TEST_F(ControllerFullScreen, TheToolbarsFullScreenButtonEntersAndLeavesFullScreen)
{
    realToolbar = true;
    ASSERT_NO_FATAL_FAILURE(Start({}));
    auto* toolbar = static_cast<plugin_test::ExposedToolbarHandler*>(plugin->GetToolbarHandler());
    CKMCCanvasWnd& canvas = plugin->GetCanvas();
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return toolbar->Bar() && toolbar->Bar()->IsEnabled(); }));
    ASSERT_NO_FATAL_FAILURE(ClickOn(toolbar->Bar(), ToolbarElement::FullScreen));
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return CanvasAllocation(canvas) == "0,0 1280x1024"; }))
        << CanvasAllocation(canvas);
    EXPECT_TRUE(toolbar->IsInFullscreenMode());

    // Across the top of the screen at its own height, before the idle close slides it
    // away (about 2 s after it is made).
    V2ORLayoutWindow* bar = toolbar->Bar();
    ASSERT_NE(bar, nullptr);
    GtkWidget* popup = gtk_widget_get_toplevel(*bar);
    const std::string designed = "0,0 1280x" + std::to_string(bar->m_nActualHeight) + " viewable";
    // (xwininfo blocks the loop: asked every 50 ms, so the session's requests go on.)
    std::string geometry;
    auto asked = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    const bool placed = km_test::RunLoopUntil(
        [&] {
            if (std::chrono::steady_clock::now() - asked < std::chrono::milliseconds(50))
                return false;
            asked = std::chrono::steady_clock::now();
            geometry = XGeometry(popup);
            return geometry == designed;
        });
    ASSERT_TRUE(placed) << geometry;

    ASSERT_NO_FATAL_FAILURE(ClickOn(bar, ToolbarElement::FullScreen));
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return CanvasAllocation(canvas) == "0,30 320x170"; }))
        << CanvasAllocation(canvas);
    EXPECT_FALSE(toolbar->IsInFullscreenMode());
}

// Under twm, which knows nothing of full screen and places every window itself: the main
// window still covers the monitor in full screen, and back in the page the canvas fills
// its area below the band again, round after round (the full-screen window's place is not
// the page's).
TEST_F(ControllerFullScreen, UnderAWindowManagerWithoutFullScreenTheCanvasCoversTheMonitorAndFillsItsAreaAgain)
{
    const km_test::WindowManager twm(km_test::WindowManagerKind::Twm, m_dir / "twmrc");
    ASSERT_TRUE(twm.running());
    realToolbar = true;
    ASSERT_NO_FATAL_FAILURE(Start({}));
    CKMCCanvasWnd& canvas = plugin->GetCanvas();
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return CanvasAllocation(canvas) == "0,30 320x170"; }))
        << CanvasAllocation(canvas);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(Toolkit::MessageSwitchFullscreen(true).sendTo(plugin));
        ASSERT_TRUE(km_test::RunLoopUntil([&] { return CanvasAllocation(canvas) == "0,0 1280x1024"; }))
            << CanvasAllocation(canvas);
        GtkWidget* main = gtk_widget_get_toplevel(canvas.get());
        std::string geometry;
        EXPECT_TRUE(km_test::RunLoopUntil([&] {
            toolkit_test::Settle(50);
            geometry = XGeometry(main);
            return geometry == "0,0 1280x1024 viewable";
        })) << geometry;

        EXPECT_TRUE(Toolkit::MessageSwitchFullscreen(false).sendTo(plugin));
        ASSERT_TRUE(km_test::RunLoopUntil([&] { return CanvasAllocation(canvas) == "0,30 320x170"; }))
            << CanvasAllocation(canvas);
        toolkit_test::Settle(100);
        EXPECT_EQ(CanvasAllocation(canvas), "0,30 320x170");
    }
}

// Where the open message window stands: shown on the screen and placed whole inside
// the plug-in area ("" then), or what is wrong.
std::string ShownInTheArea(V2ORLayoutWindow* window)
{
    if (!window || !window->IsOpen())
        return "no open window";
    GtkWidget* widget = *window;
    if (!widget || !gtk_widget_get_mapped(widget) || !widget->window || !gdk_window_is_viewable(widget->window))
        return "not on the screen";
    GtkWidget* area = window->getParentWindow();
    if (!area)
        return "no parent";
    GtkAllocation bounds;
    gtk_widget_get_allocation(area, &bounds);
    const GtkAllocation& own = widget->allocation;
    if (own.x < bounds.x || own.y < bounds.y || own.x + own.width > bounds.x + bounds.width ||
        own.y + own.height > bounds.y + bounds.height || own.width < 2 || own.height < 2)
        return "at " + std::to_string(own.x) + "," + std::to_string(own.y) + " " + std::to_string(own.width) + "x" +
               std::to_string(own.height) + " outside the area " + std::to_string(bounds.width) + "x" +
               std::to_string(bounds.height);
    return "";
}

// A host's box open while the plug-in goes into full screen and back (the toolbar's way): it shows as a popup meanwhile, then in the plug-in area again, where it stays and
// takes the user's answer.
TEST_F(ControllerFullScreen, ABoxOpenAcrossFullScreenComesBackIntoTheArea)
{
    realToolbar = true;
    ASSERT_NO_FATAL_FAILURE(Start({"MSGBOX id=3 text=Hello buttons=1:OK"}));
    V2ORNotificationHandler* handler = plugin->GetNotificationHandler();
    ASSERT_NE(handler, nullptr);
    auto* toolbar = static_cast<plugin_test::ExposedToolbarHandler*>(plugin->GetToolbarHandler());
    CKMCCanvasWnd& canvas = plugin->GetCanvas();
    plugin->OnShow(false);
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return ShownInTheArea(handler->MessageWindow()).empty(); }))
        << ShownInTheArea(handler->MessageWindow());

    EXPECT_TRUE(Toolkit::MessageSwitchFullscreen(true).sendTo(plugin));
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return CanvasAllocation(canvas) == "0,0 1280x1024"; }))
        << CanvasAllocation(canvas);
    ASSERT_NE(dynamic_cast<V2ORInteractiveMessageWindowPopup*>(handler->MessageWindow()), nullptr);

    EXPECT_TRUE(Toolkit::MessageSwitchFullscreen(false).sendTo(plugin));
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return CanvasAllocation(canvas) == "0,30 320x170"; }))
        << CanvasAllocation(canvas);
    ASSERT_EQ(dynamic_cast<V2ORInteractiveMessageWindowPopup*>(handler->MessageWindow()), nullptr);
    EXPECT_TRUE(km_test::RunLoopUntil([&] { return ShownInTheArea(handler->MessageWindow()).empty(); }))
        << ShownInTheArea(handler->MessageWindow());
    // It stays: what the way back lays out later hides it no more.
    toolkit_test::Settle(300);
    EXPECT_EQ(ShownInTheArea(handler->MessageWindow()), "");
    ASSERT_FALSE(toolbar->IsInFullscreenMode());

    ASSERT_NO_FATAL_FAILURE(ClickOn(handler->MessageWindow(), 122));
    EXPECT_EQ(WaitForHost("MSGBOXANSWER"), "1 3 1") << "the box answered";
}

}  // namespace
