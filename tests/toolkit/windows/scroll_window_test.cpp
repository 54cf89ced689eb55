// Scroll windows: the widget tree and adjustments after create, the unsigned scroll
// arithmetic and its notifications, the Win32-style bar switch, geometry refusals, the
// keyboard grab that follows the pointer (checked against a second X client), grab-scroll
// panning with real pointer input, zoom commands and input-method commits.
#include <gtest/gtest.h>

#include <gdk/gdkx.h>

#include <functional>
#include <string>
#include <vector>

#include "toolkit/windows/event_translator.h"
#include "toolkit/gtk/main_window_private.h"
#include "toolkit/gtk/scroll_window_private.h"
#include "toolkit/windows/scroll_window.h"
#include "../window_test_support.h"

namespace {

using toolkit_test::MainWindowHost;
using toolkit_test::RecordingWindowListener;
using toolkit_test::RunLoopUntil;
using toolkit_test::Settle;
using toolkit_test::Xdotool;
using Toolkit::ScrollWindowPrivate;

struct Adjustment {
    double value, lower, upper, step, page, pageSize;
    bool operator==(const Adjustment&) const = default;
};

Adjustment Read(GtkAdjustment* adjustment)
{
    return {gtk_adjustment_get_value(adjustment),          gtk_adjustment_get_lower(adjustment),
            gtk_adjustment_get_upper(adjustment),          gtk_adjustment_get_step_increment(adjustment),
            gtk_adjustment_get_page_increment(adjustment), gtk_adjustment_get_page_size(adjustment)};
}

// A scroll window at the main window's origin with a recording listener.
struct HostedScrollWindow {
    HostedScrollWindow(int width, int height) : host(width + 20, height + 20), window(new ScrollWindowPrivate(nullptr))
    {
        host.mainWindow.addWindow(&window);
        window.registerListener(&listener, false);
    }
    ~HostedScrollWindow() { window.destroy(); }
    ScrollWindowPrivate* gtk() { return window.getScrollWindow(); }
    bool create(int width, int height)
    {
        const bool created = window.create(0, 0, width, height);
        Settle(150);
        listener.events.clear();
        return created;
    }

