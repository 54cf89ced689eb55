#include "browser_input.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>

namespace tb {

namespace {

// The X display when it has XTest, else null (with a message).
Display* TestDisplay()
{
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    int event = 0, error = 0, major = 0, minor = 0;
    if (!display || !XTestQueryExtension(display, &event, &error, &major, &minor)) {
        std::fprintf(stderr, "embedhost: the X server has no XTest extension\n");
        return nullptr;
    }
    return display;
}

void PressAndRelease(Display* display, KeyCode code, bool shifted)
{
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    if (shifted)
        XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (shifted)
        XTestFakeKeyEvent(display, shift, False, CurrentTime);
}

}  // namespace

bool MoveTo(GtkWidget* widget, int x, int y)
{
    Display* display = TestDisplay();
    GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!display || !window) {
        if (display)
            std::fprintf(stderr, "embedhost: nothing to point at yet\n");
        return false;
    }
    int originX = 0, originY = 0;
    gdk_window_get_origin(window, &originX, &originY);
    const int screenX = originX + x, screenY = originY + y;
    XTestFakeMotionEvent(display, -1, screenX, screenY, CurrentTime);
    // A server of several screens joined by Xinerama (Xephyr's) may keep XTest's motion on
    // the screen the pointer is on: the pointer is warped there then, as xdotool moves it.
    ::Window root = 0, child = 0;
    int atX = 0, atY = 0, inX = 0, inY = 0;
    unsigned int buttons = 0;
    const ::Window rootWindow = GDK_WINDOW_XID(gdk_get_default_root_window());
    if (!XQueryPointer(display, rootWindow, &root, &child, &atX, &atY, &inX, &inY, &buttons) || atX != screenX ||
        atY != screenY)
        XWarpPointer(display, None, rootWindow, 0, 0, 0, 0, screenX, screenY);
    XFlush(display);
    return true;
}

bool ClickAt(GtkWidget* widget, int x, int y)
{
    if (!MoveTo(widget, x, y))
        return false;
    Display* display = TestDisplay();
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    return true;
}

bool TypeText(const std::string& text)
{
    Display* display = TestDisplay();
    if (!display)
        return false;
    bool typed = true;
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        // Printable ASCII characters are their own keysyms.
        const KeySym keysym = byte == '\n' ? XK_Return : (byte >= 0x20 && byte < 0x7F ? byte : NoSymbol);
        const KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
        if (code == 0) {
            std::fprintf(stderr, "embedhost: cannot type the character 0x%02x\n", byte);
            typed = false;
            continue;
        }
        // The keysym on the key's first level needs no Shift.
        PressAndRelease(display, code, XkbKeycodeToKeysym(display, code, 0, 0) != keysym);
    }
    XFlush(display);
    return typed;
}

}  // namespace tb
