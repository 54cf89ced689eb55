// The GUI suites' check of what a test leaves held on the X server: each kind of input
// left held fails the test that left it, named, and is let go of or ended, so the check
// that follows finds the server clean.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "support/x_server_state.h"

namespace {

Display* GdkXDisplay()
{
    return GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
}

// A mapped window of this process to grab the keyboard and the pointer on.
class GrabWindow {
public:
    GrabWindow() : m_window(gtk_window_new(GTK_WINDOW_POPUP))
    {
        gtk_window_resize(GTK_WINDOW(m_window), 40, 40);
        gtk_widget_show_now(m_window);
    }
    ~GrabWindow() { gtk_widget_destroy(m_window); }
    GrabWindow(const GrabWindow&) = delete;
    GrabWindow& operator=(const GrabWindow&) = delete;

    GdkWindow* window() const { return gtk_widget_get_window(m_window); }

private:
    GtkWidget* m_window;
};

TEST(XServerState, InputLeftHeldFailsTheTestNamedAndIsPutBack)
{
    GrabWindow window;
    // Another client of the server: grabs it holds end only with its connection.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const unsigned keyA = XKeysymToKeycode(GdkXDisplay(), XK_a);
    struct Case {
        const char* name;
        std::function<void()> leave;
        std::string named;
    };
    const Case cases[] = {
        {"a key held", [&] { XTestFakeKeyEvent(GdkXDisplay(), keyA, True, CurrentTime); },
         "key " + std::to_string(keyA) + " held"},
        {"a button held", [] { XTestFakeButtonEvent(GdkXDisplay(), 1, True, CurrentTime); }, "button 1 held"},
        {"this process's keyboard grab",
         [&] { ASSERT_EQ(gdk_keyboard_grab(window.window(), FALSE, GDK_CURRENT_TIME), GDK_GRAB_SUCCESS); },
         "a keyboard grab of this process, ended"},
        {"this process's pointer grab",
         [&] {
             ASSERT_EQ(gdk_pointer_grab(window.window(), FALSE, GDK_BUTTON_PRESS_MASK, nullptr, nullptr,
                                        GDK_CURRENT_TIME),
                       GDK_GRAB_SUCCESS);
         },
         "a pointer grab of this process, ended"},
        {"another client's keyboard grab",
         [&] {
             ASSERT_EQ(XGrabKeyboard(other, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync, CurrentTime),
                       GrabSuccess);
             XSync(other, False);
         },
         "a keyboard grab of another client, which holds it still"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(c.leave());
        EXPECT_NONFATAL_FAILURE(km_test::ExpectNothingHeldOnTheXServer(),
                                "the test leaves the user's input held on the X server: " + c.named);
        // Another client's grab goes with its connection; the rest was put back.
        XUngrabKeyboard(other, CurrentTime);
        XSync(other, False);
        km_test::ExpectNothingHeldOnTheXServer();
    }
    XCloseDisplay(other);
}

}  // namespace