    MainWindowHost host;
    Toolkit::ScrollWindow window;
    RecordingWindowListener listener;
};

int Attached(GtkWidget* table, GtkWidget* child, const char* property)
{
    guint value = 99;
    gtk_container_child_get(GTK_CONTAINER(table), child, property, &value, nullptr);
    return static_cast<int>(value);
}

TEST(ScrollWindow, WidgetTreeAdjustmentsBarSwitchAndGeometry)
{
    {
        HostedScrollWindow hosted(800, 600);
        ASSERT_TRUE(hosted.create(800, 600));
        ScrollWindowPrivate* gtk = hosted.gtk();
        GtkWidget* table = gtk->getTable();
        ASSERT_TRUE(GTK_IS_TABLE(table));
        EXPECT_EQ(gtk_widget_get_parent(table), hosted.host.mainWindow.get()->getContainer());
        GtkWidget* layout = hosted.window.get();
        ASSERT_TRUE(GTK_IS_LAYOUT(layout));
        EXPECT_EQ(gtk_widget_get_parent(layout), table);
        EXPECT_EQ(Attached(table, layout, "left-attach"), 0);
        EXPECT_EQ(Attached(table, layout, "top-attach"), 0);
        EXPECT_EQ(Attached(table, gtk->getHScrollbar(), "top-attach"), 1);
        EXPECT_EQ(Attached(table, gtk->getHScrollbar(), "left-attach"), 0);
        EXPECT_EQ(Attached(table, gtk->getVScrollbar(), "left-attach"), 1);
        EXPECT_EQ(Attached(table, gtk->getVScrollbar(), "top-attach"), 0);

        EXPECT_EQ(Read(gtk->getHAdjustment()), (Adjustment{0, 0, 800, 10, 100, 800}));
        EXPECT_EQ(Read(gtk->getVAdjustment()), (Adjustment{0, 0, 600, 10, 100, 600}));
        EXPECT_FALSE(gtk_widget_get_visible(gtk->getHScrollbar()));
        EXPECT_FALSE(gtk_widget_get_visible(gtk->getVScrollbar()));
        EXPECT_EQ(hosted.window.getVScrollbarWidth(), 22);
        EXPECT_EQ(hosted.window.getHScrollbarHeight(), 22);
        EXPECT_TRUE(gtk_widget_is_focus(layout));
        EXPECT_TRUE(GTK_IS_IM_MULTICONTEXT(gtk->getIMContext()));
        EXPECT_EQ(ScrollWindowPrivate::kScrollEventMask, 0x7F14);
        EXPECT_EQ(gdk_window_get_events(gtk_layout_get_bin_window(GTK_LAYOUT(layout))) & 0x7F14, 0x7F14);
        Toolkit::Rect rect;
        hosted.window.getRect(&rect);
        EXPECT_EQ(rect, (Toolkit::Rect{0, 0, 800, 600}));

        // The progress lines, in order.
        const std::string log = hosted.host.home.logText();
        size_t at = 0;
        for (const char* line : {"(0 0 800 600)\n", "locked\n", "scrollarea done\n", "container done\n",
                                 "scrollbars done\n", "signals done\n", "gc done\n", "all done\n"}) {
            const size_t found = log.find(line, at);
            EXPECT_NE(found, std::string::npos) << line;
            at = found == std::string::npos ? at : found;
        }

        // A shown bar, once allocated, reports its own size.
        hosted.window.ShowScrollBar(1, true);
        ASSERT_TRUE(RunLoopUntil([&] { return gtk->getVScrollbar()->allocation.width > 1; }));
        EXPECT_EQ(hosted.window.getVScrollbarWidth(), gtk->getVScrollbar()->allocation.width);
        EXPECT_NE(hosted.window.getVScrollbarWidth(), 22);
    }
    // The bar switch, and geometry refused before create and for empty sizes.
    {
        HostedScrollWindow hosted(300, 200);
        Toolkit::ScrollWindow& window = hosted.window;
        EXPECT_FALSE(window.move(0, 0, 10, 10));
        EXPECT_FALSE(window.resize(10, 10));
        EXPECT_FALSE(window.show());
        EXPECT_EQ(window.getVScrollbarWidth(), 0);
        ASSERT_TRUE(hosted.create(300, 200));
        ScrollWindowPrivate* gtk = hosted.gtk();

        EXPECT_TRUE(window.ShowScrollBar(2, true));
        EXPECT_FALSE(gtk_widget_get_visible(gtk->getHScrollbar()));
        EXPECT_FALSE(gtk_widget_get_visible(gtk->getVScrollbar()));
        EXPECT_TRUE(window.ShowScrollBar(0, true));
        EXPECT_TRUE(gtk_widget_get_visible(gtk->getHScrollbar()));
        EXPECT_TRUE(window.ShowScrollBar(1, true));
        EXPECT_TRUE(window.ShowScrollBar(1, false));
        EXPECT_FALSE(gtk_widget_get_visible(gtk->getVScrollbar()));

        EXPECT_FALSE(window.move(10, 10, 0, 300));
        EXPECT_TRUE(hosted.host.home.logContains("ignoring\n"));
        EXPECT_TRUE(window.move(10, 10, 250, 150));
        Toolkit::Rect rect;
        window.getRect(&rect);
        EXPECT_EQ(rect, (Toolkit::Rect{0, 0, 250, 150}));
        EXPECT_TRUE(window.create(0, 0, 200, 100));  // created: moves
        window.getRect(&rect);
        EXPECT_EQ(rect, (Toolkit::Rect{0, 0, 200, 100}));
        EXPECT_TRUE(window.hide());
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(window.show());
        EXPECT_TRUE(window.isVisible());

        EXPECT_TRUE(window.destroy());
        EXPECT_FALSE(window.isCreated());
        EXPECT_EQ(gtk->getTable(), nullptr);
        EXPECT_EQ(gtk->getVScrollbarPosition(), 0);
        ASSERT_TRUE(window.create(0, 0, 120, 90));  // again
        EXPECT_EQ(Read(gtk->getHAdjustment()), (Adjustment{0, 0, 120, 10, 100, 120}));
    }
}

TEST(ScrollWindow, ScrollArithmeticAndNotifications)
{
    HostedScrollWindow hosted(400, 300);
    ASSERT_TRUE(hosted.create(400, 300));
    Toolkit::ScrollWindow& window = hosted.window;
    ScrollWindowPrivate* gtk = hosted.gtk();
    RecordingWindowListener& listener = hosted.listener;

    window.setVScrollbarPageSize(600);
    EXPECT_EQ(Read(gtk->getVAdjustment()).page, 600);
    EXPECT_EQ(Read(gtk->getVAdjustment()).step, 30);
    EXPECT_EQ(window.getVScrollbarPageSize(), 600);
    window.setHScrollbarPageSize(19);
    EXPECT_EQ(Read(gtk->getHAdjustment()).step, 0);

    struct PositionCase {
        unsigned int size, page, position;
        int expected;
    };
    const PositionCase positions[] = {
        {1000, 600, 500, 400},
        {1000, 600, 300, 300},
        {500, 600, 50, 50},    // page larger than the size: passes unchanged
        {500, 600, 700, 500},  // and GTK keeps it within the size
        {1000, 0, 1500, 1000},
    };
    for (const PositionCase& c : positions) {
        for (const bool vertical : {true, false}) {
            if (vertical) {
                window.setVScrollbarSize(c.size);
                window.setVScrollbarPageSize(c.page);
                window.setVScrollbarPosition(c.position);
                EXPECT_EQ(gtk->getVScrollbarPosition(), c.expected) << c.size << " " << c.page << " " << c.position;
                EXPECT_EQ(gtk->getVScrollbarSize(), static_cast<int>(c.size));
            } else {
                window.setHScrollbarSize(c.size);
                window.setHScrollbarPageSize(c.page);
                window.setHScrollbarPosition(c.position);
                EXPECT_EQ(gtk->getHScrollbarPosition(), c.expected) << c.size << " " << c.page << " " << c.position;
            }
        }
    }

    // Steps with size 1000, page 600 and step 30: a moving step notifies twice.
    struct StepCase {
        void (ScrollWindowPrivate::*step)();
        int from;
        int to;
        std::vector<std::string> heard;
    };
    const StepCase steps[] = {
        {&ScrollWindowPrivate::scrollDown, 390, 400, {"vscroll(400)", "vscroll(400)"}},
        {&ScrollWindowPrivate::scrollUp, 20, 0, {"vscroll(0)", "vscroll(0)"}},
        {&ScrollWindowPrivate::scrollUp, 0, 0, {"vscroll(0)"}},
        {&ScrollWindowPrivate::scrollDown, 100, 130, {"vscroll(130)", "vscroll(130)"}},
        {&ScrollWindowPrivate::scrollRight, 390, 400, {"hscroll(400)", "hscroll(400)"}},
        {&ScrollWindowPrivate::scrollLeft, 0, 0, {"hscroll(0)"}},
    };
    window.setVScrollbarSize(1000);
    window.setVScrollbarPageSize(600);
    window.setHScrollbarSize(1000);
    window.setHScrollbarPageSize(600);
    for (const StepCase& c : steps) {
        window.setVScrollbarPosition(c.from);
        window.setHScrollbarPosition(c.from);
        listener.events.clear();
        (gtk->*c.step)();
        EXPECT_EQ(listener.events, c.heard) << c.from;
        const bool horizontal = c.heard[0][0] == 'h';
        EXPECT_EQ(horizontal ? gtk->getHScrollbarPosition() : gtk->getVScrollbarPosition(), c.to);
    }

    // A page of 19 gives a step of 0: the steps stay where they are.
    window.setHScrollbarPageSize(19);
    window.setHScrollbarPosition(50);
    gtk->scrollRight();
    gtk->scrollLeft();
    EXPECT_EQ(gtk->getHScrollbarPosition(), 50);

    listener.events.clear();
    gtk->_zoomIn();
    gtk->_zoomOut();
    EXPECT_EQ(listener.events, (std::vector<std::string>{"zoomIn", "zoomOut"}));
}

TEST(ScrollWindow, EveryKeyGoesToTheListenersAndCommitsArePressedAndReleased)
{
    for (unsigned int keysym : {0x61u, 0x2Bu, 0x2Du, 0xFF52u, 0xFFABu, 0xFFADu, 0x1008FF12u})
        EXPECT_EQ(Toolkit::EventTranslator::getInstance()->translateKeyEvent(keysym), 0u) << keysym;

    HostedScrollWindow hosted(300, 200);
    ASSERT_TRUE(hosted.create(300, 200));
    GtkIMContext* context = hosted.gtk()->getIMContext();
    struct Case {
        const char* text;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"Ab", {"keyDown(0xA0)", "keyDown(0x41)", "keyUp(0x41)", "keyUp(0xA0)"}},
        {"b", {"keyDown(0x42)", "keyUp(0x42)"}},
        {"1", {"keyDown(0x31)", "keyUp(0x31)"}},
        {"\xff\xfe", {}},  // not UTF-8
        {"", {}},
    };
    for (const Case& c : cases) {
        hosted.listener.events.clear();
        g_signal_emit_by_name(context, "commit", c.text);
        EXPECT_EQ(hosted.listener.input(), c.heard) << c.text;
    }

