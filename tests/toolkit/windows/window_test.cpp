// The window's records (Rect, Color, Point), its life and geometry, its listener list, the
// translation of GDK events (driven here with events the test builds), the background,
// the pointer shape, the point conversions and the question box.
#include <gtest/gtest.h>

#include <gdk/gdkx.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/cpoint.h"
#include "toolkit/bitmap.h"
#include "toolkit/cursor.h"
#include "toolkit/gtk/main_window_private.h"
#include "toolkit/gtk/window_private.h"
#include "toolkit/windows/message_box.h"
#include "toolkit/point.h"
#include "toolkit/windows/window.h"
#include "../window_test_support.h"

namespace {

using toolkit_test::LogHome;
using toolkit_test::MainWindowHost;
using toolkit_test::RecordingWindowListener;
using toolkit_test::RunLoopUntil;
using toolkit_test::Settle;
using Toolkit::Color;
using Toolkit::Rect;
using Toolkit::WindowPrivate;

// The cases expect add to widen a rect to cover both, with empty operands skipped: {1,1,5,5} plus
// {4,0,8,2} takes the smaller left and top and the larger right and bottom, giving {1,0,8,5}. An
// empty other leaves the start as it was, and two empty rects give all zeros.
TEST(Records, RectColorAndPoint)
{
    struct Case {
        Rect start;
        Rect other;
        Rect sum;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {1, 1, 5, 5}, {1, 1, 5, 5}},
        {{1, 1, 5, 5}, {3, 3, 3, 9}, {1, 1, 5, 5}},  // the other is empty
        {{1, 1, 5, 5}, {4, 0, 8, 2}, {1, 0, 8, 5}},
        {{2, 2, 2, 9}, {5, 5, 1, 9}, {0, 0, 0, 0}},  // both empty
        {{-4, -4, -1, -1}, {1, 1, 2, 2}, {-4, -4, 2, 2}},
    };
    for (const Case& c : cases) {
        Rect rect = c.start;
        rect.add(&c.other);
        // Streaming the other rect's corner lets a failing case be told apart from the rest of the
        // table.
        EXPECT_EQ(rect, c.sum) << c.other.left << "," << c.other.top;
    }
    Rect unchanged{1, 2, 3, 4};
    // A null operand is expected to leave the rect untouched rather than fail.
    unchanged.add(nullptr);
    EXPECT_EQ(unchanged, (Rect{1, 2, 3, 4}));

    // Zero width ({2,2,2,9}) and negative width ({5,5,1,9}) both count as empty.
    EXPECT_TRUE((Rect{2, 2, 2, 9}).isEmpty());
    EXPECT_TRUE((Rect{5, 5, 1, 9}).isEmpty());
    EXPECT_FALSE((Rect{0, 0, 1, 1}).isEmpty());
    Rect moved{1, 1, 5, 5};
    // translate(3, -1) shifts both corners, so {1,1,5,5} becomes {4,0,8,4}.
    moved.translate(3, -1);
    EXPECT_EQ(moved, (Rect{4, 0, 8, 4}));

    // The low byte of the value goes to the second field, so 0x336699 reads back as 0x99, 0x66,
    // 0x33 after a zero first field.
    const Color colour = Color::fromColorref(0x336699);
    EXPECT_EQ(colour, (Color{0, 0x99, 0x66, 0x33}));
    // A set top byte still gives alpha 0, so fromColorref takes no alpha from the value.
    EXPECT_EQ(Color::fromColorref(0xFF336699).alpha, 0);

    const Toolkit::Point point(-3, 7);
    // The conversion to CPoint keeps both coordinates, and the size check pins Toolkit::Point at 8
    // bytes.
    const CPoint copy = point;
    EXPECT_EQ(copy, CPoint(-3, 7));
    static_assert(sizeof(Toolkit::Point) == 8);
}

// A window in a main window of 400 x 300 in the browser area.
struct HostedWindow {
    // addWindow ties the window to the main window before anything is created, which create needs
    // (see the orphan case below).
    HostedWindow() : host(400, 300), window(new WindowPrivate(nullptr))
    {
        host.mainWindow.addWindow(&window);
    }
    // The window member is declared after host, so it is destroyed first, while its main window
    // still exists.
    ~HostedWindow() { window.destroy(); }
    WindowPrivate* gtk() { return window.getWindow(); }
    GtkWidget* container() { return host.mainWindow.get()->getContainer(); }

