// Drawing into a window: fills, blits, the highlight, the clip region, the background
// and the pointer shape. Everything goes to the layout's bin window through the window's
// GC, so the clip region applies. Areas are clipped to the bitmap and to the drawing
// window before anything is made or sent: a source area partly outside its bitmap draws
// its inside part where it would have been, and nothing is allocated for pixels that
// could not be seen. Xrgb bitmaps go through the window's pixel transfer (no conversion,
// no allocation); during an expose they are drawn when the listeners are done.
#include <algorithm>
#include <climits>
#include <cstring>

#include "toolkit/bitmap.h"
#include "toolkit/cursor.h"
#include "toolkit/gtk/bitmap_private.h"
#include "toolkit/gtk/cursor_private.h"
#include "toolkit/gtk/window_private.h"
#include "toolkit/gui_thread.h"
#include "platform/time/monotonic_time.h"
#include "toolkit/log.h"

namespace Toolkit {

namespace {

// The highlight's RGBA value.
constexpr guint32 kHighlight = 0x00AAFF80;

// One axis of an unscaled copy: [s, s + n) of a source [0, sourceSize) to [d, d + n) of
// a destination [0, destinationSize). Both ends move together; false when nothing is left.
bool ClipSpan(long long& s, long long& d, long long& n, long long sourceSize, long long destinationSize)
{
    if (n <= 0)
        return false;
    if (s < 0) {
        d -= s;
        n += s;
        s = 0;
    }
    if (d < 0) {
        s -= d;
        n += d;
        d = 0;
    }
    n = std::min({n, sourceSize - s, destinationSize - d});
    return n > 0;
}

// One axis of a scaled copy of [s, s + sn) to [d, d + dn): the part of the source inside
// [0, sourceSize) as [s0, s1), the destination it covers as [d0, d1) (relative to d,
// rounded outwards), and of that the part visible in [0, destinationSize) as [v0, v1)
// (absolute). False when nothing is left.
struct ScaledSpan {
    long long s0, s1, d0, d1, v0, v1;
};
bool ClipScaledSpan(long long s, long long sn, long long d, long long dn, long long sourceSize,
                    long long destinationSize, ScaledSpan& span)
{
    span.s0 = std::max(s, 0LL);
    span.s1 = std::min(s + sn, sourceSize);
    if (span.s0 >= span.s1)
        return false;
    span.d0 = (span.s0 - s) * dn / sn;
    span.d1 = std::min(((span.s1 - s) * dn + sn - 1) / sn, dn);
    span.v0 = std::max(d + span.d0, 0LL);
    span.v1 = std::min(d + span.d1, destinationSize);
    return span.v0 < span.v1;
}

GdkRectangle ToGdkRectangle(const Rect& rect)
{
    const long long width = std::clamp(static_cast<long long>(rect.right) - rect.left, 0LL, static_cast<long long>(INT_MAX));
    const long long height = std::clamp(static_cast<long long>(rect.bottom) - rect.top, 0LL, static_cast<long long>(INT_MAX));
    return {rect.left, rect.top, static_cast<int>(width), static_cast<int>(height)};
}

// The w x h area at (x, y) of a pixbuf turned upside down, in a new pixbuf; null when it
// cannot be made. (gdk_pixbuf_flip of a sub-pixbuf would read a whole row stride past the
// area's last row, beyond the end of the buffer.)
GdkPixbuf* FlippedCopy(GdkPixbuf* pixbuf, int x, int y, int width, int height)
{
    GdkPixbuf* copy = gdk_pixbuf_new(GDK_COLORSPACE_RGB, gdk_pixbuf_get_has_alpha(pixbuf), 8, width, height);
    if (!copy)
        return nullptr;
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* from = gdk_pixbuf_get_pixels(pixbuf) + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * channels;
    guchar* to = gdk_pixbuf_get_pixels(copy);
    const int copyStride = gdk_pixbuf_get_rowstride(copy);
    for (int row = 0; row < height; ++row)
        std::memcpy(to + static_cast<size_t>(height - 1 - row) * copyStride, from + static_cast<size_t>(row) * stride,
                    static_cast<size_t>(width) * channels);
    return copy;
}

GdkPixbuf* PixbufOf(const Bitmap* bitmap)
{
    return bitmap && bitmap->get() ? static_cast<GdkPixbuf*>(*bitmap->get()) : nullptr;
}

}  // namespace

GdkWindow* WindowPrivate::drawingWindow() const
{
    KM_ASSERT_GUI_THREAD();
    return m_pWidget ? gtk_layout_get_bin_window(GTK_LAYOUT(m_pWidget)) : nullptr;
}

bool WindowPrivate::drawingSize(int* width, int* height) const
{
    KM_ASSERT_GUI_THREAD();
    GdkWindow* window = drawingWindow();
    if (!window)
        return false;
    gdk_drawable_get_size(GDK_DRAWABLE(window), width, height);
    return true;
}

GdkGC* WindowPrivate::gc()
{
    KM_ASSERT_GUI_THREAD();
    if (!m_pGC) {
        if (GdkWindow* window = drawingWindow()) {
            m_pGC = gdk_gc_new(GDK_DRAWABLE(window));
            gdk_gc_set_subwindow(m_pGC, GDK_CLIP_BY_CHILDREN);
        }
    }
    return m_pGC;
}

bool WindowPrivate::visibleArea(int x, int y, int width, int height, GdkRectangle* visible)
{
    int windowWidth = 0, windowHeight = 0;
    if (!drawingSize(&windowWidth, &windowHeight) || !gc())
        return false;
    long long sx = x, sy = y, dx = x, dy = y, w = width, h = height;
    if (!ClipSpan(sx, dx, w, LLONG_MAX / 4, windowWidth) || !ClipSpan(sy, dy, h, LLONG_MAX / 4, windowHeight))
        return false;
    *visible = {static_cast<int>(dx), static_cast<int>(dy), static_cast<int>(w), static_cast<int>(h)};
    return true;
}

bool WindowPrivate::blitFrame(const Bitmap* bitmap, BlitFrame* frame)
{
    frame->pixbuf = PixbufOf(bitmap);
    if (!frame->pixbuf || !drawingSize(&frame->windowWidth, &frame->windowHeight) || !gc())
        return false;
    frame->bitmapWidth = gdk_pixbuf_get_width(frame->pixbuf);
    frame->bitmapHeight = gdk_pixbuf_get_height(frame->pixbuf);
    return true;
}

bool WindowPrivate::ClipCopy(const BlitFrame& frame, long long& x, long long& y, long long& toX, long long& toY,
                             long long& width, long long& height)
{
    return ClipSpan(x, toX, width, frame.bitmapWidth, frame.windowWidth) &&
           ClipSpan(y, toY, height, frame.bitmapHeight, frame.windowHeight);
}

void WindowPrivate::fillRectangle(int x, int y, int width, int height, const Color& color)
{
    KM_ASSERT_GUI_THREAD();
    GdkRectangle area;
    if (!visibleArea(x, y, width, height, &area))
        return;
    GdkWindow* window = drawingWindow();
    GdkGC* fill = gdk_gc_new(GDK_DRAWABLE(window));
    gdk_gc_copy(fill, m_pGC);
    GdkColor colour = {0, static_cast<guint16>(color.red << 8), static_cast<guint16>(color.green << 8),
                       static_cast<guint16>(color.blue << 8)};
    gdk_gc_set_rgb_fg_color(fill, &colour);
    gdk_gc_set_subwindow(fill, GDK_CLIP_BY_CHILDREN);
    gdk_draw_rectangle(GDK_DRAWABLE(window), fill, TRUE, area.x, area.y, area.width, area.height);
    g_object_unref(fill);
}

// Only the rows that are drawn are flipped: the flipped area's rows [sy, sy + h) are the
// bitmap's rows [H - sy - h, H - sy) in reverse order.
void WindowPrivate::mirrorBlit(int dx, int dy, int width, int height, int sx, int sy, const Bitmap* bitmap)
{
    KM_ASSERT_GUI_THREAD();
    BlitFrame frame;
    long long x = sx, y = sy, toX = dx, toY = dy, w = width, h = height;
    if (!blitFrame(bitmap, &frame) || !ClipCopy(frame, x, y, toX, toY, w, h))
        return;
    if (bitmap->getFormat() == PixelFormat::Xrgb) {
        blitXrgb(bitmap, static_cast<int>(x), static_cast<int>(y), static_cast<int>(toX), static_cast<int>(toY),
                 static_cast<int>(w), static_cast<int>(h), true);
        return;
    }
    GdkPixbuf* flipped = FlippedCopy(frame.pixbuf, static_cast<int>(x), static_cast<int>(frame.bitmapHeight - y - h),
                                     static_cast<int>(w), static_cast<int>(h));
    if (!flipped) {
        TK_LOG("cannot flip %lld x %lld pixels\n", w, h);
        return;
    }
    gdk_draw_pixbuf(GDK_DRAWABLE(drawingWindow()), m_pGC, flipped, 0, 0, static_cast<int>(toX), static_cast<int>(toY),
                    static_cast<int>(w), static_cast<int>(h), GDK_RGB_DITHER_NONE, 0, 0);
    g_object_unref(flipped);
}

void WindowPrivate::blitXrgb(const Bitmap* bitmap, int x, int y, int toX, int toY, int width, int height, bool flipped)
{
    auto* bits = const_cast<Bitmap*>(bitmap)->getPointer();
    const long long stride = bitmap->getBytesPerLine();
    const int first = flipped ? bitmap->getHeight() - 1 - y : y;
    const unsigned char* rows = bits + first * stride + 4LL * x;
    GdkDrawable* window = GDK_DRAWABLE(drawingWindow());
    const GdkRectangle area = {toX, toY, width, height};
    if (m_transfer.overlapsStaged(area))
        m_transfer.flush(window);
    m_bPictureDrawn = true;
    if (m_transfer.stage(window, rows, stride, flipped ? -1 : 1, toX, toY, width, height, m_pAppliedClip)) {
        if (m_nPainting == 0)
            flushPictures();
        return;
    }
    // A visual that does not take the words: through an RGB pixbuf, at once.
    GdkPixbuf* rgb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    if (!rgb) {
        TK_LOG("cannot convert %d x %d pixels\n", width, height);
        return;
    }
    guchar* to = gdk_pixbuf_get_pixels(rgb);
    const int line = gdk_pixbuf_get_rowstride(rgb);
    for (int row = 0; row < height; ++row) {
        const unsigned char* from = rows + static_cast<long long>(row) * (flipped ? -stride : stride);
        for (int i = 0; i < width; ++i) {
            uint32_t word = 0;
            std::memcpy(&word, from + 4 * static_cast<size_t>(i), sizeof word);
            guchar* pixel = to + static_cast<size_t>(row) * line + 3 * static_cast<size_t>(i);
            pixel[0] = static_cast<guchar>(word >> 16);
            pixel[1] = static_cast<guchar>(word >> 8);
            pixel[2] = static_cast<guchar>(word);
        }
    }
    gdk_draw_pixbuf(window, m_pGC, rgb, 0, 0, toX, toY, width, height, GDK_RGB_DITHER_NONE, 0, 0);
    g_object_unref(rgb);
    if (m_nPainting == 0)
        flushPictures();
}

void WindowPrivate::flushPictures()
{
    KM_ASSERT_GUI_THREAD();
    GdkWindow* window = drawingWindow();
    if (window && gc())
        m_transfer.flush(GDK_DRAWABLE(window));
    if (!m_bPictureDrawn)
        return;
    m_bPictureDrawn = false;
    const uint64_t now = MonotonicMilliseconds();
    m_nLastPictureMs = now;
    ++m_nPictures;
    if (m_nNotedFrames > m_nFrames.load(std::memory_order_relaxed)) {
        m_nFramesMs = now;
        m_nFrames = m_nNotedFrames;
    }
}

void WindowPrivate::stretchBlit(int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, const Bitmap* bitmap)
{
    KM_ASSERT_GUI_THREAD();
    BlitFrame frame;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || !blitFrame(bitmap, &frame))
        return;
    GdkPixbuf* pixbuf = frame.pixbuf;
    GdkDrawable* window = GDK_DRAWABLE(drawingWindow());