    // A key press and release through the handler (the translator answers 0).
    GdkEventKey key = {};
    key.type = GDK_KEY_PRESS;
    key.keyval = 0xFF52;  // Up
    hosted.listener.events.clear();
    EXPECT_TRUE(ScrollWindowPrivate::keyCallback(hosted.window.get(), &key, hosted.gtk()));
    key.type = GDK_KEY_RELEASE;
    EXPECT_TRUE(ScrollWindowPrivate::keyCallback(hosted.window.get(), &key, hosted.gtk()));
    EXPECT_EQ(hosted.listener.input(), (std::vector<std::string>{"keyDown(0x26)", "keyUp(0x26)"}));
    EXPECT_FALSE(ScrollWindowPrivate::keyCallback(hosted.window.get(), &key, nullptr));
    EXPECT_TRUE(hosted.host.home.logContains("WARNING: called without window\n"));
}

// A window of a second X client (its own display connection) that records its keys.
class SecondClient {
public:
    SecondClient()
    {
        m_display = gdk_display_open(gdk_display_get_name(gdk_display_get_default()));
        m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_screen(GTK_WINDOW(m_window), gdk_display_get_default_screen(m_display));
        gtk_window_move(GTK_WINDOW(m_window), 600, 500);
        gtk_widget_set_size_request(m_window, 100, 100);
        g_signal_connect(m_window, "key-press-event", G_CALLBACK(&SecondClient::keyPress), this);
        gtk_widget_show(m_window);
    }
    ~SecondClient()
    {
        gtk_widget_destroy(m_window);
        gdk_display_close(m_display);
    }

