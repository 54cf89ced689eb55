// The rectangles of widgets that layout windows place themselves by: allocations in their
// parent's coordinates, the same on the screen, and the monitor's that shows them.
#include "toolkit/gtk/monitor_geometry.h"
#include "toolkit/gui_thread.h"
#include "widgets/gtk/v2or_layout_window_private.h"

bool V2ORLayoutWindowPrivate::isWindow(GtkWidget* widget)
{
    KM_ASSERT_GUI_THREAD();
    // A null widget, or one GTK has given no GdkWindow, is not a window.
    return widget && gtk_widget_get_window(widget);
}

bool V2ORLayoutWindowPrivate::isVisible(GtkWidget* widget)
{
    KM_ASSERT_GUI_THREAD();
    // Only the widget's own visible flag is read, not whether its parents are shown.
    return widget && gtk_widget_get_visible(widget);
}

bool V2ORLayoutWindowPrivate::getWindowRect(GtkWidget* widget, V2OR::Rect* rect)
{
    KM_ASSERT_GUI_THREAD();
    if (!widget || !rect)
        return false;
    GtkAllocation area;
    // The allocation, in the parent's coordinates, becomes a rectangle with exclusive right and
    // bottom: x 10, width 30 gives left 10, right 40.
    gtk_widget_get_allocation(widget, &area);
    *rect = {area.x, area.y, area.x + area.width, area.y + area.height};
    return true;
}

bool V2ORLayoutWindowPrivate::getFrameRect(GtkWidget* widget, V2OR::Rect* rect)
{
    KM_ASSERT_GUI_THREAD();
    GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!window || !rect)
        return false;
    GtkAllocation area;
    gtk_widget_get_allocation(widget, &area);
    gint x = 0, y = 0;
    // The screen origin of the widget's GdkWindow is added: origin (100, 50) with allocation (10,
    // 5) 30 x 20 gives (110, 55) to (140, 75).
    gdk_window_get_origin(window, &x, &y);
    *rect = {area.x + x, area.y + y, area.x + x + area.width, area.y + y + area.height};
    return true;
}

bool V2ORLayoutWindowPrivate::getMonitorRect(GtkWidget* widget, V2OR::Rect* rect)
{
    // Gives the frame rectangle, the widget's area in screen coordinates, not the monitor's
    // bounds.
    return getFrameRect(widget, rect);
}

bool V2ORLayoutWindowPrivate::getScreenRect(GtkWidget* widget, V2OR::Rect* rect)
{
    if (!rect)
        return false;
    // Only the monitor's size is kept, with the rectangle at (0, 0) wherever the monitor sits; a
    // monitor of no area gives false and leaves rect untouched.
    const GdkRectangle monitor = Toolkit::MonitorGeometry(widget);
    if (monitor.width <= 0 || monitor.height <= 0)
        return false;
    *rect = {0, 0, monitor.width, monitor.height};
    return true;
}
