// Child and popup windows with their GTK halves on the suite's X server: where they lie
// and how big their back buffers are, a child that waits for room in its parent, the
// slide, the parent's moves, real clicks and the Return key, the one-shot timer, an X
// window destroyed by another client, deleteAfter from a click, and a context deleted
// with its windows open.
#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/gui_loop.h"
#include "test_windows.h"
#include "widgets/gtk/v2or_layout_child_window_private.h"
#include "widgets/gtk/v2or_layout_popup_window_private.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_layout_child_window.h"
#include "widgets/v2or_layout_popup_window.h"
#include "window_test_support.h"

namespace {

using km_test::RunLoopFor;
using km_test::RunLoopUntil;
using toolkit_test::Settle;
using toolkit_test::Xdotool;
using widgets_test::AddTo;
using widgets_test::Journal;
using widgets_test::RecordingTarget;
using widgets_test::TestElement;
using Placement = V2ORLayoutWindow::PlacementProperties;
using Lines = std::vector<std::string>;

// Type, size and the offsets of types 0.
Placement At(int type, int width, int height, int x, int y)
{
    return Placement({type, width, height, 0, 0, 0, 0, x, y});
}

using toolkit_test::PointAt;

// The window's position on the screen and its size.
GdkRectangle ScreenBox(GdkWindow* window)
{
    GdkRectangle box = {0, 0, 0, 0};
    gdk_window_get_origin(window, &box.x, &box.y);
    gdk_drawable_get_size(window, &box.width, &box.height);
    return box;
}

// A shown top-level window holding a 600 x 400 GtkFixed with its own X window, as the
// plug-in's main window hands out, under which the context creates its windows.
class GtkWindowsTest : public testing::Test {
protected:
    GtkWindowsTest() : m_host(gtk_window_new(GTK_WINDOW_TOPLEVEL)), m_fixed(gtk_fixed_new())
    {
        gtk_widget_set_has_window(m_fixed, TRUE);
        gtk_widget_set_size_request(m_fixed, 600, 400);
        gtk_container_add(GTK_CONTAINER(m_host), m_fixed);
        gtk_widget_show_all(m_host);
        RunLoopUntil([&] { return m_fixed->window && gdk_window_is_viewable(m_fixed->window); });
        Settle();
        m_data->SetHwndParent(m_fixed);
    }
    ~GtkWindowsTest() override
    {
        delete m_data;
        gtk_widget_destroy(m_host);
        Settle(20);
    }

    V2ORLayoutChildWindow* child(Placement placement)
    {
        auto* window = new V2ORLayoutChildWindow(m_data, placement, V2ORLayoutElement::LeftToRight, 0, 0, 0, 0, 21,
                                                 false, new V2ORLayoutChildWindowPrivate, 0);
        window->SetExternalMessageTarget(&m_target);
        return window;
    }
    V2ORLayoutPopupWindow* popup(Placement placement, unsigned id = 22)
    {
        return new V2ORLayoutPopupWindow(m_data, placement, V2ORLayoutElement::LeftToRight, 0, 0, 0, 0, 0,
                                         static_cast<int>(id), &m_target, true, false,
                                         new V2ORLayoutPopupWindowPrivate);
    }
    static void backBuffer(V2ORLayoutWindow* window, int& width, int& height)
    {
        window->getWindowImpl()->getBackBufferSize(width, height);
    }
    // Opens the popup and waits until its window is on the screen.
    static bool openPopup(V2ORLayoutPopupWindow* window)
    {
        window->Open(false);
        auto* half = static_cast<V2ORLayoutPopupWindowPrivate*>(window->getWindowImpl());
        return RunLoopUntil([&] {
            GtkWidget* top = half->getTopWindow();
            return top && top->window && gdk_window_is_viewable(top->window) && window->m_nAnimTicks == 0;
        });
    }
    std::string hostXid() const { return std::to_string(GDK_WINDOW_XID(m_host->window)); }

