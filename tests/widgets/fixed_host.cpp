/*
 * Owns the GtkFixed parents the tests use. UnshownFixed keeps a sunk reference and sizes its
 * container by direct allocation. FixedHost shows a top-level window and waits until its windowed
 * container is viewable, then tears it down once, either on demand or in the destructor.
 */
#include "fixed_host.h"

#include "support/gui_loop.h"
#include "window_test_support.h"

namespace widgets_test {

// Sinking takes over the floating reference, which the destructor drops after destroying the
// widget.
UnshownFixed::UnshownFixed(int width, int height) : m_fixed(GTK_WIDGET(g_object_ref_sink(gtk_fixed_new())))
{
    allocate(width, height);
}

UnshownFixed::~UnshownFixed()
{
    gtk_widget_destroy(m_fixed);
    g_object_unref(m_fixed);
}

void UnshownFixed::allocate(int width, int height)
{
    GtkAllocation area = {0, 0, width, height};
    gtk_widget_size_allocate(m_fixed, &area);
}

FixedHost::FixedHost(int width, int height) : m_window(gtk_window_new(GTK_WINDOW_TOPLEVEL)), m_fixed(gtk_fixed_new())
{
    // Gives the container its own GdkWindow, which origin() reads.
    gtk_widget_set_has_window(m_fixed, TRUE);
    gtk_widget_set_size_request(m_fixed, width, height);
    gtk_container_add(GTK_CONTAINER(m_window), m_fixed);
    gtk_widget_show_all(m_window);
    km_test::RunLoopUntil([&] { return m_fixed->window && gdk_window_is_viewable(m_fixed->window); });
    toolkit_test::Settle();
}

FixedHost::~FixedHost()
{
    destroy();
}

void FixedHost::destroy()
{
    if (!m_window)
        return;
    gtk_widget_destroy(m_window);
    // Nulling both makes later calls no-ops; the container goes with its window.
    m_window = m_fixed = nullptr;
    toolkit_test::Settle(20);
}

void FixedHost::origin(int& x, int& y) const
{
    x = y = 0;
    gdk_window_get_origin(m_fixed->window, &x, &y);
}

}  // namespace widgets_test