    GdkDisplay* display() const { return m_display; }
    void focus() { gdk_window_focus(gtk_widget_get_window(m_window), GDK_CURRENT_TIME); }
    // Whether this client could grab the keyboard now (it lets go at once).
    bool canGrabKeyboard()
    {
        const GdkGrabStatus status = gdk_keyboard_grab(gtk_widget_get_window(m_window), FALSE, GDK_CURRENT_TIME);
        if (status == GDK_GRAB_SUCCESS)
            gdk_display_keyboard_ungrab(m_display, GDK_CURRENT_TIME);
        gdk_display_sync(m_display);
        return status == GDK_GRAB_SUCCESS;
    }

    std::string keys;

private:
    static gboolean keyPress(GtkWidget*, GdkEventKey* event, gpointer data)
    {
        static_cast<SecondClient*>(data)->keys += static_cast<char>(gdk_keyval_to_unicode(event->keyval));
        return TRUE;
    }

    GdkDisplay* m_display;
    GtkWidget* m_window;
};

// The layout losing the focus, as when the embedder gives it to another widget.
void SendFocusOut(GtkWidget* layout)
{
    GdkEvent* focusOut = gdk_event_new(GDK_FOCUS_CHANGE);
    focusOut->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(layout)));
    focusOut->focus_change.in = FALSE;
    gtk_widget_send_focus_change(layout, focusOut);
    gdk_event_free(focusOut);
}