    Journal m_journal;
    RecordingTarget m_target;
    GtkWidget* m_host;
    GtkWidget* m_fixed;
    V2ORInstanceGlobalData* m_data = new V2ORInstanceGlobalData;
};

TEST_F(GtkWindowsTest, ChildLiesInTheContainerAndPopupIsATopLevelAboveIt)
{
    V2ORLayoutChildWindow* inner = child(At(0, 200, 100, 20, 30));
    inner->AddElement(new TestElement(m_journal, "leaf", V2ORLayoutElement::Leaf, 50, 100));
    inner->Redraw(true);
    GtkWidget* area = *inner;
    ASSERT_TRUE(RunLoopUntil([&] { return area->window && gdk_window_is_viewable(area->window); }));
    Settle();
    EXPECT_EQ(gtk_widget_get_parent(area), m_fixed);
    GdkRectangle fixedBox = ScreenBox(m_fixed->window), box = ScreenBox(area->window);
    EXPECT_EQ(box.x - fixedBox.x, 20);
    EXPECT_EQ(box.y - fixedBox.y, 30);
    EXPECT_EQ(box.width, 200);
    EXPECT_EQ(box.height, 100);
    int width = 0, height = 0;
    backBuffer(inner, width, height);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 100);
    EXPECT_FALSE(m_journal.with("leaf draw").empty());

    V2ORLayoutPopupWindow* above = popup(At(0, 120, 40, 50, 60));
    ASSERT_TRUE(openPopup(above));
    Settle();
    GtkWidget* top = static_cast<V2ORLayoutPopupWindowPrivate*>(above->getWindowImpl())->getTopWindow();
    EXPECT_EQ(gdk_window_get_toplevel(top->window), top->window);
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(top)), GTK_WINDOW(m_host));
    box = ScreenBox(top->window);
    EXPECT_EQ(box.x - fixedBox.x, 50);
    EXPECT_EQ(box.y - fixedBox.y, 60);
    EXPECT_EQ(box.width, 120);
    EXPECT_EQ(box.height, 40);
    backBuffer(above, width, height);
    EXPECT_EQ(width, 120);
    EXPECT_EQ(height, 40);

    // A window of no size starts with a 1 x 1 back buffer.
    V2ORLayoutChildWindow* empty = child(At(0, 0, 0, 0, 0));
    backBuffer(empty, width, height);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 1);
    empty = child(At(0, 0, 50, 0, 0));
    backBuffer(empty, width, height);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 50);
}

// A container taken out of its window and put back (as the plug-in area on the way back
// from full screen) has no room until GTK lays it out again: a child window drawn then
// hides, and comes back at its place with that layout; one closed meanwhile stays hidden.
TEST_F(GtkWindowsTest, AChildHiddenForWantOfRoomComesBackWithTheParentsLayout)
{
    const auto putBack = [&] {
        g_object_ref(m_fixed);
        gtk_container_remove(GTK_CONTAINER(m_host), m_fixed);
        gtk_container_add(GTK_CONTAINER(m_host), m_fixed);
        g_object_unref(m_fixed);
    };
    V2ORLayoutChildWindow* window = child(At(0, 200, 100, 20, 30));
    GtkWidget* area = *window;
    const auto viewable = [&] {
        return gtk_widget_get_visible(area) && area->window && gdk_window_is_viewable(area->window);
    };
    putBack();
    window->Redraw(true);
    EXPECT_FALSE(gtk_widget_get_visible(area)) << "no room yet";
    ASSERT_TRUE(RunLoopUntil(viewable));
    Settle();
    const GdkRectangle fixedBox = ScreenBox(m_fixed->window), box = ScreenBox(area->window);
    EXPECT_EQ(box.x - fixedBox.x, 20);
    EXPECT_EQ(box.y - fixedBox.y, 30);
    EXPECT_EQ(box.width, 200);
    EXPECT_EQ(box.height, 100);

    putBack();
    window->Redraw(true);
    window->Close();
    RunLoopFor(100);
    EXPECT_FALSE(gtk_widget_get_visible(area));
    // Deleted while it waits: the parent's next layout finds no one.
    window->Open(false);
    putBack();
    window->Redraw(true);
    delete window;
    RunLoopFor(100);
}

