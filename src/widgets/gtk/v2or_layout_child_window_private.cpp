#include "widgets/gtk/v2or_layout_child_window_private.h"

#include "toolkit/gui_thread.h"
#include "toolkit/log.h"
#include "toolkit/messages/gui_call.h"
#include "widgets/v2or_layout_window.h"

V2ORLayoutChildWindowPrivate::~V2ORLayoutChildWindowPrivate()
{
    followParentLayout(false);
}

gboolean V2ORLayoutChildWindowPrivate::resizeCallback(GtkWidget* widget, GdkEventConfigure* event)
{
    TK_LOG("%d %d\n", event->width, event->height);
    const auto alive = m_pInterface->aliveToken();
    const int buffer = m_pInterface->m_nBufferWidth;
    m_pInterface->PrivResizeEvent(event->width, event->height);
    if (alive.expired())
        return FALSE;
    return resized(widget, event, m_pInterface->m_nBufferWidth != buffer);
}

void V2ORLayoutChildWindowPrivate::setWindowPos(int x, int y, int width, int height, int leftOffset, bool)
{
    setWindowPos(x, y, width, height, leftOffset);
}

void V2ORLayoutChildWindowPrivate::InvalidateParent()
{
    KM_ASSERT_GUI_THREAD();
    if (m_pParentWindow)
        gtk_widget_queue_draw(m_pParentWindow);
}

void V2ORLayoutChildWindowPrivate::followParentLayout(bool on)
{
    KM_ASSERT_GUI_THREAD();
    if (on == m_parentWatch.watching())
        return;
    if (!on) {
        m_parentWatch.stop();
        return;
    }
    // The area it is placed in now: only another one places it again.
    if (m_pParentWindow)
        gtk_widget_get_allocation(m_pParentWindow, &m_parentAllocation);
    m_parentWatch.start(m_pParentWindow, parentAllocated, this);
}

void V2ORLayoutChildWindowPrivate::parentAllocated(GtkWidget*, GtkAllocation* allocation, gpointer data)
{
    auto* self = static_cast<V2ORLayoutChildWindowPrivate*>(data);
    const GtkAllocation last = self->m_parentAllocation;
    self->m_parentAllocation = *allocation;
    if (allocation->x == last.x && allocation->y == last.y && allocation->width == last.width &&
        allocation->height == last.height)
        return;
    // A container taken out and put back (the plug-in area on the way back from full
    // screen) has a 1 x 1 allocation until it is laid out again.
    if (allocation->width <= 1 || allocation->height <= 1)
        return;
    V2ORLayoutWindow* window = self->m_pInterface;
    if (!window)
        return;
    TK_LOG_STATIC("the parent's new area: %d x %d\n", allocation->width, allocation->height);
    // Not inside the container's layout: the redraw moves and shows widgets in it.
    Toolkit::queueGUICall([window, alive = window->aliveToken()] {
        if (!alive.expired())
            window->Redraw(true);
    });
}
