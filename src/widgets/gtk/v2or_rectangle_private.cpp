/*
 * Builds a rectangle's image once, as an RGBA pixbuf painted pixel by pixel with border and fill
 * colours. Draw copies that pixbuf onto a device's drawable and invalidates the same area on the
 * window the drawable names, so the expose handler shows it. DrawVerticalLineAt paints into the
 * stored pixbuf, so its line appears only at the next Draw.
 */
#include "widgets/gtk/v2or_rectangle_private.h"

#include "toolkit/gui_thread.h"
#include "toolkit/log.h"
#include "widgets/gtk/v2or_device_private.h"
#include "widgets/gtk/zvr_window.h"
#include "widgets/v2or_device.h"

namespace {

// Writes one pixel as four bytes in R, G, B, A order, the layout of the has-alpha, 8-bit pixbuf
// the constructor creates.
void PutPixel(guchar* pixel, V2ORColor colour)
{
    pixel[0] = static_cast<guchar>(V2OR::ColorRed(colour));
    pixel[1] = static_cast<guchar>(V2OR::ColorGreen(colour));
    pixel[2] = static_cast<guchar>(V2OR::ColorBlue(colour));
    pixel[3] = static_cast<guchar>(V2OR::ColorAlpha(colour));
}

}  // namespace

V2ORRectanglePrivate::V2ORRectanglePrivate(int width, int height, int border, V2ORColor borderColour,
                                           V2ORColor fillColour)
    : m_borderColour(borderColour), m_fillColour(fillColour), m_nBorder(border)
{
    KM_ASSERT_GUI_THREAD();
    // A rectangle of no area gets no pixbuf, and every method then does nothing.
    if (width <= 0 || height <= 0)
        return;
    m_pPixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    if (!m_pPixbuf)
        return;
    guchar* pixels = gdk_pixbuf_get_pixels(m_pPixbuf);
    const int rowstride = gdk_pixbuf_get_rowstride(m_pPixbuf);
    // Rows are stepped by the rowstride rather than width * 4, since GDK may pad each row.
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            // A pixel is border when it lies within border pixels of any edge: for 5 x 4 with
            // border 1, only the 3 x 2 centre gets the fill colour; border 0 fills everything.
            const bool inBorder =
                column < border || row < border || column >= width - border || row >= height - border;
            PutPixel(pixels + row * rowstride + column * 4, inBorder ? borderColour : fillColour);
        }
    }
}

V2ORRectanglePrivate::~V2ORRectanglePrivate()
{
    // A rectangle without a pixbuf owns nothing, so it is destroyed before the thread check.
    if (!m_pPixbuf)
        return;
    KM_ASSERT_GUI_THREAD();
    g_object_unref(m_pPixbuf);
}

void V2ORRectanglePrivate::Draw(V2ORDevice* device, int x, int y)
{
    KM_ASSERT_GUI_THREAD();
    if (!m_pPixbuf)
        return;
    GdkDrawable* drawable = device ? static_cast<GdkDrawable*>(*device->get()) : nullptr;
    if (!drawable) {
        TK_LOG("no drawable, rectangle not drawn\n");
        return;
    }
    const int width = gdk_pixbuf_get_width(m_pPixbuf);
    const int height = gdk_pixbuf_get_height(m_pPixbuf);
    gdk_draw_pixbuf(drawable, device->get()->gc(), m_pPixbuf, 0, 0, x, y, width, height, GDK_RGB_DITHER_NONE, 0, 0);
    // The pixels reach the screen only through this invalidation; without a tagged window they
    // stay in the drawable and only a warning is logged.
    if (!V2OR::InvalidateZvrWindow(drawable, x, y, width, height))
        TK_LOG("*** Warning: no zvrwindow found\n");
}

void V2ORRectanglePrivate::DrawVerticalLineAt(int column)
{
    KM_ASSERT_GUI_THREAD();
    // Columns outside the pixbuf are ignored; the line runs the full height, over border and fill
    // alike, in the border colour.
    if (!m_pPixbuf || column < 0 || column >= gdk_pixbuf_get_width(m_pPixbuf))
        return;
    guchar* pixels = gdk_pixbuf_get_pixels(m_pPixbuf);
    const int rowstride = gdk_pixbuf_get_rowstride(m_pPixbuf);
    for (int row = 0; row < gdk_pixbuf_get_height(m_pPixbuf); ++row)
        PutPixel(pixels + row * rowstride + column * 4, m_borderColour);
}