    MainWindowHost host;
    Toolkit::Window window;
};

// Starts at -1, so a property that gtk_container_child_get does not write shows up as -1.
int ChildProperty(GtkWidget* container, GtkWidget* child, const char* name)
{
    int value = -1;
    gtk_container_child_get(GTK_CONTAINER(container), child, name, &value, nullptr);
    return value;
}

TEST(Window, CreateNeedsAMainWindowAndMovesWhenCreated)
{
    LogHome home;
    Toolkit::Window orphan(new WindowPrivate(nullptr));
    // Without a main window, create fails and logs why, and every other call returns false or
    // null.
    EXPECT_FALSE(orphan.create(0, 0, 10, 10));
    EXPECT_TRUE(home.logContains("ERROR: no parent mainwindow, cannot create\n"));
    EXPECT_FALSE(orphan.isCreated());
    EXPECT_FALSE(orphan.move(0, 0, 5, 5));
    EXPECT_FALSE(orphan.show());
    EXPECT_FALSE(orphan.redraw());
    EXPECT_EQ(orphan.get(), nullptr);

    HostedWindow hosted;
    Toolkit::Window& window = hosted.window;
    // Builds a GtkLayout placed at x 10, y 20 in the main window's container.
    ASSERT_TRUE(window.create(10, 20, 120, 80, true, false));
    GtkWidget* layout = window.get();
    ASSERT_TRUE(GTK_IS_LAYOUT(layout));
    EXPECT_EQ(gtk_widget_get_parent(layout), hosted.container());
    EXPECT_EQ(ChildProperty(hosted.container(), layout, "x"), 10);
    EXPECT_EQ(ChildProperty(hosted.container(), layout, "y"), 20);
    EXPECT_TRUE(gtk_widget_get_app_paintable(layout));
    EXPECT_FALSE(gtk_widget_get_double_buffered(layout));
    EXPECT_TRUE(gtk_widget_has_focus(layout) || gtk_widget_is_focus(layout));
    // The drawing window must carry every bit of kEventMask, and the constant itself is pinned so
    // that any change to it shows here.
    EXPECT_EQ(gdk_window_get_events(gtk_layout_get_bin_window(GTK_LAYOUT(layout))) & WindowPrivate::kEventMask,
              WindowPrivate::kEventMask);
    EXPECT_EQ(WindowPrivate::kEventMask, 0xF14);

    // create on a window that already exists reuses the same layout and only moves and resizes it.
    EXPECT_TRUE(window.create(5, 7, 100, 50));  // created: moves
    EXPECT_EQ(window.get(), layout);
    EXPECT_EQ(ChildProperty(hosted.container(), layout, "x"), 5);
    Rect rect, frame;
    window.getRect(&rect);
    window.getFrameRect(&frame);
    // getRect reports the client area at the origin, and the frame rect equals it.
    EXPECT_EQ(rect, (Rect{0, 0, 100, 50}));
    EXPECT_EQ(frame, rect);
    EXPECT_TRUE(hosted.host.home.logContains("(5 7 100 50)\n"));

    // Smaller, then back to the larger size: the drawing window follows both ways.
    EXPECT_TRUE(window.resize(40, 30));
    // Settle lets GTK process the resize, so the drawing window has followed before the next step.
    Settle(100);
    EXPECT_TRUE(window.resize(100, 50));
    Settle(100);
    int width = 0, height = 0;
    gdk_drawable_get_size(GDK_DRAWABLE(gtk_layout_get_bin_window(GTK_LAYOUT(layout))), &width, &height);
    EXPECT_EQ(width, 100);
    EXPECT_EQ(height, 50);
    EXPECT_EQ(layout->allocation.width, 100);

    // After destroy, resize fails, and a second create builds a new layout instead of the old one.
    EXPECT_TRUE(window.destroy());
    EXPECT_FALSE(window.isCreated());
    EXPECT_FALSE(window.resize(10, 10));
    EXPECT_TRUE(window.create(0, 0, 30, 30));  // a destroyed window can be created again
    EXPECT_NE(window.get(), layout);
}