// A child as wide as its container follows the container's layout, nobody redrawing it: one
// placed while the container, just put back, had no area yet (the windowed toolbar on the
// way back from full screen) takes the container's width once GTK lays it out, and a
// resized container gives it the new width.
TEST_F(GtkWindowsTest, AChildAsWideAsItsParentFollowsTheParentsLayout)
{
    V2ORLayoutChildWindow* window = child(Placement({3, 0, 30}));
    GtkWidget* area = *window;
    const auto widthIs = [&](int width) {
        return RunLoopUntil([&] { return area->window && ScreenBox(area->window).width == width; });
    };
    g_object_ref(m_fixed);
    gtk_container_remove(GTK_CONTAINER(m_host), m_fixed);
    gtk_container_add(GTK_CONTAINER(m_host), m_fixed);
    g_object_unref(m_fixed);
    window->Redraw(true);
    EXPECT_EQ(window->m_nActualWidth, 1) << "placed in the area it had then";
    EXPECT_TRUE(widthIs(600)) << ScreenBox(area->window).width;

    gtk_widget_set_size_request(m_fixed, 720, 450);
    EXPECT_TRUE(widthIs(720)) << ScreenBox(area->window).width;
    EXPECT_EQ(window->m_nActualWidth, 720);
    delete window;
}

TEST_F(GtkWindowsTest, SlideCutsTheWindowAndItsBackBufferFromTheBottom)
{
    V2ORLayoutPopupWindow* window = popup(At(0, 200, 100, 10, 10));
    window->m_eAnimation = V2ORLayoutPopupWindow::Slide;
    window->m_nTimeoutMs = 0;  // no time-out
    ASSERT_TRUE(openPopup(window));
    window->StartSlideUpAnimation(0.25, 1);
    auto* half = static_cast<V2ORLayoutPopupWindowPrivate*>(window->getWindowImpl());
    GtkWidget* top = half->getTopWindow();
    ASSERT_TRUE(RunLoopUntil([&] { return ScreenBox(top->window).height == 75; }));
    int width = 0, height = 0;
    backBuffer(window, width, height);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 75);

    window->StartSlideUpAnimation(1.0, 1);
    ASSERT_TRUE(RunLoopUntil([&] { return !gtk_widget_get_visible(top); }));
    EXPECT_FALSE(window->IsVisible());
}

// A popup as wide as its parent follows GTK's layout of the parent: nobody redraws it.
TEST_F(GtkWindowsTest, APopupAsWideAsItsParentFollowsTheParentsNewSize)
{
    V2ORLayoutPopupWindow* window = popup(Placement({3, 200, 30}));
    window->m_nTimeoutMs = 0;  // no time-out
    ASSERT_TRUE(openPopup(window));
    GtkWidget* top = static_cast<V2ORLayoutPopupWindowPrivate*>(window->getWindowImpl())->getTopWindow();
    EXPECT_TRUE(RunLoopUntil([&] { return ScreenBox(top->window).width == 600; })) << ScreenBox(top->window).width;

    gtk_widget_set_size_request(m_fixed, 720, 450);
    EXPECT_TRUE(RunLoopUntil([&] { return ScreenBox(top->window).width == 720; })) << ScreenBox(top->window).width;
    EXPECT_EQ(window->m_nActualWidth, 720);
    delete window;
}

