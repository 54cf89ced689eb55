// The main window on a GtkSocket of the test process (the browser's case), a standalone
// popup when the browser's window cannot be wrapped, the layout of configure events,
// resizing, full screen and back (also under twm and openbox), listeners, child windows
// and the teardown.
#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/gtk/main_window_private.h"
#include "toolkit/gtk/window_private.h"
#include "toolkit/windows/main_window.h"
#include "toolkit/messages/message_listener.h"
#include "toolkit/windows/window.h"
#include "support/window_manager.h"
#include "../toolkit_test_support.h"
#include "../window_test_support.h"

namespace {

using toolkit_test::BrowserArea;
using toolkit_test::LogHome;
using toolkit_test::RunLoopUntil;

// The five values of one listener call, compared whole by the defaulted operator==, so one
// EXPECT_EQ checks position, size and flag together.
struct Resize {
    int x, y, width, height;
    bool flag;
    bool operator==(const Resize&) const = default;
};

// gtest finds this overload by argument-dependent lookup and uses it to print a Resize in failure
// messages, for example "(10, 4) 755 x 575".
void PrintTo(const Resize& resize, std::ostream* out)
{
    *out << "(" << resize.x << ", " << resize.y << ") " << resize.width << " x " << resize.height
         << (resize.flag ? " flagged" : "");
}

// Records every creation, resize and destruction it is told of and returns true from each, so a
// test can compare the whole sequence afterwards.
class RecordingListener : public Toolkit::MessageListener {
public:
    bool onCreateMainWindow(Toolkit::MainWindow* mainWindow, int width, int height) override
    {
        // The flag slot holds whether the main window already counted as created at the moment of
        // the call. The in-socket test expects false, which is how it shows the listeners are told
        // before the handle is stored.
        created.push_back({0, 0, width, height, mainWindow->isCreated()});
        return true;
    }
    bool onResizeMainWindow(int x, int y, int width, int height, bool flag) override
    {
        resizes.push_back({x, y, width, height, flag});
        return true;
    }
    bool onDestroyMainWindow() override
    {
        ++destroyed;
        return true;
    }
    // Reads the counter kept in the MessageListener base, which registering and removing on a main
    // window change. The registration test uses it to check that a listener counts once however
    // often it is registered.
    int activeCount() const { return m_activeCount.load(); }

    std::vector<Resize> created;
    std::vector<Resize> resizes;
    int destroyed = 0;
};

// Counts the top-level GTK windows titled "Zelvaro", the title the full-screen window carries, so
// the tests can tell that full screen made exactly one such window and that leaving it left none.
int ZelvaroWindows()
{
    int count = 0;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
        // A window without a title gives null here, which the check guards before a string is
        // built.
        const char* title = gtk_window_get_title(GTK_WINDOW(item->data));
        count += title && std::string(title) == "Zelvaro";
    }
    // Frees the list only; the windows in it are left as they are.
    g_list_free(toplevels);
    return count;
}

// A main window created in a socket of this process, with a recording listener and the log on.
struct MainWindowInSocket {
    // Registers the listener before create so that it hears the creation, then creates the main
    // window on the area's handle at 0, 0 with the requested size.
    MainWindowInSocket(int width, int height) : area(width, height)
    {
        mainWindow.registerListener(&listener, false);
        mainWindow.create(area.handle(), 0, 0, width, height);
    }

    // Members are built in declaration order and destroyed in reverse. The log is on before
    // anything happens, and the area exists before its handle is used. The main window goes before
    // the listener, so its destruction still reaches a live listener.
    LogHome home;
    BrowserArea area;
    RecordingListener listener;
    Toolkit::MainWindow mainWindow;
};

