/*
 * Forwards icon state, log lines and the open query to the owning V2ORConnectingFlow, and watches
 * the parent widget's size-allocate signal so that ParentResized runs only on a real change of
 * size. FollowParent holds the parent through a GObject weak pointer, so a destroyed parent leaves
 * m_pParent null.
 */
#include "dialogs/gtk/v2or_connecting_flow_private.h"

#include <gtk/gtk.h>

#include "dialogs/v2or_connecting_flow.h"

V2ORConnectingFlowPrivate::~V2ORConnectingFlowPrivate()
{
    // Disconnects the handler and the weak pointer, so that neither refers to this object after it
    // dies.
    FollowParent(nullptr);
}

void V2ORConnectingFlowPrivate::SetIconState(DWORD type, int flag, int flag2)
{
    m_pFlow->_SetIconState(type, flag, flag2);
}

bool V2ORConnectingFlowPrivate::Write(CString line)
{
    return m_pFlow->_Write(line);
}

bool V2ORConnectingFlowPrivate::IsOpen()
{
    return m_pFlow->_IsOpen();
}

void V2ORConnectingFlowPrivate::FollowParent(GtkWidget* parent)
{
    if (parent == m_pParent)
        return;
    // A parent already destroyed has nulled m_pParent through the weak pointer, so nothing is
    // disconnected from it.
    if (m_pParent) {
        g_signal_handler_disconnect(m_pParent, m_allocatedHandler);
        g_object_remove_weak_pointer(G_OBJECT(m_pParent), reinterpret_cast<gpointer*>(&m_pParent));
    }
    m_pParent = parent;
    // The -1 sizes make the first allocation after a new parent always count as a change.
    m_nParentWidth = m_nParentHeight = -1;
    if (!parent)
        return;
    g_object_add_weak_pointer(G_OBJECT(parent), reinterpret_cast<gpointer*>(&m_pParent));
    m_allocatedHandler = g_signal_connect_after(parent, "size-allocate", G_CALLBACK(OnParentAllocated), this);
}

void V2ORConnectingFlowPrivate::OnParentAllocated(GtkWidget*, GdkRectangle* allocation, void* self)
{
    auto* half = static_cast<V2ORConnectingFlowPrivate*>(self);
    // Moving the dialog's window allocates the parent again at the same size: no loop.
    if (allocation->width == half->m_nParentWidth && allocation->height == half->m_nParentHeight)
        return;
    half->m_nParentWidth = allocation->width;
    half->m_nParentHeight = allocation->height;
    // Calls back into the dialog only after the new size is stored, so a same-size allocation from
    // that call returns early.
    half->m_pFlow->ParentResized();
}