TEST(Window, StateAliasesBackgroundAndPointerShape)
{
    {
        HostedWindow hosted;
        Toolkit::Window& window = hosted.window;
        ASSERT_TRUE(window.create(0, 0, 50, 50));
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.ShowWindow(false));
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(window.ShowWindow(true));
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.EnableWindow(false));
        EXPECT_FALSE(gtk_widget_get_sensitive(window.get()));
        EXPECT_TRUE(window.EnableWindow(true));
        EXPECT_TRUE(gtk_widget_get_sensitive(window.get()));
        EXPECT_TRUE(window.SetFocus());
        EXPECT_TRUE(gtk_widget_is_focus(window.get()));
        // A timer set with id 11 can be killed by the same id.
        EXPECT_TRUE(window.SetTimer(11, 20));
        EXPECT_TRUE(window.KillTimer(11));
        EXPECT_TRUE(window.IsWindow());
        EXPECT_TRUE(window.Invalidate(false));

        Rect monitor;
        window.getMonitorRect(&monitor);
        // The expected monitor is 1280 x 1024 at the origin, the display the tests run on.
        EXPECT_EQ(monitor, (Rect{0, 0, 1280, 1024}));
        Toolkit::Point point(130, 50);
        // A round trip from screen to window and back returns the starting point.
        window.screenToWindowCoordinates(&point);
        window.windowToScreenCoordinates(&point);
        EXPECT_EQ(point, Toolkit::Point(130, 50));

        // The grab is released right away, so the keyboard is not left held.
        EXPECT_TRUE(window.lockKeyboard());
        EXPECT_TRUE(window.releaseKeyboard());
    }
    // The background colour is applied only when it changes.
    {
        HostedWindow hosted;
        Toolkit::Window& window = hosted.window;
        // Before create there is no widget, so the colour is neither applied nor remembered.
        window.setBackgroundColor(Color{0, 10, 20, 30});  // not created: nothing
        ASSERT_TRUE(window.create(0, 0, 50, 50));
        GtkWidget* layout = window.get();
        // A new window already holds Color{1,1,1,1}, so setting it again is skipped and the
        // style's red stays at 0xFFFF.
        window.setBackgroundColor(Color{1, 1, 1, 1});  // what a new window holds
        EXPECT_EQ(gtk_widget_get_style(layout)->bg[GTK_STATE_NORMAL].red, 0xFFFF);
        // Each 8-bit channel is widened by a shift of 8: red 0x99 becomes 0x9900 and blue 0x33
        // becomes 0x3300.
        window.setBackgroundColor(0x336699u);
        EXPECT_EQ(gtk_widget_get_style(layout)->bg[GTK_STATE_NORMAL].red, 0x9900);
        EXPECT_EQ(gtk_widget_get_style(layout)->bg[GTK_STATE_NORMAL].blue, 0x3300);
    }
    // Pointer shapes: none without pixels or with a hot spot outside the image.
    {
        HostedWindow hosted;
        Toolkit::Window& window = hosted.window;
        ASSERT_TRUE(window.create(0, 0, 50, 50));
        GdkWindow* drawing = gtk_layout_get_bin_window(GTK_LAYOUT(window.get()));
        window.SetCursor(nullptr);
        EXPECT_EQ(gdk_window_get_cursor(drawing), nullptr);
        // A 0 x 0 bitmap gives a cursor with no pixels, so setCursor sets nothing.
        Toolkit::Bitmap empty(0, 0, 32);
        Toolkit::Cursor noPixels(&empty, 0, 0);
        window.setCursor(&noPixels);
        EXPECT_EQ(gdk_window_get_cursor(drawing), nullptr);

        Toolkit::Bitmap arrow(8, 8, 32);
        // Every byte of the 8 rows is set to 0xFF, making an opaque white shape.
        std::fill_n(arrow.getPointer(), arrow.getBytesPerLine() * 8, 0xFF);
        Toolkit::Cursor shape(&arrow, 2, 3);
        window.setCursor(&shape);
        GdkCursor* set = gdk_window_get_cursor(drawing);
        ASSERT_NE(set, nullptr);

        // The image is 8 pixels wide, so x 8 lies outside it; the previous cursor stays and the
        // failure is logged.
        Toolkit::Cursor outside(&arrow, 8, 0);  // a hot spot beyond the image
        window.setCursor(&outside);
        EXPECT_EQ(gdk_window_get_cursor(drawing), set);
        EXPECT_TRUE(hosted.host.home.logContains("Cannot create pixbuf from cursor data\n"));
    }
}

