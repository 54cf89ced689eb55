#include "support/x_server_state.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace km_test {

namespace {

constexpr unsigned kButtonMasks[] = {Button1Mask, Button2Mask, Button3Mask, Button4Mask, Button5Mask};

// The server drops a gone client's grabs when it reads that client's end, which it has
// pending by the time its process has been waited for: a round trip or two of another
// connection's. A grab still there after these rounds has an owner that is connected.
constexpr int kGrabRounds = 10;
constexpr int kGrabRoundPauseMs = 20;

// The buttons held, and the pointer's place on the root window.
unsigned PointerOf(Display* display, int& x, int& y)
{
    Window root = 0, child = 0;
    int windowX = 0, windowY = 0;
    unsigned mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &windowX, &windowY, &mask);
    return mask;
}

// Lets go of every key and button held; what it let go of, in words ("key 50 held, ").
std::string LetGoOfKeysAndButtons(Display* display)
{
    std::string held;
    char keys[32];
    XQueryKeymap(display, keys);
    for (unsigned code = 8; code < 256; ++code) {
        if (keys[code / 8] & (1 << (code % 8))) {
            held += "key " + std::to_string(code) + " held, ";
            XTestFakeKeyEvent(display, code, False, CurrentTime);
        }
    }
    int x = 0, y = 0;
    const unsigned buttons = PointerOf(display, x, y);
    for (unsigned button = 1; button <= 5; ++button) {
        if (buttons & kButtonMasks[button - 1]) {
            held += "button " + std::to_string(button) + " held, ";
            XTestFakeButtonEvent(display, button, False, CurrentTime);
        }
    }
    XSync(display, False);
    return held;
}

// Whether another client holds the keyboard (or the pointer) grabbed: a grab of this
// connection's own is then refused. One that succeeds is ended at once. (It makes the
// focus and crossing events of a grab and its end, which only windows still open get.)
bool GrabbedByAnother(Display* display, bool keyboard)
{
    const Window root = DefaultRootWindow(display);
    for (int round = 0; round < kGrabRounds; ++round) {
        if (round > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(kGrabRoundPauseMs));
        const int result = keyboard ? XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime)
                                    : XGrabPointer(display, root, False, 0, GrabModeAsync, GrabModeAsync, None, None,
                                                   CurrentTime);
        if (result == GrabSuccess) {
            if (keyboard)
                XUngrabKeyboard(display, CurrentTime);
            else
                XUngrabPointer(display, CurrentTime);
            XSync(display, False);
            return false;
        }
        if (result != AlreadyGrabbed && result != GrabFrozen)
            return false;
    }
    return true;
}

// The grabs held, in words; this process's own (GDK's) are ended.
std::string EndGrabs(Display* display)
{
    std::string grabs;
    GdkDisplay* gdk = gdk_display_get_default();
    for (const bool keyboard : {true, false}) {
        if (!GrabbedByAnother(display, keyboard))
            continue;
        const char* const what = keyboard ? "a keyboard grab" : "a pointer grab";
        if (gdk) {
            if (keyboard)
                gdk_display_keyboard_ungrab(gdk, GDK_CURRENT_TIME);
            else
                gdk_display_pointer_ungrab(gdk, GDK_CURRENT_TIME);
            gdk_display_sync(gdk);
        }
        if (GrabbedByAnother(display, keyboard))
            grabs += std::string(what) + " of another client, which holds it still, ";
        else
            grabs += std::string(what) + " of this process, ended, ";
    }
    return grabs;
}

// Keeps its own connection: the tests' GDK connection sees the server's changes as any
// other client's.
class XServerStateKeeper : public testing::EmptyTestEventListener {
public:
    explicit XServerStateKeeper(Display* display) : m_display(display), m_root(DefaultRootWindow(display))
    {
        PointerOf(m_display, m_pointerX, m_pointerY);
        XGetInputFocus(m_display, &m_focus, &m_revert);
    }
    ~XServerStateKeeper() override { XCloseDisplay(m_display); }

    void OnTestStart(const testing::TestInfo&) override
    {
        const std::string left = putBack();
        if (!left.empty())
            std::fprintf(stderr, "x_server_state: the test before left %s; put back\n", left.c_str());
    }
    // Runs before the result is printed: a failure here is the test's.
    void OnTestEnd(const testing::TestInfo&) override { ExpectNothingHeldOnTheXServer(); }

private:
    // What differed from the first test's start, in words.
    std::string putBack()
    {
        std::string left = LetGoOfKeysAndButtons(m_display);
        int x = 0, y = 0;
        PointerOf(m_display, x, y);
        if (x != m_pointerX || y != m_pointerY) {
            left += "the pointer at " + std::to_string(x) + "," + std::to_string(y) + ", ";
            XWarpPointer(m_display, None, m_root, 0, 0, 0, 0, m_pointerX, m_pointerY);
        }
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        if (focus != m_focus) {
            left += "the focus on window " + std::to_string(focus) + ", ";
            XSetInputFocus(m_display, m_focus, m_revert, CurrentTime);
        }
        XSync(m_display, False);
        if (!left.empty())
            left.resize(left.size() - 2);
        return left;
    }

    Display* m_display;
    Window m_root;
    int m_pointerX = 0;
    int m_pointerY = 0;
    Window m_focus = PointerRoot;
    int m_revert = RevertToPointerRoot;
};

}  // namespace

void ExpectNothingHeldOnTheXServer()
{
    // What the test's own connection still has to send counts too.
    if (GdkDisplay* gdk = gdk_display_get_default())
        gdk_display_sync(gdk);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        ADD_FAILURE() << "x_server_state: cannot open the display";
        return;
    }
    std::string held = LetGoOfKeysAndButtons(display);
    held += EndGrabs(display);
    XCloseDisplay(display);
    if (!held.empty()) {
        held.resize(held.size() - 2);
        ADD_FAILURE() << "the test leaves the user's input held on the X server: " << held;
    }
}

XServerStateKeeping::XServerStateKeeping()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "x_server_state: cannot open the display\n");
        return;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        std::fprintf(stderr, "x_server_state: the X server has no XTest extension\n");
        XCloseDisplay(display);
        return;
    }
    m_listener = new XServerStateKeeper(display);
    testing::UnitTest::GetInstance()->listeners().Append(m_listener);
}

XServerStateKeeping::~XServerStateKeeping()
{
    if (m_listener)
        delete testing::UnitTest::GetInstance()->listeners().Release(m_listener);
}

}  // namespace km_test
