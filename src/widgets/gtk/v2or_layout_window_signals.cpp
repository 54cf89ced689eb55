// The window half's GTK signals and GLib timers. Each trampoline calls the half given as
// data (its handlers are disconnected and its timers removed before it dies), catches
// what the window's code throws at the C boundary, and each callback takes the window's
// alive token before calling it: a handler may delete the window, and the half with it.
#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <exception>
#include <vector>

#include "toolkit/gui_thread.h"
#include "toolkit/log.h"
#include "widgets/gtk/v2or_layout_window_private.h"
#include "widgets/v2or_device.h"
#include "widgets/gtk/v2or_device_private.h"
#include "widgets/v2or_layout_window.h"

namespace {

// Runs a callback at the C boundary: nothing it throws crosses GTK's frames.
template <typename Callback>
gboolean Guarded(const char* name, gboolean fallback, Callback callback)
{
    KM_ASSERT_GUI_THREAD();
    try {
        return callback();
    } catch (const std::exception& error) {
        Toolkit::log(name, "n/a", "exception: %s\n", error.what());
    } catch (...) {
        Toolkit::log(name, "n/a", "exception\n");
    }
    return fallback;
}

// The requested and actual sizes of the window's children, which sharing out the free
// space may change.
std::vector<int> ChildSizes(V2ORLayoutWindow* window)
{
    std::vector<int> sizes;
    for (const V2ORLayoutElement* child : window->m_children)
        sizes.insert(sizes.end(), {child->m_nWidth, child->m_nHeight, child->m_nActualWidth, child->m_nActualHeight});
    return sizes;
}

// Button flags of element messages from the state of a GDK event: bit 0 left held,
// bit 1 right, bit 2 middle.
unsigned long ButtonFlags(guint state)
{
    return ((state & GDK_BUTTON1_MASK) ? 1u : 0u) | ((state & GDK_BUTTON3_MASK) ? 2u : 0u) |
           ((state & GDK_BUTTON2_MASK) ? 4u : 0u);
}

// A signal of the drawing widget to its callback on the half given as data.
template <typename Event, gboolean (V2ORLayoutWindowPrivate::*Callback)(GtkWidget*, Event*)>
gboolean SignalTrampoline(GtkWidget* widget, Event* event, gpointer data)
{
    return Guarded(__PRETTY_FUNCTION__, FALSE,
                   [&] { return (static_cast<V2ORLayoutWindowPrivate*>(data)->*Callback)(widget, event); });
}

// A timer of the half given as data to its callback.
template <gboolean (V2ORLayoutWindowPrivate::*Callback)()>
gboolean TimerTrampoline(gpointer data)
{
    return Guarded(__PRETTY_FUNCTION__, FALSE,
                   [&] { return (static_cast<V2ORLayoutWindowPrivate*>(data)->*Callback)(); });
}

// The widget went: the half lets go of it.
void WidgetGone(GtkWidget*, gpointer data)
{
    Guarded(__PRETTY_FUNCTION__, FALSE, [&] {
        static_cast<V2ORLayoutWindowPrivate*>(data)->forgetWidgets();
        return FALSE;
    });
}

// Starts a GLib timer of the half, in place of the one it had.
void StartTimer(guint& id, int ms, GSourceFunc callback, gpointer data)
{
    KM_ASSERT_GUI_THREAD();
    if (id)
        g_source_remove(id);
    id = g_timeout_add(static_cast<guint>(std::max(ms, 0)), callback, data);
}

void StopTimer(guint& id)
{
    KM_ASSERT_GUI_THREAD();
    if (id)
        g_source_remove(id);
    id = 0;
}

constexpr int kHoverMs = 500;

}  // namespace