TEST(MainWindow, InProcessSocketGivesAnXEmbedPlugOfTheRequestedSize)
{
    MainWindowInSocket embedded(400, 300);
    LogHome& home = embedded.home;
    BrowserArea& area = embedded.area;
    RecordingListener& listener = embedded.listener;
    Toolkit::MainWindow& mainWindow = embedded.mainWindow;

    // The socket found on the handle makes the main window an XEmbed plug, not a window of its
    // own, as the next checks confirm.
    EXPECT_TRUE(home.logContains("Found GtkSocket, using XEmbed\n"));
    Toolkit::MainWindowPrivate* gtk = mainWindow.get();
    EXPECT_TRUE(gtk->isXEmbed());
    EXPECT_FALSE(gtk->isOwnWindow());
    ASSERT_TRUE(GTK_IS_PLUG(gtk->getEmbeddedWindow()));
    EXPECT_TRUE(area.plugHasSize(400, 300));
    EXPECT_TRUE(mainWindow.isCreated());
    EXPECT_TRUE(mainWindow.isVisible());
    // In a socket, getWindow returns the container itself, a GtkFixed.
    EXPECT_EQ(gtk->getWindow(), gtk->getContainer());
    EXPECT_TRUE(GTK_IS_FIXED(gtk->getContainer()));
    // The listeners hear of the creation before the handle is stored.
    ASSERT_EQ(listener.created.size(), 1u);
    EXPECT_EQ(listener.created[0], (Resize{0, 0, 400, 300, false}));
    EXPECT_EQ(mainWindow.getWidth(), 400);
    EXPECT_EQ(mainWindow.getHeight(), 300);
}

TEST(MainWindow, AWindowThatCannotBeWrappedGivesAStandalonePopup)
{
    LogHome home;
    Toolkit::MainWindow mainWindow;
    // An X window id that does not exist.
    mainWindow.create(reinterpret_cast<void*>(uintptr_t{0x3fffff0}), 0, 0, 120, 80);
    // The id cannot be wrapped, so the main window falls back to a standalone popup with no GDK
    // parent, which the log lines and the window type below confirm.
    EXPECT_TRUE(home.logContains("GDK parent window not found, creating one.\n"));
    EXPECT_TRUE(home.logContains("Cannot create GDK parent window on XWindow 67108848, will create a standalone window\n"));
    EXPECT_TRUE(home.logContains("GDK parent window is (nil)\n"));
    EXPECT_TRUE(home.logContains("creating new GTK mainwindow\n"));
    EXPECT_TRUE(mainWindow.get()->isOwnWindow());
    GtkWidget* popup = mainWindow.get()->getEmbeddedWindow();
    ASSERT_TRUE(GTK_IS_WINDOW(popup));
    EXPECT_EQ(gtk_window_get_window_type(GTK_WINDOW(popup)), GTK_WINDOW_POPUP);
}

// A main window of 800 x 600 in a socket, laid out.
class MainWindowLayout : public testing::Test {
protected:
    // Waits until the plug really has 800 x 600 and lets the loop run 50 ms so configure events
    // left from creation are handled. It then clears the recorded resizes so each test sees only
    // what it causes.
    void SetUp() override
    {
        ASSERT_TRUE(m_area.plugHasSize(800, 600));
        toolkit_test::RunLoopFor(50);
        m_listener.resizes.clear();
    }

    // The reference members below are bound in declaration order, after the m_embedded they refer
    // to is built.
    MainWindowInSocket m_embedded{800, 600};
    LogHome& m_home = m_embedded.home;
    BrowserArea& m_area = m_embedded.area;
    RecordingListener& m_listener = m_embedded.listener;
    Toolkit::MainWindow& m_mainWindow = m_embedded.mainWindow;
};

TEST_F(MainWindowLayout, ConfigureEventsLeaveMarginsAwayFromTheLeftEdge)
{
    Toolkit::MainWindowPrivate* gtk = m_mainWindow.get();
    // Each case feeds one synthetic configure event and gives the single resize the listeners
    // should hear and the size kept afterwards. At x 0 the full size passes through, whatever y
    // is. Away from the left edge, 45 comes off the width and 25 off the height: x 10 with 800 x
    // 600 gives 755 x 575, and x -3 with 100 x 50 gives 55 x 25.
    const struct {
        int x, y, width, height;
        Resize heard;
        int widthAfter, heightAfter;
    } cases[] = {
        {0, 0, 800, 600, {0, 0, 800, 600, false}, 800, 600},
        {0, 7, 640, 480, {0, 7, 640, 480, false}, 640, 480},
        {10, 4, 800, 600, {10, 4, 755, 575, false}, 755, 575},
        {-3, 0, 100, 50, {-3, 0, 55, 25, false}, 55, 25},
    };
    for (const auto& c : cases) {
        m_listener.resizes.clear();
        GdkEventConfigure event{};
        event.type = GDK_CONFIGURE;
        event.x = c.x;
        event.y = c.y;
        event.width = c.width;
        event.height = c.height;
        // The callback is called directly, not through GTK. Returning false lets other handlers of
        // the event still run.
        EXPECT_FALSE(Toolkit::MainWindowPrivate::resizeCallback(gtk->getEmbeddedWindow(), &event, gtk));
        ASSERT_EQ(m_listener.resizes.size(), 1u) << c.x;
        EXPECT_EQ(m_listener.resizes[0], c.heard) << c.x;
        EXPECT_EQ(m_mainWindow.getWidth(), c.widthAfter) << c.x;
        EXPECT_EQ(m_mainWindow.getHeight(), c.heightAfter) << c.x;
    }
}

