/*
 * Connects one handler to a parent's size-allocate, run after GTK's own, and keeps a weak pointer
 * on the parent, so stop touches the parent only while it is still alive.
 */
#include "widgets/gtk/parent_allocation_watch.h"

#include "toolkit/gui_thread.h"

void ParentAllocationWatch::start(GtkWidget* parent, Handler handler, gpointer data)
{
    KM_ASSERT_GUI_THREAD();
    if (!parent || m_pParent)
        return;
    m_pParent = parent;
    g_object_add_weak_pointer(G_OBJECT(m_pParent), reinterpret_cast<gpointer*>(&m_pParent));
    m_nHandler = g_signal_connect_after(m_pParent, "size-allocate", G_CALLBACK(handler), data);
}

void ParentAllocationWatch::stop()
{
    KM_ASSERT_GUI_THREAD();
    if (!m_pParent)
        return;
    g_signal_handler_disconnect(m_pParent, m_nHandler);
    g_object_remove_weak_pointer(G_OBJECT(m_pParent), reinterpret_cast<gpointer*>(&m_pParent));
    m_pParent = nullptr;
}