// Shown and at rest, a popup has no timer; the move of its parent's top-level window (the
// X server's configure event) gives it the tick that reports the move, then it rests again.
TEST_F(GtkWindowsTest, MovingTheParentsWindowReportsOnTheNextTick)
{
    V2ORLayoutPopupWindow* window = popup(At(0, 100, 30, 0, 0));
    window->m_nTimeoutMs = 0;  // no time-out
    ASSERT_TRUE(openPopup(window));
    ASSERT_TRUE(RunLoopUntil([&] { return !window->IsConstantTimerRunning(); }));
    m_target.take();
    ASSERT_EQ(Xdotool({"windowmove", "--sync", hostXid(), "140", "90"}), 0);
    EXPECT_TRUE(RunLoopUntil([&] {
        for (const std::string& event : m_target.events)
            if (event == "22 25 0 0")
                return true;
        return false;
    }));
    EXPECT_TRUE(RunLoopUntil([&] { return !window->IsConstantTimerRunning(); }));
}

TEST_F(GtkWindowsTest, RealClicksAndReturnKey)
{
    V2ORLayoutChildWindow* window = child(At(0, 200, 100, 20, 30));
    TestElement* leaf = AddTo(window, new TestElement(m_journal, "leaf", V2ORLayoutElement::Leaf, 80, 100));
    window->Redraw(true);
    GtkWidget* area = *window;
    ASSERT_TRUE(RunLoopUntil([&] { return area->window && gdk_window_is_viewable(area->window); }));
    Settle();
    const GdkRectangle box = ScreenBox(area->window);
    ASSERT_TRUE(PointAt(box.x + 40, box.y + 50));
    Settle();
    m_journal.clear();
    ASSERT_EQ(Xdotool({"click", "--repeat", "2", "--delay", "100", "1"}), 0);
    Settle(200);
    Lines presses;
    for (const std::string& line : m_journal.lines)
        if (line.rfind("leaf down", 0) == 0 || line.rfind("leaf up", 0) == 0 || line.rfind("leaf double", 0) == 0)
            presses.push_back(line);
    EXPECT_EQ(presses, (Lines{"leaf down 1 40 50", "leaf up 1 40 50", "leaf down 1 40 50", "leaf double 1 40 50",
                              "leaf up 1 40 50"}));

    ASSERT_EQ(Xdotool({"windowfocus", "--sync", hostXid()}), 0);
    window->SetFocus();
    Settle();
    m_target.take();
    ASSERT_EQ(Xdotool({"key", "Return"}), 0);
    Settle(200);
    int enters = 0;
    for (const std::string& event : m_target.take())
        enters += event == "21 26 0 0";
    EXPECT_EQ(enters, 1);
    (void)leaf;
}

TEST_F(GtkWindowsTest, OneShotTimerFiresOnceAndNeverAfterItsWindowWent)
{
    V2ORLayoutChildWindow* window = child(At(0, 50, 50, 0, 0));
    window->StartTimer(30);
    ASSERT_TRUE(RunLoopUntil([&] { return !m_target.events.empty(); }));
    RunLoopFor(100);
    EXPECT_EQ(m_target.take(), Lines{"21 24 0 0"});

    window->StartTimer(30);
    delete window;
    RunLoopFor(150);
    EXPECT_EQ(m_target.take(), Lines{});
}

TEST_F(GtkWindowsTest, PopupWhoseXWindowAnotherClientDestroysIsLeftForItsOwner)
{
    V2ORLayoutPopupWindow* window = popup(At(0, 100, 30, 0, 0));
    ASSERT_TRUE(openPopup(window));
    auto* half = static_cast<V2ORLayoutPopupWindowPrivate*>(window->getWindowImpl());
    const std::string xid = std::to_string(GDK_WINDOW_XID(half->getTopWindow()->window));
    const std::string script = "import sys\nfrom Xlib import display\nd = display.Display()\n"
                               "d.create_resource_object('window', int(sys.argv[1])).destroy()\nd.sync()\n";
    ASSERT_EQ(toolkit_test::RunProgram({KM_PYTHON, "-c", script, xid}), 0);
    ASSERT_TRUE(RunLoopUntil([&] { return half->getTopWindow() == nullptr; }));
    EXPECT_EQ(half->getWindow(), nullptr);
    EXPECT_FALSE(half->hasGdkWindow());
    RunLoopFor(100);  // ticks and redraws of a window without widget
    window->Redraw(true);
    window->Close();
    delete window;
}

