/*
 * Builds the notification background image and puts it onto a window's back buffer. ColourAt picks
 * each pixel's colour, Paint fills a pixbuf with it row by row, and
 * NotificationBackground::DrawOnto keeps one painted image per size and row set, painting again
 * only when those change, then draws it and invalidates the buffer.
 */
#include "dialogs/gtk/notification_background.h"

#include <algorithm>

#include "toolkit/gui_thread.h"
#include "widgets/gtk/v2or_device_private.h"
#include "widgets/gtk/v2or_layout_window_private.h"
#include "widgets/gtk/zvr_window.h"
#include "widgets/v2or_device.h"

namespace notification_background {

uint32_t ColourAt(int x, int y, int width, int height, int row1, int row2, int row3)
{
    // The frame wins over the band: border pixels and rows kBandLine, row1, row2 and row3 are
    // frame-coloured even inside the band. E.g. 300 x 200 with rows 120, 150, 180: y 0 frame, y 10
    // band, y 29 frame, y 100 body, y 150 frame, y 160 band, y 180 frame, y 190 body.
    if (x == 0 || x == width - 1 || y == 0 || y == height - 1 || y == kBandLine || y == row1 || y == row2 ||
        y == row3)
        return kFrame;
    if (y < kBandLine || (y > row2 && y < row3))
        return kBand;
    return kBody;
}

void Paint(GdkPixbuf* image, int row1, int row2, int row3)
{
    const int width = gdk_pixbuf_get_width(image), height = gdk_pixbuf_get_height(image);
    const int channels = gdk_pixbuf_get_n_channels(image), stride = gdk_pixbuf_get_rowstride(image);
    guchar* pixels = gdk_pixbuf_get_pixels(image);
    for (int y = 0; y < height; ++y) {
        // Each row starts at its stride, which may be wider than width times channels, so a row's
        // start is computed and not carried on from the last pixel.
        guchar* pixel = pixels + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x, pixel += channels) {
            const uint32_t colour = ColourAt(x, y, width, height, row1, row2, row3);
            // The 0xRRGGBB value is split into its red, green and blue bytes; alpha is written
            // only when the image has a fourth channel.
            pixel[0] = static_cast<guchar>(colour >> 16);
            pixel[1] = static_cast<guchar>(colour >> 8);
            pixel[2] = static_cast<guchar>(colour);
            if (channels == 4)
                pixel[3] = 255;
        }
    }
}

}  // namespace notification_background

NotificationBackground::~NotificationBackground()
{
    if (m_pImage)
        g_object_unref(m_pImage);
}

void NotificationBackground::DrawOnto(V2ORLayoutWindowPrivate& half, int width, int height, int row1, int row2,
                                      int row3)
{
    KM_ASSERT_GUI_THREAD();
    V2ORDevice* device = half.getDevice();
    GdkDrawable* backBuffer = device && device->get() ? static_cast<GdkDrawable*>(*device->get()) : nullptr;
    if (!half.getWindow() || !backBuffer)
        return;
    int bufferWidth = 0, bufferHeight = 0;
    gdk_drawable_get_size(backBuffer, &bufferWidth, &bufferHeight);
    // The image is clamped to the back buffer: 400 x 300 asked onto a 350 x 320 buffer paints and
    // draws 350 x 300.
    width = std::min(width, bufferWidth);
    height = std::min(height, bufferHeight);
    if (width <= 0 || height <= 0)
        return;
    // A new image is made only when the rows or the clamped size differ; m_rows is updated only
    // after a successful paint, so a failed allocation leaves m_pImage null and the next call
    // tries again.
    const bool sameRows = m_rows[0] == row1 && m_rows[1] == row2 && m_rows[2] == row3;
    if (!m_pImage || !sameRows || gdk_pixbuf_get_width(m_pImage) != width ||
        gdk_pixbuf_get_height(m_pImage) != height) {
        if (m_pImage)
            g_object_unref(m_pImage);
        m_pImage = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
        if (!m_pImage)
            return;
        notification_background::Paint(m_pImage, row1, row2, row3);
        m_rows[0] = row1;
        m_rows[1] = row2;
        m_rows[2] = row3;
    }
    gdk_draw_pixbuf(backBuffer, device->get()->gc(), m_pImage, 0, 0, 0, 0, width, height, GDK_RGB_DITHER_NONE, 0,
                    0);
    // The whole back buffer is invalidated, not only the rectangle drawn.
    V2OR::InvalidateZvrWindow(backBuffer, 0, 0, bufferWidth, bufferHeight);
}