TEST_F(MainWindowLayout, ResizeToTheSameSizeIsIgnored)
{
    // The size given at creation: it is only logged, and no listener hears a resize.
    m_mainWindow.resize(800, 600);
    EXPECT_TRUE(m_home.logContains("original size: 800 600\n"));
    EXPECT_TRUE(m_home.logContains("same size, ignored\n"));
    EXPECT_TRUE(m_listener.resizes.empty());

    // A new size goes into the container's size request and is reported with the origin 0, 0.
    m_mainWindow.resize(700, 500);
    EXPECT_TRUE(m_home.logContains("(700 500) - resizing\n"));
    EXPECT_TRUE(m_home.logContains("Resizing embedded container\n"));
    ASSERT_FALSE(m_listener.resizes.empty());
    EXPECT_EQ(m_listener.resizes[0], (Resize{0, 0, 700, 500, false}));
    int width = 0, height = 0;
    gtk_widget_get_size_request(m_mainWindow.get()->getContainer(), &width, &height);
    EXPECT_EQ(width, 700);
    EXPECT_EQ(height, 500);

    // A second create resizes instead of building anything.
    GtkWidget* plug = m_mainWindow.get()->getEmbeddedWindow();
    // The same handle again: the plug from the first create is kept and only the size changes,
    // here to a width of 640.
    m_mainWindow.create(m_area.handle(), 0, 0, 640, 480);
    EXPECT_TRUE(m_home.logContains("ERROR: already created, forcing a resize instead\n"));
    EXPECT_EQ(m_mainWindow.get()->getEmbeddedWindow(), plug);
    EXPECT_EQ(m_mainWindow.getWidth(), 640);
}

TEST_F(MainWindowLayout, FullScreenTwiceMakesOneWindowAndEveryConfigureReportsTheFullSize)
{
    Toolkit::MainWindowPrivate* gtk = m_mainWindow.get();
    m_mainWindow.setFullscreen(false);  // embedded: nothing happens
    EXPECT_EQ(gtk->getFullscreenWindow(), nullptr);
    // The repeated call must not build another window; ZelvaroWindows counts one.
    m_mainWindow.setFullscreen(true);
    m_mainWindow.setFullscreen(true);
    EXPECT_EQ(ZelvaroWindows(), 1);
    GtkWidget* fullscreen = gtk->getFullscreenWindow();
    ASSERT_NE(fullscreen, nullptr);
    // The container has moved from the plug into the full-screen window.
    EXPECT_EQ(gtk_widget_get_parent(gtk->getContainer()), fullscreen);
    EXPECT_NE(gtk_window_get_icon(GTK_WINDOW(fullscreen)), nullptr);
    GdkPixbuf* icon = gtk_window_get_icon(GTK_WINDOW(fullscreen));
    EXPECT_EQ(gdk_pixbuf_get_width(icon), 26);
    EXPECT_FALSE(gdk_pixbuf_get_has_alpha(icon));
    // The container takes the monitor's size.
    GdkRectangle monitor;
    // Monitor 0 of the default screen is the one the container's size is compared with.
    gdk_screen_get_monitor_geometry(gdk_screen_get_default(), 0, &monitor);
    int width = 0, height = 0;
    gtk_widget_get_size_request(gtk->getContainer(), &width, &height);
    EXPECT_EQ(width, monitor.width);
    EXPECT_EQ(height, monitor.height);
    EXPECT_TRUE(m_home.logContains("Resizing fullscreen container\n"));

    m_listener.resizes.clear();
    // A configure of the full-screen window at x 10. Unlike the embedded case, no margin is taken
    // and the full 800 x 600 is heard; y stays 0 because the zeroed event leaves it so.
    GdkEventConfigure event{};
    event.type = GDK_CONFIGURE;
    event.x = 10;
    event.width = 800;
    event.height = 600;
    Toolkit::MainWindowPrivate::resizeCallback(fullscreen, &event, gtk);
    ASSERT_EQ(m_listener.resizes.size(), 1u);
    EXPECT_EQ(m_listener.resizes[0], (Resize{10, 0, 800, 600, false}));
}