TEST_F(GtkWindowsTest, DeleteAfterFromAClickDeletesTheWindowLater)
{
    V2ORLayoutChildWindow* window = child(At(0, 200, 100, 20, 30));
    TestElement* leaf = AddTo(window, new TestElement(m_journal, "leaf", V2ORLayoutElement::Leaf, 80, 100));
    leaf->then = [window](const std::string& what) {
        if (what == "down")
            window->deleteAfter();
    };
    window->Redraw(true);
    GtkWidget* area = *window;
    ASSERT_TRUE(RunLoopUntil([&] { return area->window && gdk_window_is_viewable(area->window); }));
    Settle();
    const GdkRectangle box = ScreenBox(area->window);
    const auto alive = window->aliveToken();
    ASSERT_TRUE(PointAt(box.x + 40, box.y + 50));
    ASSERT_EQ(Xdotool({"click", "1"}), 0);
    EXPECT_TRUE(RunLoopUntil([&] { return alive.expired(); }));
    EXPECT_TRUE(m_data->GetChildWindowList().empty());
}

TEST_F(GtkWindowsTest, ContextSearchesPopupsAndChildrenInTurnAndDeletesThemOpen)
{
    V2ORLayoutPopupWindow* a = popup(At(0, 100, 30, 0, 0), 31);
    V2ORLayoutPopupWindow* b = popup(At(0, 100, 30, 0, 50), 32);
    V2ORLayoutChildWindow* c = child(At(0, 100, 30, 0, 100));
    TestElement* a5 = AddTo(a, new TestElement(m_journal, "a5", V2ORLayoutElement::Leaf, 10, 10, 0, 0, 0, 0, 5));
    TestElement* c5 = AddTo(c, new TestElement(m_journal, "c5", V2ORLayoutElement::Leaf, 10, 10, 0, 0, 0, 0, 5));
    TestElement* c6 = AddTo(c, new TestElement(m_journal, "c6", V2ORLayoutElement::Leaf, 10, 10, 0, 0, 0, 0, 6));
    AddTo(b, new TestElement(m_journal, "b6", V2ORLayoutElement::Leaf, 10, 10, 0, 0, 0, 0, 6));
    TestElement* b7 = AddTo(b, new TestElement(m_journal, "b7", V2ORLayoutElement::Leaf, 10, 10, 0, 0, 0, 0, 7));
    EXPECT_EQ(m_data->GetElementControlByID(5, 0), a5);
    EXPECT_EQ(m_data->GetElementControlByID(6, 0), c6);  // A, then C, then B
    EXPECT_EQ(m_data->GetElementControlByID(7, 0), b7);
    EXPECT_EQ(m_data->GetElementControlByID(32, 0), b);
    EXPECT_EQ(m_data->GetElementControlByID(21, 0), c);
    EXPECT_EQ(m_data->GetElementControlByID(99, 0), nullptr);
    (void)c5;
    const auto shownTopLevels = [] {
        GList* toplevels = gtk_window_list_toplevels();
        int shown = 0;
        for (GList* item = toplevels; item; item = item->next)
            shown += gtk_widget_get_visible(GTK_WIDGET(item->data));
        g_list_free(toplevels);
        return shown;
    };
    const int before = shownTopLevels();
    ASSERT_TRUE(openPopup(a));
    ASSERT_TRUE(openPopup(b));
    c->Redraw(true);
    Settle();
    EXPECT_EQ(shownTopLevels(), before + 2);
    const auto aliveA = a->aliveToken(), aliveB = b->aliveToken(), aliveC = c->aliveToken();
    delete m_data;
    m_data = nullptr;
    EXPECT_TRUE(aliveA.expired() && aliveB.expired() && aliveC.expired());
    Settle();
    EXPECT_EQ(shownTopLevels(), before);
    EXPECT_EQ(gtk_container_get_children(GTK_CONTAINER(m_fixed)), nullptr);
}

}  // namespace
