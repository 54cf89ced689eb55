#include "widgets/gtk/ancestor_configure_watch.h"

#include <algorithm>

#include "toolkit/gtk/gdk_x11.h"
#include "toolkit/gui_thread.h"

namespace {

// A chain deeper than this is not a real window tree (a loop of a broken server).
constexpr size_t kMaxDepth = 64;

}  // namespace

void AncestorConfigureWatch::start(GtkWidget* widget, Handler handler, gpointer data)
{
    KM_ASSERT_GUI_THREAD();
    if (!widget || (m_handler && m_pWidget == widget))
        return;
    // The handler, not the weak widget pointer, says whether the filter is installed: a
    // watch whose widget died still stands until it is ended here.
    stop();
    m_pWidget = widget;
    g_object_add_weak_pointer(G_OBJECT(m_pWidget), reinterpret_cast<gpointer*>(&m_pWidget));
    m_handler = handler;
    m_data = data;
    gdk_window_add_filter(nullptr, Filter, this);
    readChain();
}

void AncestorConfigureWatch::stop()
{
    KM_ASSERT_GUI_THREAD();
    if (!m_handler)
        return;
    gdk_window_remove_filter(nullptr, Filter, this);
    if (m_pWidget)
        g_object_remove_weak_pointer(G_OBJECT(m_pWidget), reinterpret_cast<gpointer*>(&m_pWidget));
    m_pWidget = nullptr;
    m_handler = nullptr;
    m_data = nullptr;
    m_chain.clear();
    m_bChainStale = false;
}

void AncestorConfigureWatch::refresh()
{
    KM_ASSERT_GUI_THREAD();
    if (m_handler && (m_bChainStale || m_chain.empty()))
        readChain();
}

void AncestorConfigureWatch::readChain()
{
    m_chain.clear();
    m_bChainStale = false;
    GdkWindow* window = m_pWidget ? gtk_widget_get_window(m_pWidget) : nullptr;
    if (!window || GDK_WINDOW_DESTROYED(window))
        return;
    Display* display = GDK_WINDOW_XDISPLAY(window);
    gdk_error_trap_push();
    for (Window current = GDK_WINDOW_XID(window); current && m_chain.size() < kMaxDepth;) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, current, &attributes))
            break;
        if (!(attributes.your_event_mask & StructureNotifyMask))
            XSelectInput(display, current, attributes.your_event_mask | StructureNotifyMask);
        m_chain.push_back(current);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, current, &root, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        if (current == root)
            break;
        current = parent;
    }
    gdk_flush();
    if (gdk_error_trap_pop())
        m_bChainStale = true;  // a window went meanwhile: read again next time
}

GdkFilterReturn AncestorConfigureWatch::Filter(GdkXEvent* xevent, GdkEvent*, gpointer self)
{
    auto* watch = static_cast<AncestorConfigureWatch*>(self);
    const XEvent* event = static_cast<const XEvent*>(xevent);
    const int type = event->type;
    // The window that changed (a parent that selects its children's changes hears them
    // too, on its own behalf: those are not the chain's).
    Window changed = 0;
    if (type == ConfigureNotify)
        changed = event->xconfigure.window;
    else if (type == ReparentNotify)
        changed = event->xreparent.window;
    else if (type == DestroyNotify)
        changed = event->xdestroywindow.window;
    const std::vector<unsigned long>& chain = watch->m_chain;
    if (!changed || std::find(chain.begin(), chain.end(), changed) == chain.end())
        return GDK_FILTER_CONTINUE;
    if (type != ConfigureNotify)
        watch->m_bChainStale = true;
    watch->m_handler(watch->m_data);
    return GDK_FILTER_CONTINUE;
}