// Wherever the full-screen window stood (a window manager without full screen places it
// as any other window) and wherever the browser moved the page's window meanwhile, the
// page's window is laid out from its own place again: the area is filled, with no margin.
TEST(MainWindow, LeavingFullScreenRequestsOnePixelMoreAndLaysThePageOutFromItsOwnPlace)
{
    // Each case gives where the full-screen window is configured, an optional configure of the
    // page's window during full screen, and the first resize heard after leaving.
    // GdkEventConfigure is filled in field order (type, window, send_event, x, y, width, height),
    // so the twm case stands at 80, 80 and the moved page at 0, 12.
    const struct {
        const char* what;
        GdkEventConfigure fullscreenAt;
        std::optional<GdkEventConfigure> pageAt;
        Resize heard;
    } cases[] = {
        {"over the monitor", {GDK_CONFIGURE, nullptr, 0, 0, 0, 1280, 1024}, {}, {0, 0, 640, 480, false}},
        {"where twm placed it", {GDK_CONFIGURE, nullptr, 0, 80, 80, 1280, 1024}, {}, {0, 0, 640, 480, false}},
        {"the page's window moved meanwhile",
         {GDK_CONFIGURE, nullptr, 0, 80, 80, 1280, 1024},
         GdkEventConfigure{GDK_CONFIGURE, nullptr, 0, 0, 12, 640, 480},
         {0, 12, 640, 480, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh main window for each case, so nothing from the previous case remains.
        MainWindowInSocket embedded(640, 480);
        LogHome& home = embedded.home;
        RecordingListener& listener = embedded.listener;
        Toolkit::MainWindow& mainWindow = embedded.mainWindow;
        Toolkit::MainWindowPrivate* gtk = mainWindow.get();
        ASSERT_TRUE(embedded.area.plugHasSize(640, 480));
        mainWindow.setFullscreen(true);
        // Lets the loop handle the events that going full screen caused before the synthetic
        // configure is fed.
        toolkit_test::RunLoopFor(50);
        GdkEventConfigure event = c.fullscreenAt;
        Toolkit::MainWindowPrivate::resizeCallback(gtk->getFullscreenWindow(), &event, gtk);
        // Drops what the full-screen configure reported, so only the page's move and the leaving
        // are checked.
        listener.resizes.clear();
        if (c.pageAt) {
            event = *c.pageAt;
            Toolkit::MainWindowPrivate::resizeCallback(gtk->getEmbeddedWindow(), &event, gtk);
            EXPECT_TRUE(listener.resizes.empty()) << "the page's window laid the full-screen windows out";
        }

        mainWindow.setFullscreen(false);
        EXPECT_EQ(gtk->getFullscreenWindow(), nullptr);
        EXPECT_EQ(ZelvaroWindows(), 0);
        EXPECT_EQ(gtk_widget_get_parent(gtk->getContainer()), gtk->getEmbeddedWindow());
        EXPECT_TRUE(home.logContains("size: 640 480\n"));
        // Both the container and the plug request 641 x 480, one pixel wider than the page, while
        // getWidth still reports 640.
        for (GtkWidget* widget : {gtk->getContainer(), gtk->getEmbeddedWindow()}) {
            int width = 0, height = 0;
            gtk_widget_get_size_request(widget, &width, &height);
            EXPECT_EQ(width, 641);
            EXPECT_EQ(height, 480);
        }
        ASSERT_FALSE(listener.resizes.empty());
        // The heard position is the page's own last place: 0, 0 when it never moved, and 0, 12
        // after the move, never the full-screen window's 80, 80. At x 0 no margin is cut, so the
        // full 640 x 480 is heard.
        EXPECT_EQ(listener.resizes[0], c.heard);
        EXPECT_EQ(mainWindow.getWidth(), 640);
        EXPECT_EQ(mainWindow.getHeight(), 480);
    }
}

// Full screen under each kind of window manager, the browser's window focused (under twm
// by its f.focus): the full-screen window lies over the monitor, by the window manager's
// doing where it does full screen (openbox), else by the program's own (twm, none),
// override-redirect, with the X focus, which goes back to the browser's window as full
// screen ends; the page is then laid out over the whole area again.
TEST(MainWindow, FullScreenCoversTheMonitorUnderEveryWindowManager)
{
    // placedByTheProgram is true where no window manager announces _NET_WM_STATE_FULLSCREEN, so
    // the program must put the window over the monitor itself. The case without a window manager
    // creates no manager object.
    const struct {
        const char* name;
        std::optional<km_test::WindowManagerKind> windowManager;
        bool placedByTheProgram;
    } cases[] = {
        {"openbox", km_test::WindowManagerKind::Openbox, false},
        {"twm", km_test::WindowManagerKind::Twm, true},
        {"none", {}, true},
    };
    GdkRectangle monitor;
    gdk_screen_get_monitor_geometry(gdk_screen_get_default(), 0, &monitor);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        toolkit_test::TempFolder folder;
        std::unique_ptr<km_test::WindowManager> windowManager;
        if (c.windowManager) {
            // Each window manager gets its configuration file in a fresh temporary folder for its
            // case.
            windowManager = std::make_unique<km_test::WindowManager>(*c.windowManager, folder.file("wm.conf"));
            ASSERT_TRUE(windowManager->running());
        }
        // (GDK asks the X server which window manager runs at most every 15 s.)
        ASSERT_TRUE(RunLoopUntil([&] {
            // Waits until GDK's answer about the full-screen hint agrees with the case, since GDK
            // may still hold the answer it had for the previous window manager.
            return !gdk_x11_screen_supports_net_wm_hint(
                       gdk_screen_get_default(), gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN")) ==
                   c.placedByTheProgram;
        }));
        MainWindowInSocket embedded(640, 480);
        Toolkit::MainWindow& mainWindow = embedded.mainWindow;
        Toolkit::MainWindowPrivate* gtk = mainWindow.get();
        ASSERT_TRUE(embedded.area.plugHasSize(640, 480));
        GdkWindow* browser = gtk_widget_get_window(embedded.area.toplevel());
        // The browser's top-level must be viewable before the pointer is moved onto it and the
        // focus is asked for.
        ASSERT_TRUE(RunLoopUntil([&] { return gdk_window_is_viewable(browser); }));
        // The pointer on the browser's window, which gets the focus as the window manager
        // gives it: twm's f.focus keeps it there, wherever the pointer goes.
        int x = 0, y = 0;
        gdk_window_get_origin(browser, &x, &y);
        ASSERT_TRUE(toolkit_test::PointAt(x + 320, y + 240));
        // Under twm the focus comes from F9 sent through xdotool; elsewhere GDK asks for it
        // directly.
        if (c.windowManager == km_test::WindowManagerKind::Twm)
            ASSERT_EQ(toolkit_test::Xdotool({"key", "F9"}), 0);
        else
            gdk_window_focus(browser, GDK_CURRENT_TIME);
        // Maps the X input focus to this process's top-level GDK window. It gives null when the
        // focus is on a window GDK does not know.
        const auto focusedTopLevel = [] {
            ::Window focus = 0;
            int revertTo = 0;
            XGetInputFocus(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), &focus, &revertTo);
            GdkWindow* window = gdk_window_lookup(focus);
            return window ? gdk_window_get_toplevel(window) : nullptr;
        };
        ASSERT_TRUE(RunLoopUntil([&] { return focusedTopLevel() == browser; }));

        mainWindow.setFullscreen(true);
        GtkWidget* fullscreen = gtk->getFullscreenWindow();
        ASSERT_NE(fullscreen, nullptr);
        // The main window's own record of who places the window must agree with what GDK reported
        // above.
        EXPECT_EQ(gtk->placesFullscreenItself(), c.placedByTheProgram);
        toolkit_test::XWindowBox box;
        // Reads the X geometry again after each short settle until it equals the monitor. The box
        // is kept outside the loop so that a failure prints the last geometry read.
        EXPECT_TRUE(RunLoopUntil([&] {
            toolkit_test::Settle(50);
            box = toolkit_test::XWindowGeometry(GDK_WINDOW_XID(gtk_widget_get_window(fullscreen)));
            return box.x == monitor.x && box.y == monitor.y && box.width == monitor.width &&
                   box.height == monitor.height;
        })) << box.x << "," << box.y << " " << box.width << "x" << box.height;
        // Only where the program places the window itself is it expected to take the keys and to
        // ignore page sizes larger than the monitor.
        if (c.placedByTheProgram) {
            EXPECT_TRUE(RunLoopUntil([&] { return focusedTopLevel() == gtk_widget_get_window(fullscreen); }))
                << "the full-screen window has not the keys";
            // The browser hands a page's size larger than the monitor meanwhile: the window
            // stays over the monitor.
            mainWindow.resize(monitor.width + 200, monitor.height + 100);
            toolkit_test::Settle(100);
            box = toolkit_test::XWindowGeometry(GDK_WINDOW_XID(gtk_widget_get_window(fullscreen)));
            EXPECT_EQ(box.width, monitor.width);
            EXPECT_EQ(box.height, monitor.height);
        }

        embedded.listener.resizes.clear();
        // Leaving full screen must give the focus back to the browser and lay the page out at 0, 0
        // over its whole 640 x 480.
        mainWindow.setFullscreen(false);
        EXPECT_TRUE(RunLoopUntil([&] { return focusedTopLevel() == browser; })) << "the browser has not the keys back";
        ASSERT_FALSE(embedded.listener.resizes.empty());
        EXPECT_EQ(embedded.listener.resizes[0], (Resize{0, 0, 640, 480, false}));
    }
}

TEST(MainWindow, RegisteringTwiceMovesTheListenerAndKeepsItsCount)
{
    LogHome home;
    RecordingListener first, second, absent;
    Toolkit::MainWindow mainWindow;
    // Appended in order: first, then second.
    mainWindow.registerListener(&first, false);
    mainWindow.registerListener(&second, false);
    // With true, the listener already in the list moves to the front instead of being added again,
    // and its count stays 1.
    mainWindow.registerListener(&second, true);
    EXPECT_EQ(second.activeCount(), 1);
    ASSERT_EQ(mainWindow.listeners().size(), 2u);
    EXPECT_EQ(mainWindow.listeners().listeners()[0], &second);
    // With false it moves to the back, still without a second entry.
    mainWindow.registerListener(&second, false);
    EXPECT_EQ(mainWindow.listeners().listeners()[1], &second);
    EXPECT_EQ(second.activeCount(), 1);
    EXPECT_TRUE(home.logContains("registering 0x"));

    // A listener never registered: only a log line results, and both the list size and its count
    // stay the same.
    mainWindow.removeListener(&absent);
    EXPECT_EQ(absent.activeCount(), 0);
    EXPECT_EQ(mainWindow.listeners().size(), 2u);
    EXPECT_TRUE(home.logContains("removing 0x"));
    mainWindow.removeListener(&first);
    EXPECT_EQ(first.activeCount(), 0);
    EXPECT_EQ(mainWindow.listeners().size(), 1u);
}

// A listener whose resize handler runs an action on the list.
class ActingListener : public RecordingListener {
public:
    // Records first and then runs the action, so a listener that removes itself still has its own
    // call recorded.
    bool onResizeMainWindow(int x, int y, int width, int height, bool flag) override
    {
        RecordingListener::onResizeMainWindow(x, y, width, height, flag);
        if (action)
            action();
        return true;
    }
    std::function<void()> action;
};

TEST(MainWindow, HandlersMayChangeTheListenerList)
{
    LogHome home;
    ActingListener first, second, third, added;
    Toolkit::MainWindow mainWindow;
    for (ActingListener* listener : {&first, &second, &third})
        mainWindow.registerListener(listener, false);
    // Runs during the first listener's turn. It removes itself and the second listener, which has
    // not been called yet, and adds a new one.
    first.action = [&] {
        mainWindow.removeListener(&first);
        mainWindow.removeListener(&second);
        mainWindow.registerListener(&added, false);
    };
    mainWindow.onResize(0, 0, 10, 10);
    EXPECT_EQ(first.resizes.size(), 1u);
    EXPECT_TRUE(second.resizes.empty());  // removed before its turn
    EXPECT_EQ(third.resizes.size(), 1u);
    EXPECT_TRUE(added.resizes.empty());  // added during the walk: it hears the next event
    // The second event reaches only third and added.
    mainWindow.onResize(0, 0, 20, 20);
    EXPECT_EQ(first.resizes.size(), 1u);
    EXPECT_EQ(added.resizes.size(), 1u);
    EXPECT_EQ(third.resizes.size(), 2u);
}

TEST(MainWindow, ChildWindowsAndTheTeardown)
{
    LogHome home;
    BrowserArea area(300, 200);
    auto mainWindow = std::make_unique<Toolkit::MainWindow>();
    RecordingListener listener;
    mainWindow->registerListener(&listener, false);
    mainWindow->create(area.handle(), 0, 0, 300, 200);
    ASSERT_TRUE(area.plugHasSize(300, 200));

    // Three child windows with no native parent; deleted lives on the heap so it can be destroyed
    // while the main window still exists.
    Toolkit::Window kept(new Toolkit::WindowPrivate(nullptr)), removed(new Toolkit::WindowPrivate(nullptr));
    auto deleted = std::make_unique<Toolkit::Window>(new Toolkit::WindowPrivate(nullptr));
    for (Toolkit::Window* window : {&kept, &removed, deleted.get()})
        mainWindow->addWindow(window);
    // Adding sets each window's main window to the MainWindowPrivate that mainWindow->get()
    // returns.
    EXPECT_EQ(kept.getMainWindow(), mainWindow.get());
    mainWindow->removeWindow(&removed);
    EXPECT_EQ(removed.getMainWindow(), nullptr);
    mainWindow->removeWindow(&removed);  // not in the list: nothing changes
    deleted.reset();                     // a deleted window leaves its main window
    // Only kept remains: removed was taken out, and deleted took itself out when it was destroyed.
    EXPECT_EQ(mainWindow->windows(), std::vector<Toolkit::Window*>{&kept});

    // A widget in the container goes with it; the plug stays in the socket.
    GtkWidget* child = gtk_label_new("child");
    gtk_fixed_put(GTK_FIXED(mainWindow->get()->getContainer()), child, 0, 0);
    // The weak pointer is set to null when the label is finalized, which is how the test sees it
    // destroyed with the container.
    gpointer childAlive = child;
    g_object_add_weak_pointer(G_OBJECT(child), &childAlive);
    GtkWidget* plug = mainWindow->get()->getEmbeddedWindow();

    // Destroying the main window tells the listener once, clears kept's main window and destroys
    // the container with its child, yet leaves the plug widget alive.
    mainWindow.reset();
    EXPECT_EQ(listener.destroyed, 1);
    EXPECT_EQ(kept.getMainWindow(), nullptr);
    EXPECT_EQ(childAlive, nullptr);
    EXPECT_TRUE(GTK_IS_PLUG(plug));
    EXPECT_TRUE(home.logContains("Toolkit::MainWindowPrivate::~MainWindowPrivate()"));
}

TEST(MainWindow, BackgroundColourIsAppliedOnlyWhenItChanges)
{
    MainWindowInSocket embedded(100, 100);
    Toolkit::MainWindow& mainWindow = embedded.mainWindow;
    GtkWidget* container = mainWindow.get()->getContainer();
    // {1, 1, 1, 1} is what a new main window holds: nothing changes (the container stays white).
    mainWindow.setBackgroundColor(Toolkit::Color{1, 1, 1, 1});
    EXPECT_EQ(gtk_widget_get_style(container)->bg[GTK_STATE_NORMAL].red, 0xFFFF);
    mainWindow.setBackgroundColor(uint32_t{0x336699});  // COLORREF: red 0x99, green 0x66, blue 0x33
    const GdkColor colour = gtk_widget_get_style(container)->bg[GTK_STATE_NORMAL];
    // Each 8-bit channel is widened to 16 bits by a shift of 8, so 0x99 becomes 0x9900.
    EXPECT_EQ(colour.red, 0x9900);
    EXPECT_EQ(colour.green, 0x6600);
    EXPECT_EQ(colour.blue, 0x3300);
}

#ifndef NDEBUG
// Only in builds with assertions on: create called from a thread other than the GUI thread aborts
// with a message naming the function. The parentheses are escaped because EXPECT_DEATH matches a
// regular expression.
TEST(MainWindowDeathTest, CreatingOnAWorkerThreadFailsTheGuiThreadCheck)
{
    EXPECT_DEATH(
        {
            Toolkit::MainWindow mainWindow;
            std::thread([&] { mainWindow.create(nullptr, 0, 0, 10, 10); }).join();
        },
        "GUI thread check failed: void Toolkit::MainWindowPrivate::create\\(void\\*, int, int, int, int\\) runs on thread");
}
#endif

}  // namespace
