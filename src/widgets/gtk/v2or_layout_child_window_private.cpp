#include "widgets/gtk/v2or_layout_child_window_private.h"

#include "toolkit/gui_thread.h"
#include "toolkit/log.h"
#include "widgets/v2or_layout_window.h"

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