TEST(ScrollWindow, PointerInsideGrabsTheKeyboardFromOtherClients)
{
    HostedScrollWindow hosted(300, 200);
    ASSERT_TRUE(hosted.create(300, 200));
    // Disabled for a while (as a canvas is until its session is ready), the layout lost
    // the focus that carries the grabbed keys to it: entering it takes that back too.
    hosted.window.EnableWindow(false);
    hosted.window.EnableWindow(true);
    SecondClient other;
    Settle(200);
    ASSERT_EQ(Xdotool({"mousemove", "650", "550"}), 0);
    other.focus();
    Settle(200);
    ASSERT_EQ(Xdotool({"key", "a"}), 0);
    ASSERT_TRUE(RunLoopUntil([&] { return other.keys == "a"; }));

    hosted.listener.events.clear();
    ASSERT_EQ(Xdotool({"mousemove", "100", "100"}), 0);  // into the layout: grab
    Settle(200);
    EXPECT_FALSE(other.canGrabKeyboard());
    EXPECT_GE(hosted.listener.count("setFocus"), 1u) << "the listeners hear the keyboard come";
    EXPECT_EQ(hosted.listener.count("killFocus"), 0u);
    hosted.listener.events.clear();
    ASSERT_EQ(Xdotool({"key", "b"}), 0);
    EXPECT_TRUE(RunLoopUntil([&] { return hosted.listener.count("keyUp") == 1; }));
    Settle(100);
    EXPECT_EQ(other.keys, "a");
    EXPECT_EQ(hosted.listener.input(), (std::vector<std::string>{"keyDown(0x42)", "keyUp(0x42)"}));

    ASSERT_EQ(Xdotool({"mousemove", "650", "550"}), 0);  // out of it: released
    Settle(200);
    EXPECT_TRUE(other.canGrabKeyboard());
    EXPECT_GE(hosted.listener.count("killFocus(pointer)"), 1u) << "the listeners hear the keyboard go";
    other.focus();
    Settle(100);
    ASSERT_EQ(Xdotool({"key", "c"}), 0);
    EXPECT_TRUE(RunLoopUntil([&] { return other.keys == "ac"; }));

    // In again, then the layout loses the focus: released.
    ASSERT_EQ(Xdotool({"mousemove", "120", "120"}), 0);
    Settle(200);
    EXPECT_FALSE(other.canGrabKeyboard());
    const size_t lost = hosted.listener.count("killFocus");
    SendFocusOut(hosted.window.get());
    Settle(100);
    EXPECT_TRUE(other.canGrabKeyboard());
    EXPECT_GT(hosted.listener.count("killFocus"), lost);

    // Out and in again, then another window of this program grabs the keyboard: a window
    // of the plug-in takes it within the plug-in; a popup (another top-level, as a menu of
    // a browser around the plug-in is) and the browser's own top-level (as its menu bar
    // opened from the keyboard does) take it from the plug-in.
    Toolkit::Window button(new Toolkit::WindowPrivate(nullptr));
    hosted.host.mainWindow.addWindow(&button);
    ASSERT_TRUE(button.create(300, 0, 10, 10, true));
    GtkWidget* popup = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_move(GTK_WINDOW(popup), 900, 100);
    gtk_widget_show(popup);
    const struct {
        const char* grabber;
        std::function<bool()> grab;
        const char* heard;
    } grabs[] = {
        {"a window of the plug-in", [&] { return button.lockKeyboard(); }, "killFocus(inside)"},
        {"the browser's top-level",
         [&] {
             GdkWindow* browser = gtk_widget_get_window(hosted.host.area.toplevel());
             return gdk_keyboard_grab(browser, FALSE, GDK_CURRENT_TIME) == GDK_GRAB_SUCCESS;
         },
         "killFocus(focus)"},
        {"a popup",
         [&] { return gdk_keyboard_grab(gtk_widget_get_window(popup), FALSE, GDK_CURRENT_TIME) == GDK_GRAB_SUCCESS; },
         "killFocus(focus)"},
    };
    for (const auto& c : grabs) {
        SCOPED_TRACE(c.grabber);
        ASSERT_EQ(Xdotool({"mousemove", "650", "550"}), 0);
        Settle(200);
        ASSERT_EQ(Xdotool({"mousemove", "130", "130"}), 0);
        Settle(200);
        EXPECT_FALSE(other.canGrabKeyboard());
        hosted.listener.events.clear();
        ASSERT_TRUE(c.grab());
        EXPECT_TRUE(RunLoopUntil([&] { return hosted.listener.count("killFocus") > 0; }));
        Settle(100);
        // (The popup's grab also tells the top-level the focus went: heard again.)
        EXPECT_GE(hosted.listener.count(c.heard), 1u);
        EXPECT_EQ(hosted.listener.count("killFocus"), hosted.listener.count(c.heard));
        EXPECT_FALSE(other.canGrabKeyboard()) << "the grabber holds the keyboard";
        gdk_keyboard_ungrab(GDK_CURRENT_TIME);
    }
    gtk_widget_destroy(popup);
    button.destroy();

    // A crossing that a grab causes changes nothing.
    GdkEventCrossing crossing = {};
    crossing.type = GDK_ENTER_NOTIFY;
    crossing.mode = GDK_CROSSING_GRAB;
    EXPECT_FALSE(ScrollWindowPrivate::crossingCallback(hosted.window.get(), &crossing, hosted.gtk()));
    Settle(50);
    EXPECT_TRUE(other.canGrabKeyboard());
}