    if (dw == sw && dh == sh) {
        long long x = sx, y = sy, toX = dx, toY = dy, w = sw, h = sh;
        if (ClipCopy(frame, x, y, toX, toY, w, h) && bitmap->getFormat() == PixelFormat::Xrgb)
            blitXrgb(bitmap, static_cast<int>(x), static_cast<int>(y), static_cast<int>(toX), static_cast<int>(toY),
                     static_cast<int>(w), static_cast<int>(h), false);
        else if (ClipCopy(frame, x, y, toX, toY, w, h))
            gdk_draw_pixbuf(window, m_pGC, pixbuf, static_cast<int>(x), static_cast<int>(y), static_cast<int>(toX),
                            static_cast<int>(toY), static_cast<int>(w), static_cast<int>(h), GDK_RGB_DITHER_NONE, 0, 0);
        return;
    }

    ScaledSpan across, down;
    if (bitmap->getFormat() == PixelFormat::Xrgb) {
        TK_LOG("an Xrgb bitmap is not scaled\n");
        return;
    }
    if (!ClipScaledSpan(sx, sw, dx, dw, frame.bitmapWidth, frame.windowWidth, across) ||
        !ClipScaledSpan(sy, sh, dy, dh, frame.bitmapHeight, frame.windowHeight, down))
        return;
    // The source's inside part scaled onto the destination it covers; of that only the
    // visible part is rendered (an integer offset into the scaled image).
    GdkPixbuf* source = gdk_pixbuf_new_subpixbuf(pixbuf, static_cast<int>(across.s0), static_cast<int>(down.s0),
                                                 static_cast<int>(across.s1 - across.s0),
                                                 static_cast<int>(down.s1 - down.s0));
    const int visibleWidth = static_cast<int>(across.v1 - across.v0);
    const int visibleHeight = static_cast<int>(down.v1 - down.v0);
    GdkPixbuf* scaled = source ? gdk_pixbuf_new(GDK_COLORSPACE_RGB, gdk_pixbuf_get_has_alpha(pixbuf), 8, visibleWidth,
                                                visibleHeight)
                               : nullptr;
    if (scaled) {
        const double scaleX = static_cast<double>(across.d1 - across.d0) / static_cast<double>(across.s1 - across.s0);
        const double scaleY = static_cast<double>(down.d1 - down.d0) / static_cast<double>(down.s1 - down.s0);
        const double offsetX = -static_cast<double>(across.v0 - (dx + across.d0));
        const double offsetY = -static_cast<double>(down.v0 - (dy + down.d0));
        gdk_pixbuf_scale(source, scaled, 0, 0, visibleWidth, visibleHeight, offsetX, offsetY, scaleX, scaleY,
                         GDK_INTERP_BILINEAR);
        gdk_draw_pixbuf(window, m_pGC, scaled, 0, 0, static_cast<int>(across.v0), static_cast<int>(down.v0),
                        visibleWidth, visibleHeight, GDK_RGB_DITHER_NONE, 0, 0);
        g_object_unref(scaled);
    } else {
        TK_LOG("cannot scale to %d x %d pixels\n", visibleWidth, visibleHeight);
    }
    if (source)
        g_object_unref(source);
}

