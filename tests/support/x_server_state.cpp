#include "support/x_server_state.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace km_test {

namespace {

constexpr unsigned kButtonMasks[] = {Button1Mask, Button2Mask, Button3Mask, Button4Mask, Button5Mask};

// Keeps its own connection: the tests' GDK connection sees the server's changes as any
// other client's.
class XServerStateKeeper : public testing::EmptyTestEventListener {
public:
    explicit XServerStateKeeper(Display* display) : m_display(display), m_root(DefaultRootWindow(display))
    {
        pointer(m_pointerX, m_pointerY);
        XGetInputFocus(m_display, &m_focus, &m_revert);
    }
    ~XServerStateKeeper() override { XCloseDisplay(m_display); }

    void OnTestStart(const testing::TestInfo&) override
    {
        const std::string left = putBack();
        if (!left.empty())
            std::fprintf(stderr, "x_server_state: the test before left %s; put back\n", left.c_str());
    }

private:
    // The pointer's place on the root window; the buttons held.
    unsigned pointer(int& x, int& y)
    {
        Window root = 0, child = 0;
        int windowX = 0, windowY = 0;
        unsigned mask = 0;
        XQueryPointer(m_display, m_root, &root, &child, &x, &y, &windowX, &windowY, &mask);
        return mask;
    }
    // What differed from the first test's start, in words.
    std::string putBack()
    {
        std::string left;
        char keys[32];
        XQueryKeymap(m_display, keys);
        for (unsigned code = 8; code < 256; ++code) {
            if (keys[code / 8] & (1 << (code % 8))) {
                left += "key " + std::to_string(code) + " held, ";
                XTestFakeKeyEvent(m_display, code, False, CurrentTime);
            }
        }
        int x = 0, y = 0;
        const unsigned buttons = pointer(x, y);
        for (unsigned button = 1; button <= 5; ++button) {
            if (buttons & kButtonMasks[button - 1]) {
                left += "button " + std::to_string(button) + " held, ";
                XTestFakeButtonEvent(m_display, button, False, CurrentTime);
            }
        }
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