// The focus moving to another widget of the plug-in's window is a loss within this
// program; the browser's window losing the focus to another client, by the focus or by
// that client's keyboard grab, or to a popup of this program that grabs the keyboard, is
// the top-level's. The X focus rests on the top-level
// itself (as a window manager of the passive model puts it), so the X server tells that
// top-level the focus went and came (modes NotifyGrab, NotifyUngrab) at each keyboard grab
// of the layout: as the pointer comes in, at each click, as it leaves. None of that is a
// loss; the pointer leaving is.
TEST(ScrollWindow, TheListenersHearWhetherTheFocusLeftTheTopLevel)
{
    HostedScrollWindow hosted(300, 200);
    ASSERT_TRUE(hosted.create(300, 200));
    Toolkit::Window button(new Toolkit::WindowPrivate(nullptr));
    hosted.host.mainWindow.addWindow(&button);
    ASSERT_TRUE(button.create(300, 0, 10, 10, true));
    SecondClient other;
    ASSERT_EQ(Xdotool({"mousemove", "650", "550"}), 0);
    Settle(200);
    GtkWidget* layout = hosted.window.get();
    GtkWindow* plug = GTK_WINDOW(gtk_widget_get_toplevel(layout));
    // The layout focused in the focused window, then the losses that `lose` causes.
    const auto lossOf = [&](const std::function<void()>& lose) {
        gdk_window_focus(gtk_widget_get_window(hosted.host.area.toplevel()), GDK_CURRENT_TIME);
        hosted.window.setFocus();
        EXPECT_TRUE(RunLoopUntil([&] {
            return gtk_window_is_active(plug) && gtk_window_has_toplevel_focus(plug) && gtk_widget_has_focus(layout);
        }));
        hosted.listener.events.clear();
        lose();
        EXPECT_TRUE(RunLoopUntil([&] { return hosted.listener.count("killFocus") > 0; }));
        Settle(100);
        std::string heard;
        for (const std::string& event : hosted.listener.events)
            if (event.rfind("killFocus", 0) == 0)
                heard += (heard.empty() ? "" : " ") + event;
        return heard;
    };
    EXPECT_EQ(lossOf([&] { button.setFocus(); }), "killFocus(inside)");
    EXPECT_EQ(lossOf([&] { EXPECT_TRUE(other.canGrabKeyboard()); }), "killFocus(focus)");
    // A popup of this program that grabs the keyboard (a menu of a browser that embeds the
    // plug-in in its own process) takes the keys as another client's grab does.
    GtkWidget* popup = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_move(GTK_WINDOW(popup), 900, 100);
    gtk_widget_show(popup);
    EXPECT_EQ(lossOf([&] {
                  EXPECT_EQ(gdk_keyboard_grab(gtk_widget_get_window(popup), FALSE, GDK_CURRENT_TIME), GDK_GRAB_SUCCESS);
              }),
              "killFocus(focus)");
    EXPECT_FALSE(other.canGrabKeyboard()) << "the layout's loss took the popup's grab";
    gdk_keyboard_ungrab(GDK_CURRENT_TIME);
    gtk_widget_destroy(popup);
    const std::string ownGrabs = lossOf([&] {
        ASSERT_EQ(Xdotool({"mousemove", "100", "100", "click", "1", "click", "3", "key", "b"}), 0);
        EXPECT_TRUE(RunLoopUntil([&] { return hosted.listener.count("keyUp") == 1; }));
        Settle(100);
        EXPECT_FALSE(other.canGrabKeyboard()) << "the layout holds the keyboard";
        EXPECT_EQ(hosted.listener.count("up("), 2u);
        ASSERT_EQ(Xdotool({"mousemove", "650", "550"}), 0);
    });
    EXPECT_EQ(ownGrabs, "killFocus(pointer)");
    EXPECT_EQ(lossOf([&] { other.focus(); }), "killFocus(focus)");
    button.destroy();
}