// The pointer over a window shows the cursor's own pixels: the X server's cursor image
// (XFixes) has the bitmap's RGBA as ARGB, transparent pixels as 0, and the hot spot.
TEST(Window, ThePointerOverTheWindowShowsTheCursorsPixels)
{
    HostedWindow hosted;
    Toolkit::Window& window = hosted.window;
    ASSERT_TRUE(window.create(0, 0, 60, 60));
    ASSERT_TRUE(window.show());
    Toolkit::Bitmap shape(3, 2, 32);
    std::vector<uint32_t> expected;  // ARGB
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            // Rows are stepped by getBytesPerLine rather than 3 * 4 bytes, so any row padding is
            // skipped.
            unsigned char* pixel = shape.getPointer() + y * shape.getBytesPerLine() + 4 * x;
            const bool transparent = x == 2 && y == 0;
            const unsigned char rgba[4] = {static_cast<unsigned char>(40 * x + 10),
                                           static_cast<unsigned char>(100 * y + 20), 0x30, 0xFF};
            std::copy(rgba, rgba + 4, pixel);
            if (transparent)
                std::fill(pixel, pixel + 4, 0);
            // For example, pixel (1,1) has red 50 and green 120, so its expected ARGB is
            // 0xFF327830; the zeroed pixel (2,0) is expected as 0.
            expected.push_back(transparent ? 0u : 0xFF000000u | rgba[0] << 16 | rgba[1] << 8 | rgba[2]);
        }
    }
    Toolkit::Cursor cursor(&shape, 1, 1);
    window.setCursor(&cursor);
    Settle();
    // Moving the pointer to 30,30 puts it inside the 60 x 60 window at the origin, so the server
    // shows this window's cursor.
    ASSERT_EQ(toolkit_test::Xdotool({"mousemove", "30", "30"}), 0);
    Settle(200);
    toolkit_test::TempFolder folder;
    const std::string out = folder.file("cursor.txt");
    ASSERT_EQ(toolkit_test::RunProgram({KM_PYTHON, KM_SOURCE_DIR "/tests/support/cursor_image.py", out}), 0);
    std::ifstream file(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    // The script's output is a header line followed by one line of hex ARGB words per row; "3 2 1
    // 1" gives the size, 3 by 2, and the hot spot, 1,1.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "3 2 1 1");
    std::vector<uint32_t> shown;
    for (size_t i = 1; i < lines.size(); ++i) {
        std::istringstream words(lines[i]);
        for (std::string word; words >> word;)
            shown.push_back(static_cast<uint32_t>(std::stoul(word, nullptr, 16)));
    }
    ASSERT_EQ(shown.size(), expected.size());
    // The server keeps premultiplied channels, which may round one step down.
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        // Each of the four channels is compared separately, allowing a difference of 1 for
        // premultiplication rounding.
        for (int shift : {24, 16, 8, 0}) {
            const int want = static_cast<int>(expected[i] >> shift & 0xFF);
            const int got = static_cast<int>(shown[i] >> shift & 0xFF);
            EXPECT_LE(std::abs(want - got), 1) << "channel at bit " << shift;
        }
    }
}

