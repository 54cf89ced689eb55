#include "widgets/gtk/drawable_pixels.h"

#include <algorithm>
#include <cstdint>

#include "toolkit/gui_thread.h"

namespace V2OR {

bool ClipToDrawable(GdkDrawable* drawable, int& x, int& y, int& width, int& height)
{
    KM_ASSERT_GUI_THREAD();
    int drawableWidth = 0, drawableHeight = 0;
    gdk_drawable_get_size(drawable, &drawableWidth, &drawableHeight);
    // 64-bit sums: a box far off the drawable must not wrap around onto it.
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t{x} + width, drawableWidth);
    const int64_t bottom = std::min<int64_t>(int64_t{y} + height, drawableHeight);
    if (width <= 0 || height <= 0 || right <= left || bottom <= top)
        return false;
    x = static_cast<int>(left);
    y = static_cast<int>(top);
    width = static_cast<int>(right - left);
    height = static_cast<int>(bottom - top);
    return true;
}

GdkPixbuf* ReadDrawablePixels(GdkDrawable* drawable, int x, int y, int width, int height)
{
    KM_ASSERT_GUI_THREAD();
    GdkColormap* colormap = nullptr;
    if (!gdk_drawable_get_colormap(drawable)) {
        // A pixmap made without a window has no colormap: the screen's own fits it when
        // the depths agree.
        colormap = gdk_screen_get_system_colormap(gdk_drawable_get_screen(drawable));
        if (gdk_colormap_get_visual(colormap)->depth != gdk_drawable_get_depth(drawable))
            return nullptr;
    }
    return gdk_pixbuf_get_from_drawable(nullptr, drawable, colormap, x, y, 0, 0, width, height);
}

}  // namespace V2OR