// A pointer that already rests on the layout sends no crossing (GTK drops those of a
// disabled widget): enabling the layout under it, and a click into it, take the keyboard.
TEST(ScrollWindow, APointerRestingOnTheLayoutTakesTheKeyboardWhenEnabledAndOnAClick)
{
    HostedScrollWindow hosted(300, 200);
    ASSERT_TRUE(hosted.create(300, 200));
    SecondClient other;
    hosted.window.EnableWindow(false);
    Settle(200);
    ASSERT_EQ(Xdotool({"mousemove", "100", "100"}), 0);
    Settle(200);
    EXPECT_TRUE(other.canGrabKeyboard()) << "a disabled layout takes nothing";
    hosted.window.EnableWindow(true);
    Settle(100);
    EXPECT_FALSE(other.canGrabKeyboard());
    hosted.listener.events.clear();
    ASSERT_EQ(Xdotool({"key", "b"}), 0);
    EXPECT_TRUE(RunLoopUntil([&] { return hosted.listener.count("keyUp") == 1; }));
    EXPECT_EQ(hosted.listener.input(), (std::vector<std::string>{"keyDown(0x42)", "keyUp(0x42)"}));

    SendFocusOut(hosted.window.get());
    Settle(100);
    EXPECT_TRUE(other.canGrabKeyboard());
    ASSERT_EQ(Xdotool({"click", "1"}), 0);
    Settle(200);
    EXPECT_FALSE(other.canGrabKeyboard()) << "the click took the keyboard back";
}

TEST(ScrollWindow, GrabScrollPansWithThePointer)
{
    HostedScrollWindow hosted(800, 600);
    ASSERT_TRUE(hosted.create(800, 600));
    Toolkit::ScrollWindow& window = hosted.window;
    ScrollWindowPrivate* gtk = hosted.gtk();
    window.setHScrollbarSize(2000);
    window.setHScrollbarPageSize(800);
    window.setVScrollbarSize(2000);
    window.setVScrollbarPageSize(600);
    window.setVScrollbarPosition(100);
    window.setHScrollbarPosition(200);
    gtk->enableGrabScroll();
    EXPECT_TRUE(gtk->isGrabScrollEnabled());
    hosted.listener.events.clear();

    ASSERT_EQ(Xdotool({"mousemove", "500", "400"}), 0);
    Settle(100);
    ASSERT_EQ(Xdotool({"mousedown", "1"}), 0);
    Settle(100);
    ASSERT_EQ(Xdotool({"mousemove", "450", "380"}), 0);
    EXPECT_TRUE(RunLoopUntil([&] { return gtk->getHScrollbarPosition() == 250 && gtk->getVScrollbarPosition() == 120; }));
    EXPECT_EQ(gtk->getHScrollbarPosition(), 250);
    EXPECT_EQ(gtk->getVScrollbarPosition(), 120);
    EXPECT_GE(hosted.listener.count("hscroll(250)"), 1u);
    EXPECT_GE(hosted.listener.count("vscroll(120)"), 1u);

    ASSERT_EQ(Xdotool({"mousemove", "900", "700"}), 0);
    EXPECT_TRUE(RunLoopUntil([&] { return gtk->getHScrollbarPosition() == 0 && gtk->getVScrollbarPosition() == 0; }));
    EXPECT_EQ(gtk->getHScrollbarPosition(), 0);
    EXPECT_EQ(gtk->getVScrollbarPosition(), 0);
    ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
    Settle(100);
    EXPECT_EQ(hosted.listener.count("down"), 0u);
    EXPECT_EQ(hosted.listener.count("up"), 0u);
    EXPECT_EQ(hosted.listener.count("move(450"), 0u);  // drags are not reported

    // Off again: presses reach the listeners.
    gtk->toggleGrabScroll();
    EXPECT_FALSE(gtk->isGrabScrollEnabled());
    ASSERT_EQ(Xdotool({"mousemove", "300", "300", "click", "1"}), 0);
    EXPECT_TRUE(RunLoopUntil([&] { return hosted.listener.count("up(300,300,1)") == 1; }));
}

}  // namespace