TEST(Window, ScreenAndClientPoints)
{
    HostedWindow hosted;
    ASSERT_TRUE(hosted.window.create(100, 40, 60, 60));
    Settle(100);
    Toolkit::Point point(130, 50);
    // With the window at 100,40, screen point 130,50 becomes client 30,10.
    Toolkit::ScreenToClient(hosted.window.get(), &point);
    EXPECT_EQ(point, Toolkit::Point(30, 10));
    Toolkit::ClientToScreen(hosted.window.get(), &point);
    EXPECT_EQ(point, Toolkit::Point(130, 50));

    GtkWidget* unrealized = gtk_label_new("x");
    // The sink takes ownership of the floating label, so the destroy and unref that follow free it
    // without a warning.
    g_object_ref_sink(unrealized);
    // A label that is not realized has no GdkWindow, so the point is left unchanged.
    Toolkit::ScreenToClient(unrealized, &point);
    EXPECT_EQ(point, Toolkit::Point(130, 50));
    gtk_widget_destroy(unrealized);
    g_object_unref(unrealized);

    // The pointer in screen coordinates.
    ASSERT_EQ(toolkit_test::Xdotool({"mousemove", "123", "45"}), 0);
    Toolkit::Point pointer;
    // getCursorPosition reports the pointer in screen coordinates, the 123,45 set just above.
    hosted.window.getCursorPosition(&pointer);
    EXPECT_EQ(pointer, Toolkit::Point(123, 45));
}

// A listener whose key handler removes the other listener and deletes the window.
class DestroyingListener : public RecordingWindowListener {
public:
    // The key is recorded before action runs, so the listener's own event is counted even when
    // action deletes the window.
    bool onKeyDown(unsigned int vk, unsigned int keyCode) override
    {
        RecordingWindowListener::onKeyDown(vk, keyCode);
        if (action)
            action();
        return true;
    }
    std::function<void()> action;
};

TEST(Window, ListenerListAndHandlersThatChangeIt)
{
    {
        LogHome home;
        Toolkit::Window window(new WindowPrivate(nullptr));
        RecordingWindowListener first, second, absent;
        window.registerListener(&first, false);
        window.registerListener(&second, false);
        // A second registration of the same listener adds no entry, and its count stays at 1.
        window.registerListener(&second, false);
        EXPECT_EQ(second.activeCount(), 1);
        const Toolkit::ListenerList& list = window.getWindow()->listeners();
        ASSERT_EQ(list.size(), 2u);
        // Registering again with true moves the listener to the front without duplicating it, and
        // the log records its address.
        window.registerListener(&second, true);
        EXPECT_EQ(list.listeners()[0], &second);
        EXPECT_EQ(second.activeCount(), 1);
        EXPECT_TRUE(home.logContains("registering 0x"));
        // Removing a listener that is not in the list changes nothing.
        window.removeListener(&absent);
        EXPECT_EQ(absent.activeCount(), 0);
        EXPECT_EQ(list.size(), 2u);
        window.removeListener(&first);
        EXPECT_EQ(first.activeCount(), 0);
        // removeAllListeners empties the list and drops every listener's count to 0.
        window.removeAllListeners();
        EXPECT_EQ(list.size(), 0u);
        EXPECT_EQ(second.activeCount(), 0);
    }
    // Handlers may change the lists and delete the window during a walk.
    {
        MainWindowHost host(200, 200);
        auto window = std::make_unique<Toolkit::Window>(new WindowPrivate(nullptr));
        host.mainWindow.addWindow(window.get());
        DestroyingListener first;
        RecordingWindowListener second;
        window->registerListener(&first, false);
        window->registerListener(&second, false);
        ASSERT_TRUE(window->create(0, 0, 50, 50));
        // The first handler removes second in the middle of the walk, so second must get no event.
        first.action = [&] { window->removeListener(&second); };
        window->getWindow()->_keyDown('a');
        EXPECT_EQ(first.events.size(), 1u);
        EXPECT_TRUE(second.events.empty());
        window->registerListener(&second, false);
        first.action = [&] {
            window->destroy();
            window.reset();
        };
        // The private half is fetched before the key event because the handler resets window, and
        // the walk must stop without touching second or the freed window.
        Toolkit::WindowPrivate* gtk = window->getWindow();
        gtk->_keyDown('a');  // the walk stops with the deleted window
        EXPECT_EQ(window, nullptr);
        EXPECT_TRUE(second.events.empty());
    }
}

