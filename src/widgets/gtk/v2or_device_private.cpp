/*
 * Holds counted references on a GdkDrawable and its GdkGC. The drawable constructor takes one and
 * makes a new GC, the copy constructor adds one to each of the other's, and the destructor drops
 * whichever are held.
 */
#include "widgets/gtk/v2or_device_private.h"

#include "toolkit/gui_thread.h"

V2ORDevicePrivate::V2ORDevicePrivate(GdkDrawable* drawable) : m_eType(V2OR::DeviceDrawable)
{
    KM_ASSERT_GUI_THREAD();
    // A null or non-drawable pointer leaves both members null, so getSize then reports false.
    if (!drawable || !GDK_IS_DRAWABLE(drawable))
        return;
    m_pDrawable = GDK_DRAWABLE(g_object_ref(drawable));
    m_pGC = gdk_gc_new(m_pDrawable);
    gdk_gc_set_subwindow(m_pGC, GDK_CLIP_BY_CHILDREN);
}

V2ORDevicePrivate::V2ORDevicePrivate(V2OR::DeviceType type) : m_eType(type)
{
}

V2ORDevicePrivate::V2ORDevicePrivate(V2ORDevicePrivate& other) : m_eType(other.m_eType)
{
    // Copying a device that has neither drawable nor GC makes no GTK call.
    if (!other.m_pDrawable && !other.m_pGC)
        return;
    KM_ASSERT_GUI_THREAD();
    if (other.m_pDrawable)
        m_pDrawable = GDK_DRAWABLE(g_object_ref(other.m_pDrawable));
    if (other.m_pGC)
        m_pGC = GDK_GC(g_object_ref(other.m_pGC));
}

V2ORDevicePrivate::~V2ORDevicePrivate()
{
    if (!m_pDrawable && !m_pGC)
        return;
    KM_ASSERT_GUI_THREAD();
    if (m_pGC)
        g_object_unref(m_pGC);
    if (m_pDrawable)
        g_object_unref(m_pDrawable);
    m_pDrawable = nullptr;
}

bool V2ORDevicePrivate::getSize(int& width, int& height) const
{
    width = height = 0;
    if (!m_pDrawable)
        return false;
    KM_ASSERT_GUI_THREAD();
    gdk_drawable_get_size(m_pDrawable, &width, &height);
    return true;
}