void V2ORLayoutWindowPrivate::connectSignals()
{
    KM_ASSERT_GUI_THREAD();
    using Self = V2ORLayoutWindowPrivate;
    g_signal_connect(m_pWindow, "expose_event", G_CALLBACK((SignalTrampoline<GdkEventExpose, &Self::drawCallback>)),
                     this);
    g_signal_connect(m_pWindow, "motion_notify_event",
                     G_CALLBACK((SignalTrampoline<GdkEventMotion, &Self::motionCallback>)), this);
    const GCallback button = G_CALLBACK((SignalTrampoline<GdkEventButton, &Self::buttonCallback>));
    g_signal_connect(m_pWindow, "button_press_event", button, this);
    g_signal_connect(m_pWindow, "button_release_event", button, this);
    const GCallback key = G_CALLBACK((SignalTrampoline<GdkEventKey, &Self::keyCallback>));
    g_signal_connect(m_pWindow, "key_press_event", key, this);
    g_signal_connect(m_pWindow, "key_release_event", key, this);
    g_signal_connect_after(m_pWindow, "configure_event",
                           G_CALLBACK((SignalTrampoline<GdkEventConfigure, &Self::resizeCallback>)), this);
    const GCallback crossing = G_CALLBACK((SignalTrampoline<GdkEventCrossing, &Self::crossingCallback>));
    g_signal_connect(m_pWindow, "enter_notify_event", crossing, this);
    g_signal_connect(m_pWindow, "leave_notify_event", crossing, this);
    watchWidget(m_pWindow);
}

void V2ORLayoutWindowPrivate::watchWidget(GtkWidget* widget)
{
    KM_ASSERT_GUI_THREAD();
    g_signal_connect(widget, "destroy_event",
                     G_CALLBACK((SignalTrampoline<GdkEvent, &V2ORLayoutWindowPrivate::destroyCallback>)), this);
    // However the widget goes, the half lets go of it.
    g_signal_connect(widget, "destroy", G_CALLBACK(WidgetGone), this);
}

void V2ORLayoutWindowPrivate::StartConstantTimer(int ms)
{
    if (m_pWindow)
        StartTimer(m_nConstantTimer, ms, TimerTrampoline<&V2ORLayoutWindowPrivate::constantTimeoutCallback>, this);
}

void V2ORLayoutWindowPrivate::CancelConstantTimer()
{
    StopTimer(m_nConstantTimer);
}

void V2ORLayoutWindowPrivate::StartSingleTimer(int ms)
{
    StartTimer(m_nSingleTimer, ms, TimerTrampoline<&V2ORLayoutWindowPrivate::singleTimeoutCallback>, this);
}

void V2ORLayoutWindowPrivate::CancelSingleTimer()
{
    StopTimer(m_nSingleTimer);
}

void V2ORLayoutWindowPrivate::startHoverTimer()
{
    StartTimer(m_nHoverTimer, kHoverMs, TimerTrampoline<&V2ORLayoutWindowPrivate::hoverTimeoutCallback>, this);
}

void V2ORLayoutWindowPrivate::cancelHoverTimer()
{
    StopTimer(m_nHoverTimer);
}

// ---- Callbacks ----

gboolean V2ORLayoutWindowPrivate::resizeCallback(GtkWidget* widget, GdkEventConfigure* event)
{
    return resized(widget, event, false);
}

gboolean V2ORLayoutWindowPrivate::resized(GtkWidget* widget, GdkEventConfigure* event, bool contentChanged)
{
    TK_TRACE();
    V2ORLayoutWindow* window = m_pInterface;
    const auto alive = window->aliveToken();
    const std::vector<int> before = ChildSizes(window);
    window->UpdateFlexibleElements();
    const bool relaid = ChildSizes(window) != before;
    processMessageQueue();
    if (alive.expired())
        return FALSE;
    // The window resizes its widget itself, with its back buffer, after or before drawing
    // into it at that size: a configure that finds both alike and the layout unchanged
    // has nothing new to draw (a slide would otherwise draw every tick twice).
    int width = 0, height = 0;
    getBackBufferSize(width, height);
    if (contentChanged || relaid || width != event->width || height != event->height)
        window->Redraw(true);
    if (!alive.expired() && m_pWindow == widget)
        gtk_widget_queue_draw(widget);
    return FALSE;
}

gboolean V2ORLayoutWindowPrivate::motionCallback(GtkWidget*, GdkEventMotion* event)
{
    const auto alive = m_pInterface->aliveToken();
    m_pInterface->PrivMouseMoveEvent(ButtonFlags(event->state), static_cast<int>(event->x),
                                     static_cast<int>(event->y));
    if (alive.expired())
        return FALSE;
    startHoverTimer();
    processMessageQueue();
    return FALSE;
}

