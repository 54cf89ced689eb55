// Input of a scroll window beyond the plain window's: key commands, the keyboard grab
// that follows the pointer and the focus, grab-scroll panning and input-method commits.
#include <algorithm>
#include <climits>

#include "base/cstring.h"
#include "toolkit/windows/event_translator.h"
#include "toolkit/gtk/grab_focus_events.h"
#include "toolkit/gtk/main_window_private.h"
#include "toolkit/gtk/scroll_window_private.h"
#include "toolkit/gui_thread.h"
#include "toolkit/log.h"
#include "toolkit/windows/main_window.h"
#include "toolkit/windows/notification.h"
#include "toolkit/windows/window.h"
#include "transport/kmc_context.h"

namespace Toolkit {

namespace {

constexpr unsigned int kShiftL = 0xFFE1;
// Catalogue texts of the grab-scroll notices.
constexpr int kGrabScrollOnText = 170;
constexpr int kGrabScrollOffText = 491;

}  // namespace

gboolean ScrollWindowPrivate::keyCallback(GtkWidget*, GdkEventKey* event, gpointer data)
{
    KM_ASSERT_GUI_THREAD();
    if (!data) {
        TK_LOG_STATIC("WARNING: called without window\n");
        return FALSE;
    }
    auto* self = static_cast<ScrollWindowPrivate*>(data);
    const unsigned int command = EventTranslator::getInstance()->translateKeyEvent(event->keyval);
    if (event->type == GDK_KEY_RELEASE) {
        if (command == EventTranslator::kNone)
            self->_keyUp(event->keyval, event->hardware_keycode);
        return TRUE;
    }
    switch (command) {
    case EventTranslator::kZoomIn:
        self->_zoomIn();
        break;
    case EventTranslator::kZoomOut:
        self->_zoomOut();
        break;
    case EventTranslator::kScrollUp:
        self->scrollUp();
        break;
    case EventTranslator::kScrollDown:
        self->scrollDown();
        break;
    case EventTranslator::kScrollLeft:
        self->scrollLeft();
        break;
    case EventTranslator::kScrollRight:
        self->scrollRight();
        break;
    case EventTranslator::kToggleGrabScroll:
        self->toggleGrabScroll();
        break;
    default:
        self->_keyDown(event->keyval, event->hardware_keycode);
        break;
    }
    return TRUE;
}

// GTK takes the focus from a widget whose top-level still has it when the focus moves to
// another widget of that window (the top-level itself losing the focus clears its own
// flags first).
bool ScrollWindowPrivate::toplevelKeepsFocus(GtkWidget* widget)
{
    GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
    return GTK_IS_WINDOW(toplevel) && gtk_window_is_active(GTK_WINDOW(toplevel)) &&
           gtk_window_has_toplevel_focus(GTK_WINDOW(toplevel));
}

// Crossings that a grab or an ungrab causes change nothing: only the pointer itself
// entering or leaving the layout moves the keyboard grab. The pointer's first position
// inside comes with its entry (from a scroll bar, say) and with no motion event of its
// own: it goes to the listeners as a move.
gboolean ScrollWindowPrivate::crossingCallback(GtkWidget*, GdkEventCrossing* event, gpointer data)
{
    KM_ASSERT_GUI_THREAD();
    if (!data) {
        TK_LOG_STATIC("WARNING: called without window\n");
        return FALSE;
    }
    if (event->mode != GDK_CROSSING_NORMAL)
        return FALSE;
    auto* self = static_cast<ScrollWindowPrivate*>(data);
    if (event->type == GDK_ENTER_NOTIFY) {
        self->takeKeyboard();
        self->_mouseMove(static_cast<int>(event->x), static_cast<int>(event->y), buttonsFromState(event->state));
    } else if (event->type == GDK_LEAVE_NOTIFY) {
        self->loseKeyboard(KeyboardLoss::Pointer);
    }
    return TRUE;
}

// The grabbed keys reach the listeners through the toplevel's focus widget, which the
// layout may have lost (while it was insensitive, or to a dialog, for one).
void ScrollWindowPrivate::takeKeyboard()
{
    setFocus();
    lockKeyboard();
    _setFocus();
}

void ScrollWindowPrivate::loseKeyboard(KeyboardLoss how)
{
    releaseKeyboard();
    _killFocus(how);
}

// The layout's own windows only: a window over it (a popup, a child) holds the pointer.
bool ScrollWindowPrivate::pointerRestsOnLayout() const
{
    KM_ASSERT_GUI_THREAD();
    if (!m_pWidget || !gtk_widget_get_realized(m_pWidget))
        return false;
    GdkWindow* under = gdk_display_get_window_at_pointer(gtk_widget_get_display(m_pWidget), nullptr, nullptr);
    return under && (under == gtk_widget_get_window(m_pWidget) ||
                     under == gtk_layout_get_bin_window(GTK_LAYOUT(m_pWidget)));
}

// GTK drops the crossings of an insensitive widget, and a pointer that stays put sends
// none later: the user's pointer over the layout as it is enabled means it is theirs.
bool ScrollWindowPrivate::enable()
{
    if (!WindowPrivate::enable())
        return false;
    if (pointerRestsOnLayout())
        takeKeyboard();
    return true;
}

// The focus-out that the layout's own keyboard grab brings its top-level (where the X
// focus rests on that top-level itself) is no loss: the keys still come here.
gboolean ScrollWindowPrivate::focusCallback(GtkWidget* widget, GdkEventFocus* event, gpointer data)
{
    KM_ASSERT_GUI_THREAD();
    if (!data) {
        TK_LOG_STATIC("WARNING: called without window\n");
        return FALSE;
    }
    auto* self = static_cast<ScrollWindowPrivate*>(data);
    if (event->in)
        self->_setFocus();
    else if (toplevelKeepsFocus(widget))
        self->loseKeyboard(KeyboardLoss::Inside);
    else if (focusOutIsOwnGrabs(widget))
        TK_LOG_STATIC("the top-level's focus-out is a keyboard grab's own\n");
    else
        self->loseKeyboard(KeyboardLoss::Focus);
    return TRUE;
}

// Another window of this program grabbed the keyboard from the layout: the keys go there
// now. A window of the plug-in took it within the plug-in; any other (a menu of a browser
// that runs the plug-in in its own process, or a window of the browser's top-level, which
// in a window is the layout's too) took it from the plug-in, as another client's grab
// would. A break with no grab window is the layout's own window going or hidden.
gboolean ScrollWindowPrivate::grabBrokenCallback(GtkWidget*, GdkEventGrabBroken* event, gpointer data)
{
    KM_ASSERT_GUI_THREAD();
    if (!data) {
        TK_LOG_STATIC("WARNING: called without window\n");
        return FALSE;
    }
    if (!event->keyboard)
        return FALSE;
    auto* self = static_cast<ScrollWindowPrivate*>(data);
    const bool inside = !event->grab_window || self->isPlugInWindow(event->grab_window);
    self->_killFocus(inside ? KeyboardLoss::Inside : KeyboardLoss::Focus);
    return FALSE;
}

// The main window's container holds every window of the plug-in, in the page and in full
// screen.
bool ScrollWindowPrivate::isPlugInWindow(GdkWindow* window) const
{
    MainWindow* main = m_pWindow ? m_pWindow->getMainWindow() : nullptr;
    GtkWidget* container = main && main->get() ? main->get()->getContainer() : nullptr;
    GdkWindow* plugIn = container ? gtk_widget_get_window(container) : nullptr;
    for (; plugIn && window; window = gdk_window_get_parent(window))
        if (window == plugIn)
            return true;
    return false;
}

// The first character of the text becomes a key press and release (an upper-case letter
// inside Shift_L); the rest is not used. Text that is not UTF-8 is dropped.
void ScrollWindowPrivate::commitCallback(GtkIMContext*, const gchar* text, gpointer data)
{
    KM_ASSERT_GUI_THREAD();
    if (!data) {
        TK_LOG_STATIC("WARNING: called without window\n");
        return;
    }
    auto* self = static_cast<ScrollWindowPrivate*>(data);
    glong length = 0;
    gunichar* characters = text ? g_utf8_to_ucs4(text, -1, nullptr, &length, nullptr) : nullptr;
    if (!characters)
        return;
    if (length > 0) {
        const unsigned int keysym = gdk_unicode_to_keyval(characters[0]);
        const bool shifted = gdk_keyval_is_upper(keysym) && !gdk_keyval_is_lower(keysym);
        if (shifted)
            self->_keyDown(kShiftL);
        self->_keyDown(keysym);
        self->_keyUp(keysym);
        if (shifted)
            self->_keyUp(kShiftL);
    }
    g_free(characters);
}

// ---- Grab-scroll ----

void ScrollWindowPrivate::enableGrabScroll()
{
    TK_TRACE();
    CKMContext* context = m_pWindow ? m_pWindow->getKMContext() : nullptr;
    const CString text = context ? context->GetMsg(kGrabScrollOnText) : CString();
    Notification notice(m_pWindow, text.GetString(), 0);
    m_bGrabScroll = true;
    m_anchorX = m_anchorY = -1;
}

void ScrollWindowPrivate::disableGrabScroll()
{
    TK_TRACE();
    CKMContext* context = m_pWindow ? m_pWindow->getKMContext() : nullptr;
    const CString text = context ? context->GetMsg(kGrabScrollOffText) : CString();
    Notification notice(m_pWindow, text.GetString(), 0);
    m_bGrabScroll = false;
    m_anchorX = m_anchorY = -1;
}

void ScrollWindowPrivate::toggleGrabScroll()
{
    if (m_bGrabScroll)
        disableGrabScroll();
    else
        enableGrabScroll();
}

void ScrollWindowPrivate::takeAnchor()
{
    KM_ASSERT_GUI_THREAD();
    if (!m_pWidget)
        return;
    gint x = 0, y = 0;
    gdk_display_get_pointer(gtk_widget_get_display(m_pWidget), nullptr, &x, &y, nullptr);
    m_anchorX = x;
    m_anchorY = y;
    m_savedV = getVScrollbarPosition();
    m_savedH = getHScrollbarPosition();
}

void ScrollWindowPrivate::clearAnchor()
{
    m_anchorX = m_anchorY = -1;
    m_savedV = m_savedH = -1;
}

// A click into the layout gives it the keyboard, whether or not the pointer came in
// since the layout lost it.
bool ScrollWindowPrivate::_mouseButtonDown(int x, int y, DWORD button)
{
    takeKeyboard();
    if (!m_bGrabScroll)
        return WindowPrivate::_mouseButtonDown(x, y, button);
    takeAnchor();
    return true;
}

bool ScrollWindowPrivate::_mouseMove(int x, int y, DWORD buttons)
{
    if (!m_bGrabScroll || !(buttons & 1))
        return WindowPrivate::_mouseMove(x, y, buttons);
    if (m_anchorX == -1)
        takeAnchor();
    else
        redraw();
    return true;
}

bool ScrollWindowPrivate::_mouseButtonUp(int x, int y, DWORD button)
{
    if (!m_bGrabScroll)
        return WindowPrivate::_mouseButtonUp(x, y, button);
    clearAnchor();
    return true;
}

// While dragging, each paint first moves the positions so that the content follows the
// pointer: moving it left by n pixels raises the horizontal position by n.
bool ScrollWindowPrivate::_draw(GdkEventExpose* event)
{
    KM_ASSERT_GUI_THREAD();
    if (m_anchorX != -1 && m_pWidget) {
        gint x = 0, y = 0;
        gdk_display_get_pointer(gtk_widget_get_display(m_pWidget), nullptr, &x, &y, nullptr);
        const long long horizontal = static_cast<long long>(m_anchorX) + m_savedH - x;
        const long long vertical = static_cast<long long>(m_anchorY) + m_savedV - y;
        setHScrollbarPosition(static_cast<unsigned int>(std::clamp<long long>(horizontal, 0, UINT_MAX)));
        setVScrollbarPosition(static_cast<unsigned int>(std::clamp<long long>(vertical, 0, UINT_MAX)));
    }
    return WindowPrivate::_draw(event);
}

}  // namespace Toolkit