void WindowPrivate::highlightArea(int x, int y, int width, int height)
{
    KM_ASSERT_GUI_THREAD();
    GdkRectangle area;
    if (!visibleArea(x, y, width, height, &area))
        return;
    GdkPixbuf* highlight = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, area.width, area.height);
    if (!highlight)
        return;
    gdk_pixbuf_fill(highlight, kHighlight);
    gdk_draw_pixbuf(GDK_DRAWABLE(drawingWindow()), m_pGC, highlight, 0, 0, area.x, area.y, area.width, area.height,
                    GDK_RGB_DITHER_NONE, 0, 0);
    g_object_unref(highlight);
}

void WindowPrivate::setBackgroundColor(const Color& color)
{
    KM_ASSERT_GUI_THREAD();
    if (color == m_background || !m_pWidget)
        return;
    GdkColor colour = {0, static_cast<guint16>(color.red << 8), static_cast<guint16>(color.green << 8),
                       static_cast<guint16>(color.blue << 8)};
    gdk_colormap_alloc_color(gdk_colormap_get_system(), &colour, FALSE, TRUE);
    gtk_widget_modify_bg(m_pWidget, GTK_STATE_NORMAL, &colour);
    m_background = color;
}

void WindowPrivate::setCursor(Cursor* cursor)
{
    KM_ASSERT_GUI_THREAD();
    CursorPrivate* shape = cursor ? cursor->get() : nullptr;
    GdkWindow* window = drawingWindow();
    if (!shape || !shape->getBitmap() || !window)
        return;
    GdkPixbuf* pixbuf = shape->getBitmap();
    // A hot spot outside the image (the host sends it) would be refused by GDK.
    const bool hotSpotInside = shape->getXHot() >= 0 && shape->getXHot() < gdk_pixbuf_get_width(pixbuf) &&
                               shape->getYHot() >= 0 && shape->getYHot() < gdk_pixbuf_get_height(pixbuf);
    GdkCursor* gdkCursor = hotSpotInside ? gdk_cursor_new_from_pixbuf(gtk_widget_get_display(m_pWidget), pixbuf,
                                                                       shape->getXHot(), shape->getYHot())
                                         : nullptr;
    if (!gdkCursor) {
        TK_LOG("Cannot create pixbuf from cursor data\n");
        return;
    }
    gdk_window_set_cursor(window, gdkCursor);
    gdk_cursor_unref(gdkCursor);
}

