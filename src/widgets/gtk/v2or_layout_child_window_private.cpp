#include "widgets/gtk/v2or_layout_child_window_private.h"

#include "toolkit/gui_thread.h"
#include "toolkit/log.h"
#include "toolkit/messages/gui_call.h"
#include "widgets/v2or_layout_window.h"

V2ORLayoutChildWindowPrivate::~V2ORLayoutChildWindowPrivate()
{
    waitForParentRoom(false);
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

void V2ORLayoutChildWindowPrivate::waitForParentRoom(bool on)
{
    if (on)
        m_parentWatch.start(m_pParentWindow, parentAllocated, this);
    else
        m_parentWatch.stop();
}

void V2ORLayoutChildWindowPrivate::parentAllocated(GtkWidget*, GtkAllocation* allocation, gpointer data)
{
    // A container taken out and put back (the plug-in area on the way back from full
    // screen) has a 1 x 1 allocation until it is laid out again.
    if (allocation->width <= 1 || allocation->height <= 1)
        return;
    auto* self = static_cast<V2ORLayoutChildWindowPrivate*>(data);
    self->waitForParentRoom(false);
    V2ORLayoutWindow* window = self->m_pInterface;
    if (!window)
        return;
    TK_LOG_STATIC("the parent has room again: %d x %d\n", allocation->width, allocation->height);
    // Not inside the container's layout: the redraw moves and shows widgets in it.
    Toolkit::queueGUICall([window, alive = window->aliveToken()] {
        if (!alive.expired())
            window->Redraw(true);
    });
}
