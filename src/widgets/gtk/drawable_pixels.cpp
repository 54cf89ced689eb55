/*
 * Blends an image over a drawable in four steps. It clips the image's box to the drawable, reads
 * the covered pixels back into a pixbuf, composites the image onto that copy, and draws the copy
 * back through the caller's GC. ClipToDrawable and ReadDrawablePixels serve that path.
 * FillDrawable is separate: it paints a solid rectangle with a GC it creates and frees itself.
 */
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
    // Every bound is computed before any argument is written, so a false return leaves the box as
    // given. For example, x = -10 and width 30 on a 100-wide drawable give x 0 and width 20.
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
    // When the drawable has its own colormap, colormap stays null and GDK uses the drawable's.
    return gdk_pixbuf_get_from_drawable(nullptr, drawable, colormap, x, y, 0, 0, width, height);
}

bool BlendPixbufOnto(GdkDrawable* drawable, GdkGC* gc, GdkPixbuf* image, int x, int y, int alpha,
                     GdkRectangle& drawn)
{
    int left = x, top = y, width = gdk_pixbuf_get_width(image), height = gdk_pixbuf_get_height(image);
    if (!ClipToDrawable(drawable, left, top, width, height))
        return false;
    GdkPixbuf* under = ReadDrawablePixels(drawable, left, top, width, height);
    if (!under)
        return false;
    // The offset x - left, y - top shifts the image so that a part clipped off the left or top is
    // skipped. For example, x = -10 places the image 10 px left of the copy's origin.
    gdk_pixbuf_composite(image, under, 0, 0, width, height, x - left, y - top, 1.0, 1.0, GDK_INTERP_BILINEAR, alpha);
    gdk_draw_pixbuf(drawable, gc, under, 0, 0, left, top, width, height, GDK_RGB_DITHER_NONE, 0, 0);
    g_object_unref(under);
    drawn = {left, top, width, height};
    return true;
}

void FillDrawable(GdkDrawable* drawable, int x, int y, int width, int height, uint32_t rgb)
{
    KM_ASSERT_GUI_THREAD();
    GdkGC* gc = gdk_gc_new(drawable);
    // Multiplying by 257 spreads an 8-bit channel over GDK's 16-bit range: 0xFF becomes 0xFFFF and
    // 0 stays 0.
    GdkColor colour = {0, static_cast<guint16>((rgb >> 16 & 0xFF) * 257), static_cast<guint16>((rgb >> 8 & 0xFF) * 257),
                       static_cast<guint16>((rgb & 0xFF) * 257)};
    gdk_gc_set_rgb_fg_color(gc, &colour);
    gdk_draw_rectangle(drawable, gc, TRUE, x, y, width, height);
    g_object_unref(gc);
}

}  // namespace V2OR