gboolean V2ORLayoutWindowPrivate::crossingCallback(GtkWidget*, GdkEventCrossing* event)
{
    const auto alive = m_pInterface->aliveToken();
    if (event->type == GDK_LEAVE_NOTIFY) {
        cancelHoverTimer();
        m_pInterface->PrivMouseLeaveEvent();
        if (alive.expired())
            return FALSE;
    } else if (event->type == GDK_ENTER_NOTIFY) {
        // The pointer is over the window from now on, moved there or not: a window shown
        // under a resting pointer (the toolbar called back from the nubbin) learns it at
        // once, as from a move there.
        m_pInterface->PrivMouseMoveEvent(ButtonFlags(event->state), static_cast<int>(event->x),
                                         static_cast<int>(event->y));
        if (alive.expired())
            return FALSE;
        startHoverTimer();
    }
    processMessageQueue();
    return FALSE;
}

gboolean V2ORLayoutWindowPrivate::buttonCallback(GtkWidget*, GdkEventButton* event)
{
    const auto alive = m_pInterface->aliveToken();
    const int x = static_cast<int>(event->x), y = static_cast<int>(event->y);
    if (event->button == 1) {
        if (event->type == GDK_BUTTON_PRESS)
            m_pInterface->PrivMouseLeftButtonDownEvent(1, x, y);
        else if (event->type == GDK_2BUTTON_PRESS)
            m_pInterface->PrivMouseLeftButtonDoubleClickEvent(1, x, y);
        else if (event->type == GDK_BUTTON_RELEASE)
            m_pInterface->PrivMouseLeftButtonUpEvent(1, x, y);
    } else if (event->button == 2) {
        if (event->type == GDK_BUTTON_PRESS)
            m_pInterface->PrivMouseMidButtonDownEvent(4, x, y);
        else if (event->type == GDK_BUTTON_RELEASE)
            m_pInterface->PrivMouseMidButtonUpEvent(4, x, y);
    }
    if (!alive.expired())
        processMessageQueue();
    return FALSE;
}

gboolean V2ORLayoutWindowPrivate::focusCallback(GtkWidget*, GdkEventFocus*)
{
    return FALSE;
}

gboolean V2ORLayoutWindowPrivate::keyCallback(GtkWidget*, GdkEventKey* event)
{
    const auto alive = m_pInterface->aliveToken();
    // On the press only: one key press acts once.
    if (event->type == GDK_KEY_PRESS && (event->keyval == GDK_Return || event->keyval == GDK_KP_Enter))
        m_pInterface->PrivEnterKeyEvent();
    if (!alive.expired())
        processMessageQueue();
    return FALSE;
}

gboolean V2ORLayoutWindowPrivate::drawCallback(GtkWidget* widget, GdkEventExpose* event)
{
    if (m_pBackBuffer && m_pDevice && widget->window)
        gdk_draw_drawable(widget->window, m_pDevice->get()->gc(), m_pBackBuffer, event->area.x, event->area.y,
                          event->area.x, event->area.y, event->area.width, event->area.height);
    processMessageQueue();
    return FALSE;
}

gboolean V2ORLayoutWindowPrivate::constantTimeoutCallback()
{
    if (!m_pWindow) {
        m_nConstantTimer = 0;  // the timer ends
        return FALSE;
    }
    const guint source = m_nConstantTimer;
    const auto alive = m_pInterface->aliveToken();
    m_pInterface->PrivTimerEvent();
    processMessageQueue();
    // The window stops its timer (here, inside the tick) once its work is done.
    return !alive.expired() && m_nConstantTimer == source ? TRUE : FALSE;
}

gboolean V2ORLayoutWindowPrivate::singleTimeoutCallback()
{
    m_nSingleTimer = 0;
    const auto alive = m_pInterface->aliveToken();
    m_pInterface->PrivSingleTimerEvent();
    if (!alive.expired())
        processMessageQueue();
    return FALSE;
}

gboolean V2ORLayoutWindowPrivate::hoverTimeoutCallback()
{
    m_nHoverTimer = 0;
    if (!m_pWindow || !m_pWindow->window)
        return FALSE;
    gint x = 0, y = 0;
    gdk_window_get_pointer(m_pWindow->window, &x, &y, nullptr);
    const auto alive = m_pInterface->aliveToken();
    m_pInterface->PrivMouseHoverEvent(0, x, y);
    if (!alive.expired())
        processMessageQueue();
    return FALSE;
}

gboolean V2ORLayoutWindowPrivate::destroyCallback(GtkWidget*, GdkEvent*)
{
    // The X window went under us; GTK destroys a top-level's widget next, and "destroy"
    // makes the half let go of it. The window stays for its owner to delete.
    TK_TRACE();
    return FALSE;
}
