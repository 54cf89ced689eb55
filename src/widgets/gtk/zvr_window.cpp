/*
 * Stores, reads and uses the window tag that a back-buffer drawable carries as GObject data.
 */
#include "widgets/gtk/zvr_window.h"

#include "toolkit/gui_thread.h"

namespace V2OR {

void SetZvrWindow(GdkDrawable* drawable, GdkWindow* window)
{
    KM_ASSERT_GUI_THREAD();
    if (!drawable)
        return;
    if (window)
        g_object_set_data_full(G_OBJECT(drawable), kZvrWindowKey, g_object_ref(window), g_object_unref);
    else
        g_object_set_data(G_OBJECT(drawable), kZvrWindowKey, nullptr);
}

GdkWindow* GetZvrWindow(GdkDrawable* drawable)
{
    KM_ASSERT_GUI_THREAD();
    if (!drawable)
        return nullptr;
    gpointer data = g_object_get_data(G_OBJECT(drawable), kZvrWindowKey);
    // Data under the key that is not a GdkWindow reads as null.
    return data && GDK_IS_WINDOW(data) ? GDK_WINDOW(data) : nullptr;
}

bool InvalidateZvrWindow(GdkDrawable* drawable, int x, int y, int width, int height)
{
    GdkWindow* window = GetZvrWindow(drawable);
    if (!window)
        return false;
    if (width > 0 && height > 0) {
        const GdkRectangle area = {x, y, width, height};
        gdk_window_invalidate_rect(window, &area, FALSE);
    }
    return true;
}

}  // namespace V2OR