// ---- Clip region ----

void WindowPrivate::applyClipRegion(GdkRegion* region)
{
    if (m_pAppliedClip)
        gdk_region_destroy(m_pAppliedClip);
    m_pAppliedClip = region ? gdk_region_copy(region) : nullptr;
    if (gc())
        gdk_gc_set_clip_region(m_pGC, m_pAppliedClip);
}

void WindowPrivate::initClipRegion()
{
    KM_ASSERT_GUI_THREAD();
    if (!m_pWidget)
        return;
    if (m_pClipRegion)
        gdk_region_destroy(m_pClipRegion);
    GtkAllocation allocation;
    gtk_widget_get_allocation(m_pWidget, &allocation);
    GdkRectangle whole = {0, 0, allocation.width, allocation.height};
    m_pClipRegion = gdk_region_rectangle(&whole);
    applyClipRegion(m_pClipRegion);
}

void WindowPrivate::combineClipRegion(const Rect& rect, void (*combine)(GdkRegion*, const GdkRegion*))
{
    KM_ASSERT_GUI_THREAD();
    if (!m_pClipRegion)
        initClipRegion();
    if (!m_pClipRegion)
        return;
    GdkRectangle area = ToGdkRectangle(rect);
    GdkRegion* other = gdk_region_rectangle(&area);
    combine(m_pClipRegion, other);
    gdk_region_destroy(other);
}

void WindowPrivate::excludeClipRect(const Rect& rect)
{
    combineClipRegion(rect, gdk_region_subtract);
}

void WindowPrivate::intersectClipRect(const Rect& rect)
{
    combineClipRegion(rect, gdk_region_intersect);
}

void WindowPrivate::setClipRegion()
{
    KM_ASSERT_GUI_THREAD();
    applyClipRegion(m_pClipRegion);
}

}  // namespace Toolkit
