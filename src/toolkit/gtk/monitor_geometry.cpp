#include "toolkit/gtk/monitor_geometry.h"

#include <algorithm>

#include "toolkit/gui_thread.h"

namespace Toolkit {

namespace {

// The widget's area on the screen: its allocation, placed by its GDK window (its own, or
// for a widget without one the parent's that its allocation counts from). False when the
// window has gone (with the browser's, whose child it was).
bool AreaOnScreen(GtkWidget* widget, GdkWindow* window, GdkRectangle& onScreen)
{
    GtkAllocation area;
    gtk_widget_get_allocation(widget, &area);
    gint x = 0, y = 0;
    gdk_error_trap_push();
    gdk_window_get_origin(window, &x, &y);
    gdk_flush();
    if (gdk_error_trap_pop() != 0)
        return false;
    if (!gtk_widget_get_has_window(widget)) {
        x += area.x;
        y += area.y;
    }
    onScreen = {x, y, std::max(area.width, 1), std::max(area.height, 1)};
    return true;
}

int MonitorHolding(GdkScreen* screen, const GdkRectangle& area)
{
    int best = -1;
    long long bestShare = 0;
    for (int monitor = 0, count = gdk_screen_get_n_monitors(screen); monitor < count; ++monitor) {
        GdkRectangle geometry, common;
        gdk_screen_get_monitor_geometry(screen, monitor, &geometry);
        if (!gdk_rectangle_intersect(&area, &geometry, &common))
            continue;
        const long long share = static_cast<long long>(common.width) * common.height;
        if (share > bestShare) {
            bestShare = share;
            best = monitor;
        }
    }
    if (best >= 0)
        return best;
    return gdk_screen_get_monitor_at_point(screen, area.x + area.width / 2, area.y + area.height / 2);
}

}  // namespace

GdkRectangle MonitorGeometry(GtkWidget* widget)
{
    KM_ASSERT_GUI_THREAD();
    GdkRectangle geometry = {0, 0, 0, 0};
    GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
    GdkScreen* screen = widget ? gtk_widget_get_screen(widget) : gdk_screen_get_default();
    if (!screen)
        return geometry;
    GdkRectangle area;
    const int monitor = window && AreaOnScreen(widget, window, area)
                            ? MonitorHolding(screen, area)
                            : gdk_screen_get_monitor_at_window(screen, gdk_screen_get_root_window(screen));
    gdk_screen_get_monitor_geometry(screen, monitor, &geometry);
    return geometry;
}

}  // namespace Toolkit