// Drives the GTK handlers with events the test builds, as GDK hands them over.
struct EventDriver {
    // Both listeners are registered before create, and the events produced by creation are
    // cleared, so each test sees only the events it drives.
    EventDriver()
    {
        hosted.window.registerListener(&first, false);
        hosted.window.registerListener(&second, false);
        hosted.window.create(0, 0, 100, 100);
        Settle(100);
        first.events.clear();
        second.events.clear();
    }
    WindowPrivate* gtk() { return hosted.window.getWindow(); }
    void button(GdkEventType type, guint number)
    {
        GdkEventButton event = {};
        event.type = type;
        // Fractional coordinates are expected to be truncated: 10.7,20.2 reports as 10,20.
        event.x = 10.7;
        event.y = 20.2;
        event.button = number;
        // The handler is called directly, with the widget and the private half passed as the user
        // data.
        WindowPrivate::buttonCallback(hosted.window.get(), &event, gtk());
    }
    void motion(guint state)
    {
        GdkEventMotion event = {};
        event.type = GDK_MOTION_NOTIFY;
        event.x = 3.9;
        event.y = 4.1;
        event.state = state;
        WindowPrivate::motionCallback(hosted.window.get(), &event, gtk());
    }
    void scroll(GdkScrollDirection direction)
    {
        GdkEventScroll event = {};
        event.type = GDK_SCROLL;
        event.x = 1;
        event.y = 2;
        event.direction = direction;
        WindowPrivate::scrollCallback(hosted.window.get(), &event, gtk());
    }
    void expose(int count)
    {
        GdkEventExpose event = {};
        event.type = GDK_EXPOSE;
        event.area = {5, 6, 7, 8};
        event.count = count;
        WindowPrivate::drawCallback(hosted.window.get(), &event, gtk());
    }

    HostedWindow hosted;
    RecordingWindowListener first;
    RecordingWindowListener second;
};

TEST(Window, EventTranslation)
{
    EventDriver driver;
    // As expected below, button 3 maps to flag 2, button 2 maps to flag 4, and button 8 maps to 0;
    // in motion, buttons 1 and 3 give 3, and Shift adds nothing to 2's flag 4. Scrolling up gives
    // 120 and down gives -120, while left and right add nothing. The expose area {5,6,7,8} becomes
    // the rect 5,6,12,14, with right = x + width and bottom = y + height.
    driver.button(GDK_BUTTON_PRESS, 3);
    driver.button(GDK_BUTTON_PRESS, 2);
    driver.button(GDK_BUTTON_PRESS, 8);
    driver.button(GDK_2BUTTON_PRESS, 1);  // double and triple presses add nothing
    driver.button(GDK_3BUTTON_PRESS, 1);
    driver.button(GDK_BUTTON_RELEASE, 1);
    driver.motion(GDK_BUTTON1_MASK | GDK_BUTTON3_MASK);
    driver.motion(GDK_BUTTON2_MASK | GDK_SHIFT_MASK);
    driver.scroll(GDK_SCROLL_UP);
    driver.scroll(GDK_SCROLL_LEFT);
    driver.scroll(GDK_SCROLL_RIGHT);
    driver.scroll(GDK_SCROLL_DOWN);
    driver.expose(1);  // more exposes follow: nothing yet
    driver.expose(0);
    const std::vector<std::string> expected = {
        "down(10,20,2)", "down(10,20,4)", "down(10,20,0)", "up(10,20,1)",  "move(3,4,3)",
        "move(3,4,4)",   "scroll(1,2,120)", "scroll(1,2,-120)", "paint(5,6,12,14)"};
    EXPECT_EQ(driver.first.events, expected);
    EXPECT_EQ(driver.second.events, expected);

    // Without widget the dispatchers do nothing.
    driver.hosted.window.destroy();
    driver.first.events.clear();
    EXPECT_FALSE(driver.gtk()->_mouseMove(1, 1, 0));
    EXPECT_FALSE(driver.gtk()->_keyDown('a'));
    EXPECT_TRUE(driver.first.events.empty());
}

