/*
 * Creates the history window's drawing area with scroll events enabled, reports wheel notches up
 * and down to the window's control event handler, and draws the notification background. The
 * trampoline catches any exception at the GTK boundary and logs it.
 */
#include "dialogs/gtk/v2or_history_window_private.h"

#include <exception>

#include "toolkit/gui_thread.h"
#include "toolkit/log.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_layout_window.h"

namespace {

// The wheel at the C boundary: nothing the window's code throws crosses GTK's frames.
gboolean ScrollTrampoline(GtkWidget* widget, GdkEventScroll* event, gpointer data)
{
    KM_ASSERT_GUI_THREAD();
    try {
        return static_cast<V2ORHistoryWindowPrivate*>(data)->scrollCallback(widget, event);
    } catch (const std::exception& error) {
        Toolkit::log(__PRETTY_FUNCTION__, "n/a", "exception: %s\n", error.what());
    } catch (...) {
        Toolkit::log(__PRETTY_FUNCTION__, "n/a", "exception\n");
    }
    // FALSE after an exception lets GTK pass the event on to other handlers.
    return FALSE;
}

}  // namespace

void V2ORHistoryWindowPrivate::create(int x, int y)
{
    V2ORLayoutChildWindowPrivate::create(x, y);
    // The base create may leave no widget; then no scroll handler is connected.
    if (!m_pWindow)
        return;
    gtk_widget_add_events(m_pWindow, GDK_SCROLL_MASK);
    g_signal_connect(m_pWindow, "scroll_event", G_CALLBACK(ScrollTrampoline), this);
}

void V2ORHistoryWindowPrivate::DrawSelfBackground(V2ORDevice*, int width, int height, int row1, int row2, int row3)
{
    m_background.DrawOnto(*this, width, height, row1, row2, row3);
}

gboolean V2ORHistoryWindowPrivate::scrollCallback(GtkWidget*, GdkEventScroll* event)
{
    // Only up and down notches are handled; other directions return FALSE so GTK can pass them on.
    if (!m_pInterface || (event->direction != GDK_SCROLL_UP && event->direction != GDK_SCROLL_DOWN))
        return FALSE;
    // The handler may destroy the window; the token tells whether it still lives before its
    // message queue is processed.
    const auto alive = m_pInterface->aliveToken();
    m_pInterface->ControlEventHandler(m_pInterface->m_nID, ControlEventWheel,
                                      event->direction == GDK_SCROLL_UP ? 1 : 0, 0);
    if (!alive.expired())
        processMessageQueue();
    // TRUE stops GTK from passing a handled notch on.
    return TRUE;
}
