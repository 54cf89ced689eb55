#include "toolkit/gtk/grab_focus_events.h"

#include "toolkit/gtk/gdk_x11.h"
#include "toolkit/gui_thread.h"

namespace Toolkit {

namespace {

// The raw FocusOut that GDK translated last, when it was the last X event it translated:
// GDK reads no further X event before it delivers the focus change that one made.
struct RawFocusOut {
    GdkWindow* toplevel = nullptr;  // compared only, never followed
    int mode = NotifyNormal;
};

RawFocusOut s_lastFocusOut;
int s_watchers = 0;

GdkFilterReturn rememberFocusOut(GdkXEvent* xevent, GdkEvent*, gpointer)
{
    const auto* event = static_cast<const XEvent*>(xevent);
    s_lastFocusOut = {};
    if (event->type != FocusOut)
        return GDK_FILTER_CONTINUE;
    // GDK's focus window inside a top-level maps to that top-level.
    GdkDisplay* display = gdk_x11_lookup_xdisplay(event->xfocus.display);
    GdkWindow* window = display ? gdk_window_lookup_for_display(display, event->xfocus.window) : nullptr;
    if (window)
        s_lastFocusOut = {gdk_window_get_toplevel(window), event->xfocus.mode};
    return GDK_FILTER_CONTINUE;
}

// The keys go to a window of `toplevel`: the X focus is in it, or follows the pointer
// that rests on it.
bool keyboardGoesTo(GdkDisplay* display, GdkWindow* toplevel)
{
    ::Window focus = 0;
    int revertTo = 0;
    XGetInputFocus(GDK_DISPLAY_XDISPLAY(display), &focus, &revertTo);
    GdkWindow* window = focus == PointerRoot ? gdk_display_get_window_at_pointer(display, nullptr, nullptr)
                                             : gdk_window_lookup_for_display(display, focus);
    return window && gdk_window_get_toplevel(window) == toplevel;
}

// The keyboard grab this program holds is `widget`'s own. Another window of the same
// top-level is not: where the plug-in runs in the browser's process that top-level is the
// browser's, and a window of it that takes the keyboard (a menu bar opened from the
// keyboard) takes the keys from the plug-in.
bool keyboardGrabbedBy(GdkDisplay* display, GtkWidget* widget)
{
    GdkWindow* grabWindow = nullptr;
    if (!gdk_keyboard_grab_info_libgtk_only(display, &grabWindow, nullptr) || !grabWindow)
        return false;
    return grabWindow == gtk_widget_get_window(widget);
}

}  // namespace

void watchGrabFocusEvents()
{
    KM_ASSERT_GUI_THREAD();
    if (s_watchers++ == 0)
        gdk_window_add_filter(nullptr, rememberFocusOut, nullptr);
}

void unwatchGrabFocusEvents()
{
    KM_ASSERT_GUI_THREAD();
    if (s_watchers > 0 && --s_watchers == 0) {
        gdk_window_remove_filter(nullptr, rememberFocusOut, nullptr);
        s_lastFocusOut = {};
    }
}

bool focusOutIsOwnGrabs(GtkWidget* widget)
{
    KM_ASSERT_GUI_THREAD();
    GdkEvent* current = gtk_get_current_event();
    if (!current)
        return false;
    const bool fromRawFocusOut = current->type == GDK_FOCUS_CHANGE && !current->focus_change.in &&
                                 s_lastFocusOut.toplevel && current->focus_change.window == s_lastFocusOut.toplevel;
    gdk_event_free(current);
    if (!fromRawFocusOut)
        return false;
    GdkDisplay* display = gtk_widget_get_display(widget);
    switch (s_lastFocusOut.mode) {
    case NotifyGrab:
    case NotifyWhileGrabbed:
        // No other client can grab the keyboard while this one holds it; another window of
        // this program that holds it (a popup or a menu bar of the browser around the
        // plug-in) has the keys, as another client's would.
        return keyboardGrabbedBy(display, widget);
    case NotifyUngrab:
        // The keys go back where the X focus is: still here, the grab's end took nothing.
        return keyboardGoesTo(display, s_lastFocusOut.toplevel);
    default:
        return false;
    }
}

}  // namespace Toolkit