TEST(Window, WidgetThatGoesWithTheMainWindowIsForgotten)
{
    LogHome home;
    toolkit_test::BrowserArea area(200, 200);
    auto mainWindow = std::make_unique<Toolkit::MainWindow>();
    mainWindow->create(area.handle(), 0, 0, 200, 200);
    Toolkit::Window window(new WindowPrivate(nullptr));
    mainWindow->addWindow(&window);
    ASSERT_TRUE(window.create(0, 0, 50, 50));
    gpointer layout = window.get();
    // The weak pointer is cleared when the layout is finalized, which shows whether the widget
    // really went away.
    g_object_add_weak_pointer(G_OBJECT(layout), &layout);
    // Destroying the main window destroys the layout with it; the Window must then report that it
    // is not created and queue no repaints.
    mainWindow.reset();
    EXPECT_EQ(layout, nullptr);  // finalized: the half let go of it too
    EXPECT_FALSE(window.isCreated());
    const Rect area10{0, 0, 10, 10};
    // The queued repaint count is taken before update, so any repaint that update queued would
    // show as a change.
    const uint64_t queued = WindowPrivate::repaintCounts().queued;
    window.update(&area10);
    EXPECT_EQ(WindowPrivate::repaintCounts().queued, queued);
    // destroy on an already forgotten widget still reports success.
    EXPECT_TRUE(window.destroy());
}

// Answers the question box that the loop shows next: checks its text and title, then
// either clicks a response or closes it as a window manager would.
struct BoxAnswer {
    gint response;  // GTK_RESPONSE_DELETE_EVENT closes the box
    std::string text;
    std::string title;
};

// Runs as a GLib timeout: it returns TRUE to be called again until a visible message dialog
// exists, then answers that dialog and returns FALSE to stop. Text and title are read before the
// response, because the response ends the box.
gboolean AnswerBox(gpointer data)
{
    auto* answer = static_cast<BoxAnswer*>(data);
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
        if (!GTK_IS_MESSAGE_DIALOG(item->data) || !gtk_widget_get_visible(GTK_WIDGET(item->data)))
            continue;
        GtkWidget* dialog = GTK_WIDGET(item->data);
        gchar* text = nullptr;
        g_object_get(dialog, "text", &text, nullptr);
        answer->text = text ? text : "";
        g_free(text);
        const char* title = gtk_window_get_title(GTK_WINDOW(dialog));
        answer->title = title ? title : "";
        if (answer->response == GTK_RESPONSE_DELETE_EVENT) {
            // The extra reference on the window balances the one that gdk_event_free drops.
            GdkEvent* event = gdk_event_new(GDK_DELETE);
            event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(dialog)));
            gtk_main_do_event(event);
            gdk_event_free(event);
        } else {
            gtk_dialog_response(GTK_DIALOG(dialog), answer->response);
        }
        g_list_free(toplevels);
        return FALSE;
    }
    g_list_free(toplevels);
    return TRUE;  // not shown yet
}

TEST(Window, QuestionBox)
{
    HostedWindow hosted;
    ASSERT_TRUE(hosted.window.create(0, 0, 50, 50));
    struct Case {
        gint response;
        bool result;
    };
    // A YES response gives true, while NO and closing the box both give false.
    for (const Case c : {Case{GTK_RESPONSE_YES, true}, Case{GTK_RESPONSE_NO, false},
                         Case{GTK_RESPONSE_DELETE_EVENT, false}}) {
        BoxAnswer answer{c.response, "", ""};
        // The timer is armed before the box runs its modal loop, and answer stays alive on the
        // stack until the box returns.
        g_timeout_add(20, AnswerBox, &answer);
        EXPECT_EQ(Toolkit::YesNoMessageBox(hosted.window.get(), L"Close %s now? 100%n \u00e9", L"Zelvaro"), c.result);
        // The %s and %n in the text reach the dialog unchanged rather than being used as a format,
        // and é arrives as the UTF-8 bytes C3 A9.
        EXPECT_EQ(answer.text, "Close %s now? 100%n \xc3\xa9");
        EXPECT_EQ(answer.title, "Zelvaro");
    }
    BoxAnswer answer{GTK_RESPONSE_YES, "", ""};
    g_timeout_add(20, AnswerBox, &answer);
    // Neither a null parent nor a null title stops the box, so only its text is checked.
    EXPECT_TRUE(Toolkit::YesNoMessageBox(nullptr, L"No parent", nullptr));
    EXPECT_EQ(answer.text, "No parent");
}

}  // namespace
