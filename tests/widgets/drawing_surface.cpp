/*
 * Test surface for drawing checks. DrawingSurface shows a popup with a drawing area, backs it with
 * an offscreen pixmap of the same size tied to the area's window, and wraps that pixmap in a
 * V2ORDevice that tests draw through. read() copies the pixmap into a PixelImage, which returns
 * pixels as 0xRRGGBB and finds the box of pixels that match, or differ from, a colour.
 * takeInvalidated() drains the window's pending update area; it stays pending because the
 * constructor freezes updates once the window is viewable.
 */
#include "drawing_surface.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "support/gui_loop.h"
#include "widgets/gtk/drawable_pixels.h"
#include "widgets/gtk/v2or_device_private.h"
#include "widgets/gtk/zvr_window.h"

namespace widgets_test {

// Takes ownership of the pixbuf, which may be null; the destructor releases it.
PixelImage::PixelImage(GdkPixbuf* pixbuf) : m_pixbuf(pixbuf)
{
}

PixelImage PixelImage::FromFile(const std::string& path)
{
    // The error is dropped: an unreadable file yields a null pixbuf and a 0 by 0 image.
    return PixelImage(gdk_pixbuf_new_from_file(path.c_str(), nullptr));
}

PixelImage::~PixelImage()
{
    if (m_pixbuf)
        g_object_unref(m_pixbuf);
}

int PixelImage::width() const
{
    return m_pixbuf ? gdk_pixbuf_get_width(m_pixbuf) : 0;
}

int PixelImage::height() const
{
    return m_pixbuf ? gdk_pixbuf_get_height(m_pixbuf) : 0;
}

// The pixbuf must exist and x, y must lie inside it; only the first three channels are read, so
// bytes 0x12, 0x34, 0x56 give 0x123456.
uint32_t PixelImage::at(int x, int y) const
{
    const guchar* pixel = gdk_pixbuf_get_pixels(m_pixbuf) + y * gdk_pixbuf_get_rowstride(m_pixbuf) +
                          x * gdk_pixbuf_get_n_channels(m_pixbuf);
    return uint32_t{pixel[0]} << 16 | uint32_t{pixel[1]} << 8 | pixel[2];
}

GdkRectangle PixelImage::inkBox(uint32_t background) const
{
    return boxWhere([&](uint32_t pixel) { return pixel != background; });
}

GdkRectangle PixelImage::colourBox(uint32_t colour) const
{
    return boxWhere([&](uint32_t pixel) { return pixel == colour; });
}

GdkRectangle PixelImage::boxWhere(const std::function<bool(uint32_t)>& wanted) const
{
    // The bounds start inverted so the first match sets all four; right still at -1 means nothing
    // matched.
    int left = width(), top = height(), right = -1, bottom = -1;
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x)
            if (wanted(at(x, y))) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return {0, 0, 0, 0};
    // Extremes are inclusive: matches from x 3 to 5 give a width of 3.
    return {left, top, right - left + 1, bottom - top + 1};
}

// The area is not clipped, so it must lie inside the image.
int PixelImage::countOther(const GdkRectangle& area, uint32_t colour) const
{
    int count = 0;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
            count += at(x, y) != colour;
    return count;
}

DrawingSurface::DrawingSurface(int width, int height) : m_width(width), m_height(height)
{
    // A popup needs no window manager; it stands at the screen's origin.
    m_window = gtk_window_new(GTK_WINDOW_POPUP);
    m_area = gtk_drawing_area_new();
    gtk_widget_set_size_request(m_area, width, height);
    gtk_container_add(GTK_CONTAINER(m_window), m_area);
    gtk_widget_show_all(m_window);
    // The window must be viewable before its updates are frozen and a pixmap of its depth is made.
    km_test::RunLoopUntil([this] { return gdk_window_is_viewable(m_area->window); });
    // The tests read the invalid area themselves: GDK must not handle it meanwhile.
    gdk_window_freeze_updates(m_area->window);
    // Depth -1 takes the depth of the area's window.
    m_pixmap = gdk_pixmap_new(m_area->window, width, height, -1);
    V2OR::SetZvrWindow(m_pixmap, m_area->window);
    m_device = std::make_unique<V2ORDevice>(new V2ORDevicePrivate(m_pixmap));
    fill(0xFFFFFF);
    // Drops whatever the first fill invalidated, so each test starts with an empty list.
    takeInvalidated();
}

DrawingSurface::~DrawingSurface()
{
    // The device goes before the pixmap it wraps, and the thaw undoes the freeze from the
    // constructor.
    m_device.reset();
    g_object_unref(m_pixmap);
    gdk_window_thaw_updates(m_area->window);
    gtk_widget_destroy(m_window);
}

GdkWindow* DrawingSurface::window() const
{
    return m_area->window;
}

void DrawingSurface::fill(uint32_t rgb)
{
    fill({0, 0, m_width, m_height}, rgb);
}

void DrawingSurface::fill(const GdkRectangle& area, uint32_t rgb)
{
    V2OR::FillDrawable(m_pixmap, area.x, area.y, area.width, area.height, rgb);
}

std::unique_ptr<PixelImage> DrawingSurface::read() const
{
    return std::make_unique<PixelImage>(
        gdk_pixbuf_get_from_drawable(nullptr, m_pixmap, nullptr, 0, 0, 0, 0, m_width, m_height));
}

std::vector<GdkRectangle> DrawingSurface::takeInvalidated()
{
    std::vector<GdkRectangle> result;
    // GDK hands the update area to the caller and clears it on the window, so each call returns
    // only what was invalidated since the last; null means nothing was.
    GdkRegion* region = gdk_window_get_update_area(window());
    if (!region)
        return result;
    GdkRectangle* rectangles = nullptr;
    int count = 0;
    gdk_region_get_rectangles(region, &rectangles, &count);
    // The rectangles are copied out before GDK's array and the region are freed.
    result.assign(rectangles, rectangles + count);
    g_free(rectangles);
    gdk_region_destroy(region);
    return result;
}

// GdkRectangle has no equality operator, so the fields are compared one by one.
bool SameRect(const GdkRectangle& a, const GdkRectangle& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace widgets_test
